/*
 * Tests the opening of connections to a PostgreSQL server and the errors told when that fails:
 * refused logins, passwords read from a file, a name lookup nobody answers, missing databases,
 * closed ports, and the creating and listing of databases. The first test feeds message texts to
 * db::PgRefusalReason and needs no server. The others run on the PgConnectionTest fixture and
 * start from its params(), mostly with one field changed before the call. The lookup test runs in
 * a forked child, since it changes the mounts its process sees.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "db/postgres/pgconnect.h"
#include "tests/db/pgfixture.h"

namespace {

using namespace pgtest;

// ---- connecting ----

// libpq gives only the server's words for a refused login.
TEST(PgConnect, ARefusedLoginIsToldInTheUsersWords) {
    struct Case {
        const char* message;
        const char* reason;
    };
    // A wrong password and an unknown role share one answer, so the user cannot tell from it which
    // of the two was wrong. "too many clients already" has no reason of its own and gets the
    // general refusal.
    const Case cases[] = {
        {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password "
         "authentication failed for user \"ola\"",
         "Serveren godtar ikke brukernavnet ola med dette passordet"},
        {"FATAL:  role \"ola\" does not exist",
         "Serveren godtar ikke brukernavnet ola med dette passordet"},
        {"FATAL:  database \"lager\" does not exist", "Databasen lager finnes ikke på serveren"},
        {"FATAL:  permission denied for database \"lager\"",
         "Brukeren ola har ikke rett til å koble til databasen lager"},
        {"FATAL:  no pg_hba.conf entry for host \"10.0.0.5\", user \"ola\"",
         "Serveren tar ikke imot brukeren ola fra denne maskinen"},
        {"FATAL:  sorry, too many clients already", "Serveren avviste innloggingen"},
        {"connection to server at \"127.0.0.1\", port 5432 failed: Connection refused", ""},
        {"could not translate host name \"x\" to address", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db::PgRefusalReason(QString::fromUtf8(c.message), QStringLiteral("ola"),
                                      QStringLiteral("lager")),
                  QString::fromUtf8(c.reason))
            << c.message;
    }
}

TEST_F(PgConnectionTest, WrongPasswordIsRefusedWithTheReasonButNotThePassword) {
    db::PgParams p = params();
    p.password = QStringLiteral("Feil-Passord-4711");
    // Three ways in that log in with the same parameters; each has its own path to an error text,
    // so each is tried.
    const std::function<void()> calls[] = {
        [&] { db::PgConnect(p); },
        [&] { db::PgCheckServer(p); },
        [&] { db::PgListDatabases(p); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "connected with a wrong password";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.text().contains(QLatin1String("password authentication failed")))
                << e.text().toStdString();
            // Neither the password tried nor the server's real one may end up in a text that can
            // be shown or logged.
            EXPECT_FALSE(e.text().contains(p.password));
            EXPECT_FALSE(e.text().contains(m_server->password()));
        }
    }
}

// By address, and by a name, which the client looks up itself and still
// gives libpq for the password file's lines.
TEST_F(PgConnectionTest, PasswordFromThePasswordFile) {
    for (const QString& host : {m_server->host(), QStringLiteral("localhost")}) {
        SCOPED_TRACE(host.toStdString());
        const QString file = m_env.root() + QStringLiteral("/pgpass");
        // One line in libpq's form, host:port:database:user:password, where * stands for any
        // database. The host field has to match the host asked for, so the file is written anew in
        // each round.
        testsupport::WriteFileBytes(file, QStringLiteral("%1:%2:*:%3:%4\n")
                                              .arg(host)
                                              .arg(m_server->port())
                                              .arg(m_server->user(), m_server->password())
                                              .toUtf8());
        // On Unix libpq ignores a password file that group or others can read, so the mode must be
        // set before connecting.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        m_env.setVariable("PGPASSFILE", file);
        db::PgParams p = params();
        p.host = host;
        // A password given in the parameters would be used instead of the file, and the test would
        // prove nothing.
        p.password.clear();
        EXPECT_TRUE(db::PgConnect(p)->isAlive());
    }
}

// The resolver in a child of its own: a mount namespace where
// /etc/resolv.conf names a loopback socket that takes questions and never
// answers. The exit code tells what went wrong (0: the lookup gave up in
// time and said so).
int SilentNameServerOutcome(db::PgParams p) {
    // Needs the right to make a mount namespace; without it the child ends with 10. The codes 10
    // to 16 each mark one step.
    if (::unshare(CLONE_NEWNS) != 0) return 10;
    // Nothing of this may reach the machine's own mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 11;
    // Bound but never read: the questions just queue up. On a port with no socket the kernel would
    // report it unreachable, and the lookup would fail at once instead of waiting.
    const int dns = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(0x7f000002);  // 127.0.0.2
    if (dns < 0 || ::bind(dns, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 12;
    const QString config =
        QDir::tempPath() + QStringLiteral("/varorer-resolv-%1.conf").arg(::getpid());
    testsupport::WriteFileBytes(config, "nameserver 127.0.0.2\noptions timeout:5 attempts:1\n");
    if (::mount(QFile::encodeName(config).constData(), "/etc/resolv.conf", nullptr, MS_BIND,
                nullptr) != 0)
        return 13;
    // The bind mount keeps the file's contents reachable, so its name can go now and no later
    // return leaves it behind.
    QFile::remove(config);
    p.host = QStringLiteral("treg-navneserver.test");
    const auto start = Clock::now();
    try {
        db::PgConnect(p);
        return 14;
    } catch (const db::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        if (!e.text().contains(QLatin1String("treg-navneserver.test")) ||
            !e.text().contains(QStringLiteral("slått opp")))
            return 15;
    }
    // With a time-out of 500 ms the bound is 1500 ms, well below the 5 s the resolver waits by the
    // options line, so a lookup left to run its course cannot give 0.
    return Clock::now() - start < std::chrono::milliseconds(p.timeoutMs + 1000) ? 0 : 16;
}

TEST_F(PgConnectionTest, TheLookupOfTheServersNameIsBoundedByTheTimeOut) {
    GTEST_FLAG_SET(death_test_style, "fast");
    // The fast style forks without starting the program again, so the child has the fixture's
    // server and database at hand. _Exit skips exit handlers and static destructors, which belong
    // to the parent.
    EXPECT_EXIT(std::_Exit(SilentNameServerOutcome(params(500))), ::testing::ExitedWithCode(0), "");
}

TEST_F(PgConnectionTest, MissingDatabaseOrServerIsAnError) {
    db::PgParams p = params();
    p.database = QStringLiteral("finnes_ikke_her");
    try {
        db::PgConnect(p);
        ADD_FAILURE() << "connected to a missing database";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QLatin1String("finnes_ikke_her"))) << e.text().toStdString();
    }
    // Nothing listens on a port that was just free.
    db::PgParams nobody = params(2000);
    // Bound with port 0, the socket gets a free port from the kernel, and getsockname tells which.
    // It never listens and is closed before the connect.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    nobody.port = ntohs(address.sin_port);
    ::close(fd);
    const auto start = Clock::now();
    EXPECT_THROW(db::PgCheckServer(nobody), db::Error);
    EXPECT_LT(Clock::now() - start, kHangGuard);
    EXPECT_NO_THROW(db::PgCheckServer(params()));
}

TEST_F(PgConnectionTest, CreatedDatabasesAreListedWithByteOrder) {
    const QString name = uniqueName("Sorvalen");
    db::PgCreateDatabase(params(), name);
    // Drops the extra database however the test body ends, also after an exception.
    struct Drop {
        PgServer* server;
        QString name;
        ~Drop() { server->dropDatabase(name); }
    } drop{m_server, name};
    const QStringList names = db::PgListDatabases(params());
    EXPECT_TRUE(names.contains(name));  // in its letter case
    EXPECT_TRUE(names.contains(m_database));
    EXPECT_FALSE(names.contains(QStringLiteral("template0")));
    EXPECT_FALSE(names.contains(QStringLiteral("template1")));
    // The C locale compares text by bytes. It is read back from the catalogue, so a new database
    // that took over the server's default locale would show.
    EXPECT_EQ(
        m_conn->query(QStringLiteral("SELECT datcollate, datctype, pg_encoding_to_char(encoding) "
                                     "FROM pg_database WHERE datname = ?"),
                      {name}),
        (db::Rows{{QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("UTF8")}}));
    db::PgParams p = params();
    p.database = name;
    EXPECT_TRUE(db::PgConnect(p)->isAlive());
    // The name is taken by now, and a blank name must be refused too.
    EXPECT_THROW(db::PgCreateDatabase(params(), name), db::Error);
    EXPECT_THROW(db::PgCreateDatabase(params(), QStringLiteral(" ")), db::Error);
}

}  // namespace
