#pragma once

#include <memory>

#include "settingsdialog/settingspage.h"

namespace Ui {
class FakturaPage;
}

namespace settingsdialog {

// "Faktura": payment terms, fees, invoice and reminder texts.
class FakturaPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit FakturaPage(QWidget* parent = nullptr);
    ~FakturaPage() override;

    QString title() const override;
    void load() override;
    void save() override;

  private:
    std::unique_ptr<Ui::FakturaPage> m_ui;
};

}  // namespace settingsdialog
