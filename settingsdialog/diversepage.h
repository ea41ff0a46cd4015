#pragma once

#include <memory>

#include "settingsdialog/settingspage.h"

class QLineEdit;

namespace Ui {
class TDiversePage;
}

namespace settingsdialog {

// "&Diverse": the word processor and spreadsheet programs, and the names of
// the four user-defined categories of the company register.
class TDiversePage : public SettingsPage {
    Q_OBJECT
  public:
    explicit TDiversePage(QWidget* parent = nullptr);
    ~TDiversePage() override;

    QString title() const override { return QStringLiteral("&Diverse"); }
    void load() override;
    void save() override;

  private:
    void chooseProgram(QLineEdit* field);

    std::unique_ptr<Ui::TDiversePage> m_ui;
};

}  // namespace settingsdialog
