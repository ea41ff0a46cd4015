#pragma once

#include <QString>

#include "db/types.h"

// The comms engine: which protocol and server the client speaks to, and as
// whom. "Single User" opens local SQLite databases, "TCP/IP" a PostgreSQL
// server, "IPX/SPX" is not available on this platform.
namespace db {

inline constexpr const char* kSingleUser = "Single User";
inline constexpr const char* kTcpIp = "TCP/IP";
inline constexpr const char* kIpxSpx = "IPX/SPX";

// A TCP/IP server name "name@address[:port]" taken apart. A name without
// "@" is all address.
struct ServerAddress {
    QString name;
    QString host;
    int port = 5432;
    bool valid = false;
    static ServerAddress parse(const QString& serverName);
};

class Engine {
  public:
    QString serverName() const { return m_serverName; }
    void setServerName(const QString& name);
    QString protocol() const { return m_protocol; }
    void setProtocol(const QString& protocol);
    QString userName() const { return m_userName; }
    void setUserName(const QString& name);
    // The password the server checks (TCP/IP); never stored or logged.
    void setPassword(const QString& password);
    QString password() const { return m_password; }
    // TCP/IP: the CA file the server's certificate must be signed by (TLS,
    // the server's name checked); empty for libpq's own settings.
    QString serverCaFile() const { return m_serverCaFile; }
    void setServerCaFile(const QString& file) { m_serverCaFile = file; }
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    bool active() const { return m_active; }
    // Activating checks the protocol and, for TCP/IP, that the server answers
    // the credentials; throws db::Error with the reason otherwise.
    void setActive(bool active);

    bool isSingleUser() const;
    bool isTcpIp() const;
    ServerAddress address() const { return ServerAddress::parse(m_serverName); }

  private:
    void requireInactive(const char* what) const;
    QString m_serverName;
    QString m_protocol = QString::fromLatin1(kSingleUser);
    QString m_userName;
    QString m_password;
    int m_timeoutMs = kDefaultTimeoutMs;
    QString m_serverCaFile;
    bool m_active = false;
};

}  // namespace db
