#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

namespace testsupport {

// An FTP server for one test on 127.0.0.1: pyftpdlib under /usr/bin/python3
// serving a temporary folder, or, for the fault cases, a server that
// misbehaves on purpose. The server ends with the object, and on its own
// when the test program dies (it watches its standard input, a pipe from
// this process). A server that cannot start throws std::runtime_error with
// its output, so the test fails loudly.
class FtpServer {
  public:
    enum class Behaviour {
        Normal,
        // SIZE answers sizeSkew more than the file has: the download ends
        // early.
        SizeSkew,
        // RETR waits stallSeconds before it answers.
        StallRetrieve,
        // Explicit TLS (AUTH TLS) with a self-signed certificate.
        Tls,
        // Not FTP: a line of garbage, then silence.
        Garbage,
        // Accepts and closes at once.
        CloseAtOnce,
        // Accepts and never says a word.
        Silent,
    };

    struct Options {
        Behaviour behaviour = Behaviour::Normal;
        int port = 0;  // 0: a free one
        QString user = QStringLiteral("ola");
        QString password = QStringLiteral("hemmelig");
        bool anonymous = false;  // also let "anonymous" in
        int sizeSkew = 0;
        int stallSeconds = 0;
        // The data connection sends at most this many bytes a second
        // (pyftpdlib's throttled data channel); 0: as fast as it can.
        int bytesPerSecond = 0;
    };

    // A user name and password the server was offered (PASS), in order.
    struct Login {
        QString user;
        QString password;
        bool operator==(const Login&) const = default;
    };

    FtpServer();
    explicit FtpServer(const Options& options);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    // The folder the server serves; the login folder of every user.
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    QString path(const QString& relative) const { return root() + u'/' + relative; }
    void putFile(const QString& relative, const QByteArray& bytes) const;
    QByteArray fileBytes(const QString& relative) const;
    // The server's own output (pyftpdlib logs every command), for checks and
    // failure messages.
    QString logText() const;
    QList<Login> offeredLogins() const;

  private:
    void start(const Options& options);
    void stop() noexcept;

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

// For test failures: who logged in with what.
inline void PrintTo(const FtpServer::Login& login, std::ostream* out) {
    *out << login.user.toStdString() << '/' << login.password.toStdString();
}

}  // namespace testsupport
