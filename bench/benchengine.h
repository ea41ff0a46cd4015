#pragma once

#include <QString>
#include <QThread>
#include <stdexcept>

#include "db/connection.h"
#include "db/engine.h"
#include "tests/support/pgserver.h"

namespace bench {

// The engine of one backend as the benchmarks reach it: the local folder
// for "sqlite", else the tests' loopback PostgreSQL server.
inline void ConnectEngine(db::Engine& engine, const QString& backend) {
    if (backend == QLatin1String("sqlite")) {
        engine.setProtocol(QString::fromLatin1(db::kSingleUser));
    } else {
        testsupport::PgServer& server = testsupport::PgServer::shared();
        engine.setProtocol(QString::fromLatin1(db::kTcpIp));
        engine.setServerName(QStringLiteral("bench@") + server.host() + u':' +
                             QString::number(server.port()));
        engine.setUserName(server.user());
        engine.setPassword(server.password());
    }
    engine.setActive(true);
}

// The tests' server runs without fsync; a user's server runs with it (and
// with full-page writes). The setting is reloaded, not restarted, and
// waited for on the connection the figures go through.
inline void SetServerDurable(db::Connection& connection, bool durable) {
    testsupport::PgServer& server = testsupport::PgServer::shared();
    const QString value = durable ? QStringLiteral("on") : QStringLiteral("off");
    server.execute(QStringLiteral("ALTER SYSTEM SET fsync = ") + value);
    server.execute(QStringLiteral("ALTER SYSTEM SET full_page_writes = ") + value);
    server.execute(QStringLiteral("SELECT pg_reload_conf()"));
    for (int tries = 0; tries < 1000; ++tries) {
        if (connection.query(QStringLiteral("SHOW fsync")).value(0).value(0).toString() == value)
            return;
        QThread::msleep(10);
    }
    throw std::runtime_error("the server did not take fsync = " + value.toStdString());
}

// How a figure names the server's setting beside the backend.
inline QString DurabilityName(bool durable) {
    return durable ? QStringLiteral("fsync on") : QStringLiteral("fsync off");
}

}  // namespace bench
