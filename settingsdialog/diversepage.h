#pragma once

#include <memory>

#include "settingsdialog/settingspage.h"

class QLineEdit;

namespace Ui {
class DiversePage;
}

namespace settingsdialog {

// "&Diverse": the word processor and spreadsheet programs, and the names of
// the four user-defined categories of the company register.
class DiversePage : public SettingsPage {
    Q_OBJECT
  public:
    explicit DiversePage(QWidget* parent = nullptr);
    ~DiversePage() override;

    QString title() const override { return QStringLiteral("&Diverse"); }
    void load() override;
    void save() override;

  private:
    void chooseProgram(QLineEdit* field);

    std::unique_ptr<Ui::DiversePage> m_ui;
};

}  // namespace settingsdialog
