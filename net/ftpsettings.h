#pragma once

#include <QString>
#include <functional>
#include <optional>

// The connection to the configuration server and its stored settings in the
// main settings file, section "SERVER-SETTING-FTP".
namespace net {

enum FtpError : int {
    kFtpNoError = 0,
    kFtpDownloadFailed = 500,
    kFtpFetchConnectFailed = 501,
    kFtpSendConnectFailed = 502,
};

// Seconds one file's session may take when the settings give no limit.
int DefaultFtpTimeLimit();

// One per process, kept between transfers.
struct FtpConnection {
    QString server;
    QString userName = QStringLiteral("anonymous");
    QString password = QStringLiteral("anonymous");
    int port = 21;
    QString remoteFolder;
    bool useTls = false;                           // "ssl": FTP over explicit TLS
    int timeLimitSeconds = DefaultFtpTimeLimit();  // "tidsgrense"
    int lastError = kFtpNoError;
};

FtpConnection& Connection();

inline constexpr int kFtpDefaultPort = 21;
inline constexpr int kFtpMaxText = 255;

// "SERVER-SETTING-" followed by the suffix ("FTP").
QString FtpSettingsSection(const QString& suffix = QStringLiteral("FTP"));
// The maker's server, supplied with the build (VARORER_FTP_SERVER).
QString DefaultFtpServer();

// Server, user name, password, port, folder, TLS and time limit from the
// stored settings into the connection. A stored password in an older form is
// written back in the encrypted one.
void LoadFtpSettings();
// The six keys of a first use.
void WriteDefaultFtpSettings();
// Prepares the connection from the stored settings; nothing when the store is
// not open. With no stored server the defaults are written and the setup
// dialog is shown once. A FtpServerScope's server and credentials win over
// the stored ones.
void EnsureFtpSettings();

// The setup dialog "Oppsett på server" for a section suffix; installed by the
// program (UseFtpSetupDialog), none in tests that do not want it.
using FtpSetupDialog = std::function<void(const QString& suffix)>;
void SetFtpSetupDialog(FtpSetupDialog dialog);

// While it lives, transfers use this server and, when given, these
// credentials (a caller such as the settings dialog holds them); port,
// folder and TLS stay those of the stored settings, read at once when the
// store is open. An empty server leaves the stored server and credentials in
// force.
class FtpServerScope {
  public:
    // Only the host: the stored user name and password go to it.
    explicit FtpServerScope(const QString& server);
    FtpServerScope(const QString& server, const QString& userName, const QString& password);
    ~FtpServerScope();
    FtpServerScope(const FtpServerScope&) = delete;
    FtpServerScope& operator=(const FtpServerScope&) = delete;

    struct Credentials {
        QString server;
        std::optional<QString> userName;  // none: the stored ones
        std::optional<QString> password;
    };

  private:
    explicit FtpServerScope(const Credentials& credentials);

    std::optional<Credentials> m_previous;
};

// The remote name of a local file as the log shows it: the folder, "/" when
// the folder is not empty and does not end in one, the file's own name.
QString RemoteFileName(const QString& folder, const QString& localPath);
// The path that is asked for on the server: the same, with repeated "/"
// collapsed. None when the folder could leave itself (".", ".." segments)
// or holds a character no name may (control characters, "\"), or the file
// has no name of its own.
std::optional<QString> RemoteRequestPath(const QString& folder, const QString& localPath);

// Tests: the connection as at program start, no scope, no dialog.
void ResetFtpForTests();

}  // namespace net
