#pragma once

#include <memory>

#include "settingsdialog/settingspage.h"

namespace Ui {
class EpostPage;
}

namespace settingsdialog {

// "E-post": the SMTP server the program's own mail window sends through,
// kept in section "Smtp" of the current user's settings file.
class EpostPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit EpostPage(QWidget* parent = nullptr);
    ~EpostPage() override;

    QString title() const override { return QStringLiteral("E-post"); }
    void load() override;
    // Nothing of the page is in the main file.
    void save() override {}
    void saveUserSettings() override;

  private:
    std::unique_ptr<Ui::EpostPage> m_ui;
};

}  // namespace settingsdialog
