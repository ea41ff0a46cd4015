#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

// A real SMTP server (aiosmtpd under /usr/bin/python3) on 127.0.0.1 and a
// free port, for one test. Every message it accepts is written to its
// folder, raw and as Python's email package reads it, before the server
// answers the end of the data, so a client that was told "250" finds it
// there at once.
//
// The server ends with the object, and on its own when the test program
// dies (it watches its standard input, a pipe from this process). A server
// that cannot start throws std::runtime_error with its output, so the test
// fails loudly.
class SmtpServer {
  public:
    struct Options {
        // Non-empty: AUTH (PLAIN, LOGIN) is required, with these credentials.
        QString user;
        QString password;
    };

    struct Attachment {
        QString fileName;
        QString contentType;
        QByteArray data;
    };

    struct Message {
        QString mailFrom;
        QStringList rcptTos;
        QString authLogin;  // the login of the session's AUTH, empty without
        // The headers in order, values decoded (RFC 2047) by Python.
        QList<QPair<QString, QString>> headers;
        QString body;  // the text/plain part, decoded, LF line ends
        QList<Attachment> attachments;
        QStringList defects;     // what the parser found wrong with the message
        bool dateValid = false;  // Date: parses with a time zone
        QByteArray raw;          // as received (CR LF line ends)

        // The decoded value of the first header of this name (any case).
        QString header(const QString& name) const;
        int headerCount(const QString& name) const;
    };

    SmtpServer();
    explicit SmtpServer(const Options& options);
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    // Every message received so far, in order.
    QList<Message> messages() const;
    // The server's own output (its log), for failure messages.
    QString logText() const;

    // A loopback port nobody listens on (bound once and released).
    static int unusedPort();

  private:
    void start(const Options& options);
    void stop() noexcept;

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

}  // namespace testsupport
