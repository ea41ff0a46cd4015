#pragma once

#include <memory>

#include "settingsdialog/settingspage.h"

namespace Ui {
class AvdelingPage;
}

namespace settingsdialog {

// "&Avdeling": eight departments with their hour accounts, and the sick-pay account.
class AvdelingPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit AvdelingPage(QWidget* parent = nullptr);
    ~AvdelingPage() override;

    QString title() const override;
    void load() override;
    void save() override;

  private:
    std::unique_ptr<Ui::AvdelingPage> m_ui;
};

}  // namespace settingsdialog
