// Administrator mode on a database whose salaries the server guards: the
// password and the server's membership both, the role switched for the
// session, and the register read again with the role's columns.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include "data/salaryroles.h"
#include "db/session.h"
#include "personnel/Personal.h"
#include "tests/data/datafixture.h"
#include "tests/support/modalanswer.h"
#include "tests/support/pgserver.h"

namespace {

using testsupport::answerModal;
using testsupport::child;
using testsupport::PgServer;

const QString kDatabase = QStringLiteral("SorValen");
const QString kPassword = QStringLiteral("Lonn-Passord-9");

class ServerAdminModeTest : public testsupport::DataModuleTest {
  protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        PgServer& server = PgServer::shared();
        const QString pid = QString::number(QCoreApplication::applicationPid());
        m_clerk = QStringLiteral("kontor_") + pid;
        m_admin = QStringLiteral("sjef_") + pid;
        for (const QString& role : {m_clerk, m_admin}) {
            server.execute(QStringLiteral("DROP ROLE IF EXISTS ") + role);
            server.execute(
                QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, kPassword));
        }
        testsupport::MakeServerDatabase(server, kDatabase, [&](db::Connection& owner) {
            owner.execute(
                QStringLiteral("INSERT INTO \"Ansatt\" (\"INITIALER\", \"NAVN\", "
                               "\"TIMELONN\") VALUES ('AB', 'Anne', 250)"));
            data::ApplyStatements(owner, data::ProtectSalaryStatements(owner) +
                                             data::AddMemberStatements(m_clerk, false) +
                                             data::AddMemberStatements(m_admin, true));
        });
    }
    void TearDown() override {
        m_window.reset();
        DataModuleTest::TearDown();
        PgServer& server = PgServer::shared();
        server.dropDatabase(kDatabase);
        for (const QString& role : {m_clerk, m_admin})
            server.execute(QStringLiteral("DROP ROLE IF EXISTS ") + role);
    }
    void startAs(const QString& role) {
        m_module->DataFilerCreate(
            {}, testsupport::UseServer(PgServer::shared().port(), role, kPassword));
        m_window = std::make_unique<personnel::TAnsattVindu>();
        m_window->attachDataModule(m_module.get());
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void switchAdmin() {
        // Through the menu, which reports what the switch throws.
        answerModal([&] { m_window->findChild<QAction*>(QStringLiteral("VisSens"))->trigger(); },
                    [&](QWidget* dialog) {
                        auto* edit = child<QLineEdit>(dialog, "PassordEdit");
                        QTest::keyClicks(edit, QStringLiteral("Hemmelig1"));
                        QTest::keyClick(edit, Qt::Key_Return);
                    });
    }
    db::Table& people() { return m_module->PersonTable(); }
    db::Field& salary() { return people().fieldByName(QStringLiteral("TIMELONN")); }

    QString m_clerk;
    QString m_admin;
    std::unique_ptr<personnel::TAnsattVindu> m_window;
};

TEST_F(ServerAdminModeTest, AnAdministratorSeesAndChangesTheSalary) {
    startAs(m_admin);
    ASSERT_TRUE(people().active());
    switchAdmin();
    ASSERT_TRUE(m_window->administratorMode());
    EXPECT_DOUBLE_EQ(salary().asFloat(), 250.0);
    people().edit();
    salary().setValue(275.0);
    people().post();
    db::Connection& c = *m_module->Serversession().connection(kDatabase);
    EXPECT_EQ(c.query(QStringLiteral("SELECT current_user")).value(0).value(0).toString(),
              QString::fromLatin1(data::kAdminsRole));

    m_window->VisSensClick();  // off
    EXPECT_FALSE(m_window->administratorMode());
    EXPECT_EQ(c.query(QStringLiteral("SELECT current_user")).value(0).value(0).toString(), m_admin);
}

TEST_F(ServerAdminModeTest, AnOrdinaryMemberIsRefusedWithTheReason) {
    startAs(m_clerk);
    ASSERT_TRUE(people().active());
    EXPECT_TRUE(salary().isNull());
    switchAdmin();
    EXPECT_FALSE(m_window->administratorMode());
    EXPECT_TRUE(people().readOnly());
    EXPECT_FALSE(m_window->salaryPanel()->isHidden());
    QStringList said;
    for (const env::ErrorReport& r : m_dialogs->errorWindows)
        said << r.firstLine + u' ' + r.secondLine + u' ' + r.detail;
    said << m_dialogs->calls;
    EXPECT_TRUE(said.join(u'\n').contains(
        QStringLiteral("Brukeren %1 har ikke lønnsrettigheter på serveren").arg(m_clerk)))
        << said.join(u'\n').toStdString();
}

}  // namespace
