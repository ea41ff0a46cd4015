#pragma once

#include <memory>

#include "settingsdialog/settingspage.h"

namespace Ui {
class ArbeidPage;
}

namespace settingsdialog {

// "Arbei&d": working hours and breaks, hourly rates, mileage and allowances.
class ArbeidPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit ArbeidPage(QWidget* parent = nullptr);
    ~ArbeidPage() override;

    QString title() const override;
    void load() override;
    void save() override;

    // "Normalarbeidstid  start" holds no digit (the closing question).
    bool workStartBlank() const;

  private:
    std::unique_ptr<Ui::ArbeidPage> m_ui;
};

}  // namespace settingsdialog
