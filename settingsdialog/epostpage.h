#pragma once

#include <memory>

#include "settingsdialog/settingspage.h"

namespace Ui {
class TEpostPage;
}

namespace settingsdialog {

// "E-post": the SMTP server the program's own mail window sends through,
// kept in section "Smtp" of the current user's settings file.
class TEpostPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit TEpostPage(QWidget* parent = nullptr);
    ~TEpostPage() override;

    QString title() const override { return QStringLiteral("E-post"); }
    void load() override;
    // Nothing of the page is in the main file.
    void save() override {}
    void saveUserSettings() override;

  private:
    std::unique_ptr<Ui::TEpostPage> m_ui;
};

}  // namespace settingsdialog
