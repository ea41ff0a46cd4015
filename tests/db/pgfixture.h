#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <memory>

#include "db/postgres/pgconnection.h"
#include "tests/support/pgserver.h"
#include "tests/support/testenv.h"

// The fixture of the PostgreSQL connection's tests, shared by their files.
namespace pgtest {

using db::FieldType;
using db::PgConnection;
using testsupport::PgServer;
using Clock = std::chrono::steady_clock;

// A guard against hangs, not a measure of speed.
constexpr auto kHangGuard = std::chrono::seconds(30);

inline QString uniqueName(const char* prefix) {
    static int counter = 0;
    return QStringLiteral("%1_%2_%3")
        .arg(QLatin1String(prefix))
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

inline QString q(const QString& identifier) {
    return db::Dialect::quote(identifier);
}

// A fresh database on the shared server for each test, dropped afterwards
// (the shared instance is started again first when a test stopped it).
class PgConnectionTest : public testsupport::EnvTest {
  protected:
    void SetUp() override {
        m_server = &PgServer::shared();
        m_database = uniqueName("pgtest");
        m_server->createDatabase(m_database);
        m_conn = db::PgConnect(params());
    }
    void TearDown() override {
        m_conn.reset();
        PgServer::shared().dropDatabase(m_database);
    }

    db::PgParams params(int timeoutMs = db::kDefaultTimeoutMs) const {
        return db::PgParams{m_server->host(),     m_server->port(), m_database, m_server->user(),
                            m_server->password(), timeoutMs,        {}};
    }

    // The same database by another way to the server (a proxy).
    db::PgParams paramsVia(const QString& host, int port, int timeoutMs = 10000) const {
        db::PgParams via = params(timeoutMs);
        via.host = host;
        via.port = port;
        return via;
    }

    // A table as the layer creates one: the hidden row id and revision, then
    // the columns in the dialect's types.
    void createTable(const QString& name, const QList<db::FieldDef>& fields) {
        m_conn->ensureTextCollation();
        QString sql = QStringLiteral("CREATE TABLE ") + q(name) + QStringLiteral(" (") +
                      m_conn->dialect().rowIdColumnDefinition(db::RowIds::NeverReused);
        for (const db::FieldDef& f : fields) {
            sql += QStringLiteral(", ") + q(QString::fromUtf8(f.name)) + u' ' +
                   m_conn->dialect().columnType(f);
        }
        m_conn->execute(sql + u')');
    }

    PgServer* m_server = nullptr;
    QString m_database;
    std::unique_ptr<PgConnection> m_conn;
};

inline QByteArray bytesWithZeros() {
    return QByteArray("\0\x01\xff\0abc\0", 8);
}

}  // namespace pgtest
