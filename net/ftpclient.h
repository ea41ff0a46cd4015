#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <optional>

class QFile;

// One FTP session through libcurl: log in once, then ask sizes, download and
// upload over the same control connection, then log out. Every wait is
// bounded, so a server that stalls or closes ends the call with a failure
// instead of blocking the program.
namespace net {

struct FtpTarget {
    QString server;
    int port = 21;
    QString userName;
    QString password;
    // Explicit TLS (AUTH TLS) for the control and the data connection, with
    // the server's certificate checked; no fallback to plain FTP.
    bool useTls = false;
    // The whole session, from connecting to the end of the transfer: a
    // server that sends a byte now and then keeps every idle limit happy.
    // None given is no time at all.
    std::chrono::seconds sessionLimit{0};
};

struct FtpTimeouts {
    std::chrono::milliseconds connect{15000};
    // No reply to a command, or no byte of a transfer, for this long.
    std::chrono::milliseconds idle{30000};
};

// What a session reports while it works, on the calling thread.
class FtpEvents {
  public:
    virtual ~FtpEvents() = default;
    virtual void connected() {}
    virtual void disconnected() {}
    virtual void transferBegins(bool download) { Q_UNUSED(download); }
    virtual void bytesTransferred(qint64 count) { Q_UNUSED(count); }
    // Asked often while the session waits for the server, also while it
    // stalls (about once a second then); false ends the session at once.
    virtual bool proceed() { return true; }
};

class FtpClient {
  public:
    enum class SizeResult { Known, NoSuchFile, Failed };

    FtpClient(const FtpTarget& target, FtpEvents* events);
    ~FtpClient();  // disconnects
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Connects and logs in; false with error() set when that fails.
    bool connectAndLogin();
    bool isConnected() const { return m_connected; }
    // The size the server gives for the remote path (relative to the login
    // folder, "/"-separated, segments already checked by the caller).
    SizeResult fileSize(const QString& remotePath, qint64* size);
    // Downloads into file (open for writing); fails when the transfer ends
    // early, or brings more or fewer bytes than expectedSize.
    bool download(const QString& remotePath, QFile& file, qint64 expectedSize);
    // Stores file (open for reading) under the remote path, replacing a file
    // of that name.
    bool upload(const QString& remotePath, QFile& file);
    void disconnect();

    // The last failure, for the log; never holds the password.
    QString error() const { return m_error; }

    static void setTimeoutsForTests(const std::optional<FtpTimeouts>& timeouts);

  public:
    struct Transfer;  // one perform's callbacks

  private:
    bool perform(const QString& remotePath, Transfer* transfer);
    std::chrono::milliseconds remaining() const;

    FtpTarget m_target;
    FtpEvents* m_events;
    void* m_curl = nullptr;
    bool m_connected = false;
    bool m_announced = false;  // connected() was reported
    int m_lastCode = 0;        // CURLcode of the last perform
    QElapsedTimer m_started;   // since connectAndLogin, for the session limit
    QString m_error;
};

// The URL path of a remote name: each segment percent-encoded, so that no
// character of a name reaches the server as anything but part of the name.
QByteArray RemoteUrlPath(const QString& remotePath);

}  // namespace net
