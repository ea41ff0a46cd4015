#pragma once

#include <functional>
#include <memory>

#include "data/datafile.h"
#include "db/connection.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testenv.h"

namespace testsupport {

class PgServer;

// A new database `name` on the PostgreSQL test server (an old one of that
// name dropped first) with the suite's tables and the history table, made
// by the server's superuser as the owner's "varorer-db init" makes them;
// then, when given, more of the owner's work on its connection.
void MakeServerDatabase(PgServer& server, const QString& name,
                        const std::function<void(db::Connection&)>& asOwner = {});
// The settings that make a data module's creation connect over TCP/IP to
// the server at 127.0.0.1:port as `user`, and the login that gives the
// password.
data::ShowLoginFunction UseServer(int port, const QString& user, const QString& password);

// A data module connected in single-user mode to a fresh local "Sorvalen"
// with the suite's tables, a log and scripted dialogs.
class DataModuleTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Connects by the data module's own creation (automatic login).
    void connect(const QStringList& arguments = {QStringLiteral("-autologon")});
    QStringList logTexts() const { return LogTexts(m_env.logPath()); }
    // The log lines that start with the prefix, in order.
    QStringList logLines(const QString& prefix) const;

    TempEnvironment m_env;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<data::TDataFiler> m_module;
};

}  // namespace testsupport
