// Salaries behind the server's own rights: varorer-db roles on a private
// PostgreSQL server, login roles with passwords, and the table layer reading
// only what the role may read.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include "data/history.h"
#include "data/personnelrules.h"
#include "data/salaryroles.h"
#include "data/schema.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/table.h"
#include "env/settings.h"
#include "tests/db/backendfixture.h"
#include "tests/support/pgserver.h"

namespace {

using testsupport::Backend;
using testsupport::PgServer;

// Each table this file creates or opens through openPeople() uses this one definition, so the
// fixture depends on the schema listing "Ansatt".
const db::TableDef& ansatt() {
    return *data::FindTable(QStringLiteral("Ansatt"));
}

// The session is built on the engine, so the engine is declared first: members are destroyed in
// reverse order, and the session goes before what it runs on.
struct Login {
    std::unique_ptr<db::Engine> engine;
    std::unique_ptr<db::Session> session;
};

// Gives each test a world holding one employee and two login roles without membership. A test
// calls protect() to set the rights, then loginAs() for a session bound by them, and checks the
// outcome through owner(), which the protection does not cover.
class SalaryRolesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_world = std::make_unique<testsupport::BackendWorld>(Backend::Postgres, m_env);
        m_world->create(ansatt());
        data::EnsureHistoryTable(owner());
        env::SetCurrentUserName(QStringLiteral("OLA"));
        // PostgreSQL roles belong to the whole server, not to one database, and the server is
        // shared. Process id and counter keep the names apart: process 812, second test, gives
        // kari_812_2.
        const QString suffix = QString::number(QCoreApplication::applicationPid()) + u'_' +
                               QString::number(++s_counter);
        m_clerk = QStringLiteral("kari_") + suffix;
        m_admin = QStringLiteral("lønnssjef_") + suffix;
        for (const QString& name : {m_clerk, m_admin}) {
            // The role name is an identifier and goes through quote(); the password stands in a
            // plain SQL literal, so password() must not contain a single quote.
            server().execute(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'")
                                 .arg(db::Dialect::quote(name), password()));
        }
        // Written by the owner before any protection. Tests later compare with these values, and
        // the hourly pay and person number must be set here, or reading them as null would prove
        // nothing.
        auto people = openPeople(m_world->session());
        people->append();
        people->fieldByName(QStringLiteral("INITIALER")).setValue(QStringLiteral("AB"));
        people->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Anne"));
        people->fieldByName(QStringLiteral("TIMELONN")).setValue(321.5);
        people->fieldByName(QStringLiteral("PERSONNR")).setValue(12345);
        people->post();
    }
    void TearDown() override {
        // The order matters: the logins' sessions close first, then the world they were connected
        // to goes, and the roles are dropped last, because PostgreSQL refuses to drop a role that
        // objects still refer to.
        m_logins.clear();
        m_world.reset();
        for (const QString& name : {m_clerk, m_admin})
            server().execute(QStringLiteral("DROP ROLE IF EXISTS ") + db::Dialect::quote(name));
    }
    static PgServer& server() { return PgServer::shared(); }
    static QString password() { return QStringLiteral("Lonn-Passord-9"); }
    db::Connection& owner() { return *m_world->session().connection(m_world->alias()); }

    struct ToolRun {
        int code;
        QString out;
        QString err;
    };
    // Runs the built varorer-db binary as a separate process, with the connection options placed
    // before the command's own arguments. Exit code and both output streams are returned, so that
    // a test can check refusals as well as successes.
    ToolRun tool(const QStringList& args) {
        // The password travels in the environment, where the PostgreSQL client library looks for
        // it, and so stays off the command line.
        m_env.setVariable("PGPASSWORD", server().password());
        QProcess p;
        p.setWorkingDirectory(m_env.root());
        p.start(QStringLiteral(VARORER_BINARY_DIR "/tools/varorer-db"),
                QStringList{QStringLiteral("--server"),
                            QStringLiteral("kontor@127.0.0.1:") + QString::number(server().port()),
                            QStringLiteral("--user"), server().user(), QStringLiteral("--alias"),
                            m_world->alias()} +
                    args);
        // EXPECT and not ASSERT, because gtest's fatal assertions can stand only in functions that
        // return void.
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // A failed ASSERT leaves this helper only; the calling test continues unless it checks for the
    // failure itself.
    void runTool(const QStringList& args) {
        const ToolRun r = tool(args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    // Three runs of the tool: the protection itself, the clerk as ordinary member, and the other
    // role with administrator rights. Membership does not switch administrator mode on; a test
    // does that with UseAdminRole().
    void protect() {
        runTool({QStringLiteral("roles"), QStringLiteral("--protect-salary")});
        runTool({QStringLiteral("roles"), QStringLiteral("--add"), m_clerk});
        runTool(
            {QStringLiteral("roles"), QStringLiteral("--add"), m_admin, QStringLiteral("--admin")});
    }
    // A session that logs in over TCP as the role, with its password.
    db::Session& loginAs(const QString& role) {
        Login login;
        login.engine = std::make_unique<db::Engine>();
        login.engine->setProtocol(QString::fromLatin1(db::kTcpIp));
        login.engine->setServerName(QStringLiteral("kontor@127.0.0.1:") +
                                    QString::number(server().port()));
        login.engine->setUserName(role);
        login.engine->setPassword(password());
        // Protocol, server, user and password are set before the engine is activated, and the
        // session is created on the active engine.
        login.engine->setActive(true);
        login.session = std::make_unique<db::Session>(*login.engine);
        login.session->setActive(true);
        m_logins.push_back(std::move(login));
        // The session lives on the heap, so the reference stays valid when a later login makes the
        // vector grow. It ends when TearDown clears m_logins.
        return *m_logins.back().session;
    }
    // History and personnel rules are armed before open(), so they are in place for the first
    // record. The index on INITIALER is what lets findKey() look an employee up by initials alone.
    std::unique_ptr<db::Table> openPeople(db::Session& session) {
        auto t = std::make_unique<db::Table>(session, ansatt());
        t->setDatabaseName(m_world->alias());
        t->setIndexName(QStringLiteral("INITIALER"));
        data::ArmHistory(*t);
        data::ArmPersonnelRules(*t);
        t->open();
        return t;
    }
    db::Connection& connectionOf(db::Session& session) {
        return *session.connection(m_world->alias());
    }
    // Reads the stored value of employee AB with plain SQL as owner, past the table layer, so the
    // answer does not depend on what a role or an open table shows.
    QVariant ownerValue(const char* column) {
        return owner()
            .query(QStringLiteral("SELECT %1 FROM \"Ansatt\" WHERE \"INITIALER\" = 'AB'")
                       .arg(db::Dialect::quote(QString::fromLatin1(column))))
            .value(0)
            .value(0);
    }
    // Counts what this connection may see. For the clerk the expected result is 0 and not an
    // error, so the protection has to hide the rows while the history table stays readable.
    static qint64 salaryHistoryRows(db::Connection& c) {
        return c
            .query(QStringLiteral("SELECT count(*) FROM \"_varorer_history\" WHERE \"FELT\" = "
                                  "'TIMELONN'"))
            .value(0)
            .value(0)
            .toLongLong();
    }

    // Shared by the tests of the process, since gtest builds a new fixture object for each one.
    static inline int s_counter = 0;
    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    QString m_clerk;
    QString m_admin;
    std::vector<Login> m_logins;
};

// The ordinary member browses, edits and adds employees; the salary fields
// read as empty and stay as they are, and the server refuses to show them.
TEST_F(SalaryRolesTest, AnOrdinaryMemberWorksWithoutSeeingSalaries) {
    protect();
    db::Session& clerk = loginAs(m_clerk);
    auto people = openPeople(clerk);
    ASSERT_EQ(people->recordCount(), 1);
    EXPECT_EQ(people->fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("Anne"));
    // Only TIMELONN and PERSONNR hold values in the stored row, so for them null shows the
    // covering; for the other three the read-only check carries the case.
    for (const char* covered : {"TIMELONN", "PERSONNR", "FASTLONNET", "PASSORD", "PASSKRYPT"}) {
        SCOPED_TRACE(covered);
        db::Field& f = people->fieldByName(QLatin1String(covered));
        EXPECT_TRUE(f.isNull());
        EXPECT_TRUE(f.readOnly());
    }
    EXPECT_FALSE(people->fieldByName(QStringLiteral("NAVN")).readOnly());

    people->edit();
    // The refused assignment must leave the edit open, since the change of name and the post below
    // belong to the same edit.
    EXPECT_THROW(people->fieldByName(QStringLiteral("TIMELONN")).setValue(1.0), db::Error);
    people->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Anne Berit"));
    people->post();
    people->append();
    // The insert has to get through although the role has no right to the covered columns.
    people->fieldByName(QStringLiteral("INITIALER")).setValue(QStringLiteral("CD"));
    people->post();
    EXPECT_EQ(people->recordCount(), 2);

    EXPECT_EQ(ownerValue("NAVN").toString(), QStringLiteral("Anne Berit"));
    // The clerk's copy of the record held null here; a post that wrote back the whole record would
    // have wiped the salary.
    EXPECT_DOUBLE_EQ(ownerValue("TIMELONN").toDouble(), 321.5);
    EXPECT_EQ(ownerValue("PERSONNR").toInt(), 12345);
    try {
        // Plain SQL goes round the table layer, so the refusal has to come from the server.
        connectionOf(clerk).query(QStringLiteral("SELECT \"TIMELONN\" FROM \"Ansatt\""));
        ADD_FAILURE() << "the salary was read";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QLatin1String("permission denied")))
            << e.text().toStdString();
    }
    // A filter on a field the role cannot read is refused, not run.
    people->setFiltered(true);
    EXPECT_THROW(people->setFilterText(QStringLiteral("TIMELONN > 1")), db::Error);
    EXPECT_EQ(people->recordCount(), 2);
}

// A change of the salary by an administrator is history that the ordinary
// role cannot read; the rest of the history it can.
TEST_F(SalaryRolesTest, TheAdministratorChangesTheSalaryAndOnlyAdministratorsSeeIt) {
    protect();
    db::Session& admin = loginAs(m_admin);
    // Administrator mode is a state of the connection and is switched on before the table is
    // opened, so that the fields come up readable and writable.
    data::UseAdminRole(connectionOf(admin), true);
    {
        auto people = openPeople(admin);
        EXPECT_DOUBLE_EQ(people->fieldByName(QStringLiteral("TIMELONN")).asFloat(), 321.5);
        EXPECT_FALSE(people->fieldByName(QStringLiteral("TIMELONN")).readOnly());
        people->edit();
        people->fieldByName(QStringLiteral("TIMELONN")).setValue(400.0);
        // Changed in the same post as the salary, to leave one history entry the clerk may read
        // beside one he may not.
        people->fieldByName(QStringLiteral("MOBIL")).setValue(QStringLiteral("99887766"));
        people->post();
    }
    EXPECT_DOUBLE_EQ(ownerValue("TIMELONN").toDouble(), 400.0);
    EXPECT_EQ(salaryHistoryRows(connectionOf(admin)), 1);
    // Switching off must bring the connection back to the login role; current_user reports the
    // role in effect.
    data::UseAdminRole(connectionOf(admin), false);
    EXPECT_EQ(connectionOf(admin)
                  .query(QStringLiteral("SELECT current_user"))
                  .value(0)
                  .value(0)
                  .toString(),
              m_admin);

    db::Connection& clerk = connectionOf(loginAs(m_clerk));
    EXPECT_EQ(salaryHistoryRows(clerk), 0);
    QStringList fields;
    for (const data::HistoryEntry& e : data::ReadHistory(clerk, QStringLiteral("AB")))
        fields << e.field;
    // Finding MOBIL shows that the history was read at all, which gives the absence of TIMELONN
    // its meaning.
    EXPECT_TRUE(fields.contains(QStringLiteral("MOBIL"))) << fields.join(u' ').toStdString();
    EXPECT_FALSE(fields.contains(QStringLiteral("TIMELONN")));
}

TEST_F(SalaryRolesTest, AnOrdinaryMemberIsRefusedAdministratorMode) {
    protect();
    db::Connection& clerk = connectionOf(loginAs(m_clerk));
    try {
        data::UseAdminRole(clerk, true);
        ADD_FAILURE() << "administrator mode was let in";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.text(),
                  QStringLiteral("Brukeren %1 har ikke lønnsrettigheter på serveren").arg(m_clerk));
    }
    // Also shows that the connection still answers after the refusal, and that an ordinary member
    // can ask whether salaries are protected.
    EXPECT_TRUE(data::SalaryProtected(clerk));
}

// The listing names the members; --unprotect gives the old rights back.
TEST_F(SalaryRolesTest, TheListingAndUnprotecting) {
    EXPECT_FALSE(data::SalaryProtected(owner()));
    protect();
    const ToolRun listed = tool({QStringLiteral("roles")});
    ASSERT_EQ(listed.code, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(QLatin1String(" er vernet\n"))) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(m_clerk + QStringLiteral(";varorer_users\n")));
    EXPECT_TRUE(listed.out.contains(m_admin + QStringLiteral(";varorer_admins\n")));

    runTool({QStringLiteral("roles"), QStringLiteral("--unprotect")});
    EXPECT_FALSE(data::SalaryProtected(owner()));
    // Logged in after the rights were given back; both plain SQL and the table layer must now
    // deliver 321.5.
    db::Session& clerk = loginAs(m_clerk);
    EXPECT_DOUBLE_EQ(connectionOf(clerk)
                         .query(QStringLiteral("SELECT \"TIMELONN\" FROM \"Ansatt\""))
                         .value(0)
                         .value(0)
                         .toDouble(),
                     321.5);
    auto people = openPeople(clerk);
    EXPECT_FALSE(people->fieldByName(QStringLiteral("TIMELONN")).readOnly());
    EXPECT_DOUBLE_EQ(people->fieldByName(QStringLiteral("TIMELONN")).asFloat(), 321.5);
}

// A post names only the fields it changed: a field written meanwhile by a
// client that keeps no revision stays as that client left it.
TEST_F(SalaryRolesTest, APostWritesOnlyTheChangedFields) {
    auto people = openPeople(m_world->session());
    ASSERT_TRUE(people->findKey({QStringLiteral("AB")}));
    ASSERT_TRUE(people->fieldByName(QStringLiteral("MOBIL")).isNull());
    people->edit();
    // Slipped in between edit() and post(): the open record still holds MOBIL as null, so a post
    // naming each field would overwrite 4711 with null.
    owner().execute(QStringLiteral("UPDATE \"Ansatt\" SET \"MOBIL\" = '4711'"));
    people->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Anne B."));
    people->post();
    EXPECT_EQ(ownerValue("NAVN").toString(), QStringLiteral("Anne B."));
    EXPECT_EQ(ownerValue("MOBIL").toString(), QStringLiteral("4711"));
}

// A role name is an identifier, never SQL: a name made to end the statement
// names one role, and a wrong command line changes nothing.
TEST_F(SalaryRolesTest, RoleNamesAreQuotedAndWrongCombinationsRefused) {
    // The embedded quote would close the identifier if it were not doubled. The clerk's name at
    // the end keeps the role unique on the shared server.
    const QString odd = QStringLiteral("x\"; DROP TABLE \"Ansatt\"; --") + m_clerk;
    server().execute(QStringLiteral("CREATE ROLE %1 LOGIN").arg(db::Dialect::quote(odd)));
    const ToolRun added = tool({QStringLiteral("roles"), QStringLiteral("--add"), odd});
    const bool member =
        owner()
            .query(QStringLiteral("SELECT pg_has_role(?, 'varorer_users', 'MEMBER')"), {odd})
            .value(0)
            .value(0)
            .toBool();
    // Dropped before the first ASSERT, because TearDown knows only the two fixture roles and an
    // early return would leave this one behind.
    server().execute(QStringLiteral("DROP ROLE ") + db::Dialect::quote(odd));
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
    EXPECT_TRUE(member);
    EXPECT_FALSE(db::StoredTableName(owner(), QStringLiteral("Ansatt")).isEmpty());

    // Two options that exclude each other, --admin without --add, and a role that does not exist.
    for (const QStringList& wrong :
         {QStringList{QStringLiteral("--protect-salary"), QStringLiteral("--unprotect")},
          QStringList{QStringLiteral("--admin")},
          QStringList{QStringLiteral("--add"), QStringLiteral("ingen_slik_rolle_finnes")}}) {
        SCOPED_TRACE(wrong.join(u' ').toStdString());
        const ToolRun r = tool(QStringList{QStringLiteral("roles")} + wrong);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.startsWith(QLatin1String("varorer-db: "))) << r.err.toStdString();
    }
    // The first combination contains --protect-salary, so this shows that the refusal came before
    // any right was changed.
    EXPECT_FALSE(data::SalaryProtected(owner()));
}

}  // namespace
