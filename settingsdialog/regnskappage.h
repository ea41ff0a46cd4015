#pragma once

#include <memory>

#include "settingsdialog/settingspage.h"

namespace Ui {
class RegnskapPage;
}

namespace settingsdialog {

// "&Regnskap": the standard ledger accounts and the VAT and levy rates.
class RegnskapPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit RegnskapPage(QWidget* parent = nullptr);
    ~RegnskapPage() override;

    QString title() const override;
    void load() override;
    void save() override;

  private:
    std::unique_ptr<Ui::RegnskapPage> m_ui;
};

}  // namespace settingsdialog
