#pragma once

#include <QString>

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

}  // namespace bench
