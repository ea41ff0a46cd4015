// The data module on a server that takes logins over TLS only: the user's
// CA file decides whether the server's certificate is trusted.

#include <gtest/gtest.h>

#include "data/datafile.h"
#include "env/catalogue.h"
#include "env/settings.h"
#include "tests/data/datafixture.h"
#include "tests/support/pgserver.h"

namespace {

using testsupport::PgServer;

class ServerTlsTest : public testsupport::DataModuleTest {
  protected:
    // Puts the server database, the user-level CA setting and the open flag for the Personal area
    // in place before DataFilerCreate runs. The CA path is the one thing the two tests vary.
    data::ShowLoginFunction loginWithCa(const QString& caFile) {
        PgServer& server = PgServer::sharedTls();
        testsupport::MakeServerDatabase(server, QStringLiteral("SorValen"));
        const data::ShowLoginFunction login =
            testsupport::UseServer(server.port(), server.user(), server.password());
        env::value::SetText(env::Key::NetServerCa, caFile, env::catalogue::File::User);
        env::WriteSettingString(QStringLiteral("Database_Personal_Åpnes"), QStringLiteral("1"));
        return login;
    }
};

TEST_F(ServerTlsTest, TheUsersCaFileIsTrustedAndNoOtherCa) {
    m_module->DataFilerCreate({}, loginWithCa(PgServer::sharedTls().caFile()));
    EXPECT_TRUE(m_module->PersonTable().active()) << logTexts().join(u'\n').toStdString();
}

TEST_F(ServerTlsTest, ACertificateTheUsersCaDidNotSignEndsTheLogin) {
    // The fast style forks the running process, so the child starts with the login and settings
    // already prepared here.
    GTEST_FLAG_SET(death_test_style, "fast");
    const data::ShowLoginFunction login = loginWithCa(PgServer::sharedTls().otherCaFile());
    // An exit status keeps just its low eight bits: 4098 is 0x1002, so the parent process sees 2.
    EXPECT_EXIT(m_module->DataFilerCreate({}, login), ::testing::ExitedWithCode(4098 & 0xFF), "");
}

}  // namespace
