#pragma once

#include <memory>

#include "settingsdialog/settingspage.h"

namespace Ui {
class FirmaPage;
}

namespace settingsdialog {

// "&Firma": the company's address and numbers, and the user's initials and name.
class FirmaPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit FirmaPage(QWidget* parent = nullptr);
    ~FirmaPage() override;

    QString title() const override;
    void load() override;
    void save() override;

  private:
    std::unique_ptr<Ui::FirmaPage> m_ui;
};

}  // namespace settingsdialog
