#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <utility>

#include "db/session.h"
#include "tests/support/pgserver.h"
#include "tests/support/testenv.h"
#include "tools/csv.h"

// What the tests of varorer-db share: runs of the binary in a test's own
// environment, on its local database or a fresh one on the test server.
namespace tooltest {

// A byte string that may hold NUL bytes.
template <std::size_t N>
QByteArray raw(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

struct ToolRun {
    int code;
    QString out;
    QString err;
};

class ToolTest : public testsupport::EnvTest {
  protected:
    ToolRun run(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(m_env.root());
        p.start(QStringLiteral(VARORER_BINARY_DIR "/tools/varorer-db"), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QString csvFile(const QString& name, const QByteArray& text) {
        const QString path = m_env.root() + u'/' + name;
        testsupport::WriteFileBytes(path, text);
        return path;
    }
    // The options that reach a fresh database on the test server, which
    // init then creates; the password through the environment.
    QStringList serverTarget(const QString& database) {
        testsupport::PgServer& server = testsupport::PgServer::shared();
        m_env.setVariable("PGPASSWORD", server.password());
        m_databases << database;
        return {QStringLiteral("--server"),
                QStringLiteral("kontor@127.0.0.1:") + QString::number(server.port()),
                QStringLiteral("--user"),
                server.user(),
                QStringLiteral("--alias"),
                database};
    }
    void TearDown() override {
        for (const QString& d : std::as_const(m_databases))
            testsupport::PgServer::shared().dropDatabase(d);
    }
    QStringList m_databases;
    QString localFile() const {
        return db::SingleUserDatabaseFile(m_env.appData() + QStringLiteral("/Tarvenor/data/ff2"));
    }
    int rows(const QString& table, const QStringList& extra = {}) {
        const ToolRun r = run(QStringList{QStringLiteral("export-csv"), table} + extra);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return static_cast<int>(tools::ParseCsv(r.out).size()) - 1;
    }
};

// The values of some fields of every exported row, in file order.
QList<QStringList> columnsOf(const QString& csv, const QStringList& names);

}  // namespace tooltest
