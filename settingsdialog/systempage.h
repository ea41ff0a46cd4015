#pragma once

#include <memory>

#include "settingsdialog/settingspage.h"

namespace Ui {
class SystemPage;
}

namespace settingsdialog {

// "&System": the home page and the intranet start file, the SMB server, the
// configuration server with the exchange of the settings files, and the
// mail-as-fax choice.
class SystemPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit SystemPage(QWidget* parent = nullptr);
    ~SystemPage() override;

    QString title() const override { return QStringLiteral("&System"); }
    void load() override;
    void save() override;
    // "Mail @ Fax fra UMS".
    void saveAfterTexts() override;

    // "Send til server": the settings files as they are on disk.
    void sendToServer();
    // "Hent fra server": replaces the settings files with the server's and
    // reopens the store; then fetched() asks the dialog to show them.
    void fetchFromServer();

  signals:
    void fetched();

  private:
    std::unique_ptr<Ui::SystemPage> m_ui;
};

}  // namespace settingsdialog
