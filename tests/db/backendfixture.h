#pragma once

#include <QString>
#include <memory>

#include "db/engine.h"
#include "db/session.h"
#include "db/tabledef.h"
#include "tests/support/testenv.h"

namespace testsupport {

// Which backend a table test runs on: "sqlite" or "postgresql".
enum class Backend { Sqlite, Postgres };
std::string BackendName(const ::testing::TestParamInfo<Backend>& info);

// An engine and session on a fresh database of the backend: a local alias in
// the test's APPDATA, or a new database on the shared PostgreSQL server on
// loopback. A server that cannot start fails the test; it is never skipped.
class BackendWorld {
  public:
    BackendWorld(Backend backend, TempEnvironment& environment);
    ~BackendWorld();

    Backend backend() const { return m_backend; }
    QString alias() const { return m_alias; }
    db::Engine& engine() { return *m_engine; }
    db::Session& session() { return *m_session; }
    // A second, independent engine and session on the same database: another
    // user of it.
    std::unique_ptr<db::Session> otherSession(std::unique_ptr<db::Engine>* engine);
    // Creates a declared table in the database.
    void create(const db::TableDef& def);
    // On the server: a session of another role, one that may only read the
    // table (and the catalogue of indexes), so that the server refuses every
    // write of it.
    db::Session& readerSession(const QString& table);

  private:
    void configure(db::Engine& engine) const;
    Backend m_backend;
    QString m_alias;
    QString m_folder;
    std::unique_ptr<db::Engine> m_engine;
    std::unique_ptr<db::Session> m_session;
    std::unique_ptr<db::Engine> m_readerEngine;
    std::unique_ptr<db::Session> m_readerSession;
};

}  // namespace testsupport
