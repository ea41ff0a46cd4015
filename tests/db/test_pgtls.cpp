// Connections to a server that takes logins over TLS only, with its
// certificate checked against the firm's CA file.

#include <gtest/gtest.h>

#include <optional>

#include "db/postgres/pgconnection.h"
#include "db/types.h"
#include "tests/support/pgserver.h"
#include "tests/support/testenv.h"

namespace {

using testsupport::PgServer;

class PgTlsTest : public testsupport::EnvTest {
  protected:
    db::PgParams params(const QString& caFile) {
        PgServer& s = PgServer::sharedTls();
        return db::PgParams{s.host(), s.port(), QStringLiteral("postgres"), s.user(), s.password(),
                            10000,    caFile};
    }
    // Asks the server, not the client: pg_stat_ssl has a row for each backend, and the one with
    // this session's own pid says whether its link is encrypted.
    static bool overTls(db::PgConnection& c) {
        return c.query(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"))
            .value(0)
            .value(0)
            .toBool();
    }
};

// The setting, or libpq's own environment when it is empty.
TEST_F(PgTlsTest, TheRightCaIsTakenAndAWrongOneRefused) {
    // Without sslMode both environment variables are cleared and envRightCa is not read. With
    // neither setting flag the setting is empty, and only the environment counts.
    struct Case {
        const char* name;
        bool settingRightCa;
        bool settingWrongCa;
        std::optional<const char*> sslMode;
        bool envRightCa;
        bool connects;
    };
    // The third case tests precedence: the environment says disable and names the other CA, yet
    // the setting's right CA must win and the link be encrypted. The last differs from it only in
    // having no setting, and must fail.
    const Case cases[] = {
        {"the setting's CA", true, false, std::nullopt, false, true},
        {"a CA that signed nothing", false, true, std::nullopt, false, false},
        {"the setting over the environment", true, false, "disable", false, true},
        {"the environment's verify-full and CA", false, false, "verify-full", true, true},
        {"the environment's verify-full, another CA", false, false, "verify-full", false, false},
        {"no TLS at all", false, false, "disable", false, false},
    };
    PgServer& s = PgServer::sharedTls();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables are set or cleared in each round, or a case would run with what the one
        // before it left.
        m_env.setVariable("PGSSLMODE", c.sslMode
                                           ? std::optional<QString>(QString::fromLatin1(*c.sslMode))
                                           : std::nullopt);
        m_env.setVariable("PGSSLROOTCERT",
                          c.sslMode
                              ? std::optional<QString>(c.envRightCa ? s.caFile() : s.otherCaFile())
                              : std::nullopt);
        const QString setting = c.settingRightCa   ? s.caFile()
                                : c.settingWrongCa ? s.otherCaFile()
                                                   : QString();
        if (c.connects) {
            // Being connected does not prove encryption, so the session is asked as well.
            const auto connection = db::PgConnect(params(setting));
            EXPECT_TRUE(overTls(*connection));
        } else {
            EXPECT_THROW(db::PgConnect(params(setting)), db::Error);
        }
    }
}

}  // namespace
