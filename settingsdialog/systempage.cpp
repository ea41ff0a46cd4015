/*
 * Shows the system settings and exchanges the settings files with the configuration server. The
 * page stores in two steps: save() takes most keys, saveAfterTexts() the fax choice. The exchange
 * works on files, not on the controls: sending transfers what is on disk, while fetching must
 * first make the settings store let go of its file, then replace the files, reopen the store and
 * finally emit fetched(). Server, user and password for both directions are taken from the edits
 * as they stand, stored or not.
 */
#include "settingsdialog/systempage.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <algorithm>

#include "env/catalogue.h"
#include "env/environment.h"
#include "env/hostprobes.h"
#include "env/settings.h"
#include "env/textfil.h"
#include "net/ftpsettings.h"
#include "net/ftpunit.h"
#include "platform/paths.h"
#include "settingsdialog/pickers.h"
#include "ui/guard.h"
#include "ui/passwordfield.h"
#include "ui_systempage.h"

namespace settingsdialog {
namespace {

using env::Key;
namespace value = env::value;

// The file name's case may differ on disk, so the hosts folder is searched without regard to case.
QString hostsFile(const QString& name) {
    return platform::findFileIgnoringCase(env::HostsFolder(), name);
}

// The store is opened again on the main file on every way out of a fetch.
class ReopenMainSettings {
  public:
    ReopenMainSettings() = default;
    // Doing this in the destructor covers an exception during a transfer as well as the normal end
    // of the block.
    ~ReopenMainSettings() { env::Settings().open(env::Env().MainSettingsPath); }
    ReopenMainSettings(const ReopenMainSettings&) = delete;
    ReopenMainSettings& operator=(const ReopenMainSettings&) = delete;
};

}  // namespace

SystemPage::SystemPage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::SystemPage>()) {
    m_ui->setupUi(this);
    ui::MaskPasswordFields(this);
    connect(m_ui->bIntranett, &QPushButton::clicked, this, [this] {
        ui::guarded([this] {
            // No filter is given, so the dialog starts on the one last used in this settings
            // window. An empty answer means cancelled and keeps the old text.
            const QString chosen = ChooseFile(this);
            if (!chosen.isEmpty()) m_ui->eIntranett->setText(chosen);
        });
    });
    connect(m_ui->bSend, &QPushButton::clicked, this,
            [this] { ui::guarded([this] { sendToServer(); }); });
    connect(m_ui->bHent, &QPushButton::clicked, this,
            [this] { ui::guarded([this] { fetchFromServer(); }); });
}

SystemPage::~SystemPage() = default;

void SystemPage::load() {
    m_ui->eInternett->setText(value::Text(Key::HtmlHomePage));
    // Joined without adding a separator, as save() keeps the last separator in the folder part.
    m_ui->eIntranett->setText(value::Folder(Key::FolderIntranett) + value::Text(Key::Intranettfil));
    m_ui->eSMB->setText(value::Text(Key::HovedServer));
    m_ui->eConfigServer->setText(value::Text(Key::ConfigServer));
    m_ui->eConfigID->setText(value::Text(Key::ConfigID));
    m_ui->eConfigPassord->setText(value::Secret(Key::ConfigPassord));
    m_ui->cbConfigBruker->setChecked(value::Bool(Key::ConfigBruker));
    m_ui->cbMailAtFax->setChecked(value::Ticked(Key::MailAtFax));
}

void SystemPage::save() {
    value::SetText(Key::ConfigServer, m_ui->eConfigServer->text());
    value::SetText(Key::ConfigID, m_ui->eConfigID->text());
    value::SetSecret(Key::ConfigPassord, m_ui->eConfigPassord->text());
    value::SetBool(Key::ConfigBruker, m_ui->cbConfigBruker->isChecked());

    value::SetText(Key::HtmlHomePage, m_ui->eInternett->text());
    // The folder part, up to and including the last separator, is the
    // folder "intranett"; the rest is the file.
    const QString intranet = m_ui->eIntranett->text();
    // Either kind of separator counts, whichever comes last. For "C:\web\index.htm" the last one
    // is at 6, so split is 7: the folder is "C:\web\" and the file "index.htm". With no separator,
    // -1 + 1 gives 0: the folder is empty and the whole text is the file.
    const qsizetype split = std::max(intranet.lastIndexOf(u'/'), intranet.lastIndexOf(u'\\')) + 1;
    value::SetFolder(Key::FolderIntranett, intranet.left(split));
    value::SetText(Key::Intranettfil, intranet.mid(split));

    value::SetText(Key::HovedServer, m_ui->eSMB->text());
}

void SystemPage::saveAfterTexts() {
    value::SetTicked(Key::MailAtFax, m_ui->cbMailAtFax->isChecked());
}

void SystemPage::sendToServer() {
    // Lives to the end of the method, so the transfers below run with the values from the edits.
    const net::FtpServerScope server(m_ui->eConfigServer->text(), m_ui->eConfigID->text(),
                                     m_ui->eConfigPassord->text());
    // Each transfer is tried whatever became of the one before; the exchange
    // logs its own failures.
    net::FtpSendFile(env::Env().MainSettingsPath);
    // The same check box decides whether the user's file takes part in sending and in fetching.
    if (m_ui->cbConfigBruker->isChecked()) net::FtpSendFile(env::UserSettingsPath());
    if (m_ui->cbHosts->isChecked()) {
        net::FtpSendFile(hostsFile(QStringLiteral("hosts")));
        net::FtpSendFile(hostsFile(QStringLiteral("lmhosts")));
    }
}

void SystemPage::fetchFromServer() {
    const net::FtpServerScope server(m_ui->eConfigServer->text(), m_ui->eConfigID->text(),
                                     m_ui->eConfigPassord->text());
    // The connection is prepared while the store is open; the transfers
    // below use it as it is.
    net::EnsureFtpSettings();
    // Paths and choices are read into locals before the store is released, so nothing in the block
    // below has to ask for them.
    const QString mainFile = env::Env().MainSettingsPath;
    const QString userFile = env::UserSettingsPath();
    const QString hostsFolder = env::HostsFolder();
    const bool withUser = m_ui->cbConfigBruker->isChecked();
    const bool withHosts = m_ui->cbHosts->isChecked();
    {
        // Order matters: pending changes are written first, then the file is let go, and only then
        // may a transfer replace it. A later flush could overwrite what was fetched.
        env::FlushSettings();
        env::Settings().release();
        // Declared after the release, so that its destructor reopens the store when the block
        // ends.
        const ReopenMainSettings reopen;
        net::FtpFetchFile(mainFile);
        if (withUser) net::FtpFetchFile(userFile);
        if (withHosts) {
            // Hosts files in a system folder are not overwritten; the refusal is logged and the
            // rest of the fetch stands.
            if (env::IsSystemFolder(hostsFolder)) {
                env::WriteLog(
                    QStringLiteral("ADVARSEL: Vertsfilene i ") + hostsFolder +
                    QStringLiteral(" hentes ikke fra oppsettserveren; det er en systemmappe"));
            } else {
                net::FtpFetchFile(
                    platform::findFileIgnoringCase(hostsFolder, QStringLiteral("hosts")));
                net::FtpFetchFile(
                    platform::findFileIgnoringCase(hostsFolder, QStringLiteral("lmhosts")));
            }
        }
    }
    // Emitted after the block has closed, when the store is open on the main file again, so a
    // receiver can load the pages from it.
    emit fetched();
}

}  // namespace settingsdialog
