/*
 * Prepares the databases and the data module that tests work on: a new database on the PostgreSQL
 * server, the settings and login to reach it, and a fixture that owns the module. SetUp creates
 * the module without connecting it, so a test can change settings first and then call connect, or
 * DataFilerCreate with the login from UseServer.
 */
#include "tests/data/datafixture.h"

#include "data/history.h"
#include "data/schema.h"
#include "db/engine.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "env/settings.h"
#include "tests/support/pgserver.h"

namespace testsupport {

void MakeServerDatabase(PgServer& server, const QString& name,
                        const std::function<void(db::Connection&)>& asOwner) {
    server.dropDatabase(name);
    server.createDatabase(name);
    db::Engine engine;
    engine.setProtocol(QString::fromLatin1(db::kTcpIp));
    engine.setServerName(QStringLiteral("oppsett@127.0.0.1:") + QString::number(server.port()));
    engine.setUserName(server.user());
    engine.setPassword(server.password());
    engine.setActive(true);
    db::Session session(engine);
    session.setActive(true);
    const auto connection = session.connection(name);
    for (const db::TableDef& def : data::SuiteTables()) db::CreateTable(*connection, def);
    data::EnsureHistoryTable(*connection);
    if (asOwner) asOwner(*connection);
}

data::ShowLoginFunction UseServer(int port, const QString& user, const QString& password) {
    env::WriteSettingString(QStringLiteral("Net_Protokoll"), QStringLiteral("TCP/IP"));
    env::WriteSettingString(QStringLiteral("Net_Servernavn"),
                            QStringLiteral("ff_server@127.0.0.1:") + QString::number(port));
    env::SetCurrentUserName(user);
    // The password is captured by value, because the login function is called after UseServer has
    // returned.
    return [password](data::LoginResult* r) {
        r->password = password;
        return true;
    };
}

void DataModuleTest::SetUp() {
    m_env.openSettingsAndLog();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_module = std::make_unique<data::TDataFiler>();
    data::SetDataFiler(m_module.get());
}

void DataModuleTest::TearDown() {
    // The module goes first, while the dialogs and the global pointer to it still exist; then the
    // pointer is cleared so that it does not dangle.
    m_module.reset();
    data::SetDataFiler(nullptr);
    m_dialogs.reset();
}

void DataModuleTest::connect(const QStringList& arguments) {
    m_module->DataFilerCreate(arguments, nullptr);
}

QStringList DataModuleTest::logLines(const QString& prefix) const {
    QStringList lines;
    for (const QString& line : logTexts()) {
        if (line.startsWith(prefix)) lines << line;
    }
    return lines;
}

}  // namespace testsupport
