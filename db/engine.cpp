/*
 * Keeps the settings for reaching a server and guards them while a connection is in use. The
 * setters here throw while the engine is active, so a change goes through setActive(false), the
 * setters and setActive(true) again. The settings are judged on activation and not when set: the
 * protocol first, then, for TCP/IP, the parsed address and the credentials.
 */
#include "db/engine.h"

#include <QRegularExpression>

#include "db/postgres/pgconnection.h"
#include "db/types.h"

namespace db {

ServerAddress ServerAddress::parse(const QString& serverName) {
    ServerAddress a;
    QString rest = serverName.trimmed();
    // The last "@" divides, so the name may hold one itself: "a@b@srv:5433" gives name "a@b", host
    // "srv" and port 5433.
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0) {
        a.name = rest.left(at);
        rest = rest.mid(at + 1);
    }
    // host, host:port, [v6]:port
    static const QRegularExpression re(
        QStringLiteral("^(?:\\[([^\\]]+)\\]|([^:\\s]+))(?::(\\d{1,5}))?$"));
    const auto m = re.match(rest);
    if (!m.hasMatch()) return a;
    a.host = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    if (!m.captured(3).isEmpty()) {
        a.port = m.captured(3).toInt();
        // Five digits pass the pattern, so 70000 gets this far; returning here leaves valid false
        // although host and port are filled in.
        if (a.port < 1 || a.port > 65535) return a;
    }
    a.valid = !a.host.isEmpty();
    return a;
}

void Engine::requireInactive(const char* what) const {
    if (m_active)
        throw Error(
            QStringLiteral("Kan ikke endre %1 mens motoren er aktiv").arg(QLatin1String(what)));
}

void Engine::setServerName(const QString& name) {
    requireInactive("servernavn");
    m_serverName = name;
}

void Engine::setProtocol(const QString& protocol) {
    requireInactive("protokoll");
    m_protocol = protocol;
}

void Engine::setUserName(const QString& name) {
    requireInactive("brukernavn");
    m_userName = name;
}

void Engine::setPassword(const QString& password) {
    requireInactive("passord");
    m_password = password;
}

bool Engine::isSingleUser() const {
    return m_protocol == QLatin1String(kSingleUser);
}
bool Engine::isTcpIp() const {
    return m_protocol == QLatin1String(kTcpIp);
}

void Engine::setActive(bool active) {
    if (active == m_active) return;
    if (!active) {
        m_active = false;
        return;
    }
    if (m_protocol == QLatin1String(kIpxSpx)) {
        throw Error(QStringLiteral(
            "Protokollen IPX/SPX finnes ikke på denne plattformen; bruk TCP/IP eller Single User"));
    }
    if (isTcpIp()) {
        const ServerAddress address = this->address();
        if (!address.valid) throw Error(QStringLiteral("Ugyldig servernavn: ") + m_serverName);
        PgCheckServer(PgParams{address.host, address.port, QStringLiteral("postgres"), m_userName,
                               m_password, m_timeoutMs, m_serverCaFile});
    } else if (!isSingleUser()) {
        throw Error(QStringLiteral("Ukjent protokoll: ") + m_protocol);
    }
    // Set last, so that a throw above leaves the engine inactive and its settings open to change.
    m_active = true;
}

}  // namespace db
