// A table on a server at another office (a proxy on loopback holding every
// byte 5 ms each way): opening it and reading it through wait for few round
// trips.

#include <gtest/gtest.h>

#include "db/engine.h"
#include "db/field.h"
#include "db/recordcache.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/table.h"
#include "tests/db/pgfixture.h"
#include "tests/db/testtables.h"
#include "tests/support/delayproxy.h"

namespace {

using namespace pgtest;

constexpr int kRows = 9000;

TEST_F(PgConnectionTest, ATableFarAwayOpensAndIsReadInFewRoundTrips) {
    db::CreateTable(*m_conn, testtables::kPerson);
    m_conn->execute(
        QStringLiteral("INSERT INTO \"Personer\" (\"_rev\", \"NAVN\", \"ALDER\", \"PERSONNR\") "
                       "SELECT 1, 'N' || lpad((i * 37 % 5000)::text, 4, '0'), i % 90, i "
                       "FROM generate_series(1, %1) i")
            .arg(kRows));
    testsupport::DelayProxy proxy(m_server->host(), m_server->port(), std::chrono::milliseconds(5));
    db::Engine engine;
    engine.setProtocol(QString::fromLatin1(db::kTcpIp));
    engine.setServerName(QStringLiteral("fjern@") + proxy.host() + u':' +
                         QString::number(proxy.port()));
    engine.setUserName(m_server->user());
    engine.setPassword(m_server->password());
    engine.setActive(true);
    db::Session session(engine);
    session.setActive(true);
    // The session's connection is open, as once the user has logged in.
    session.connection(m_database);

    db::Table t(session, testtables::kPerson);
    t.setDatabaseName(m_database);
    t.setIndexName(QStringLiteral("NAVN"));
    db::Field& navn = t.fieldByName(QStringLiteral("NAVN"));
    db::Field& nr = t.fieldByName(QStringLiteral("PERSONNR"));
    const db::CacheSizes sizes;
    const int pages = 1 + (kRows - sizes.page + sizes.rangePage - 1) / sizes.rangePage;
    // The second time round, as a window opened again: the connection
    // keeps the statements it prepared the first time.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int beforeOpen = proxy.roundTrips();
        t.open();
        EXPECT_EQ(navn.asString(), QStringLiteral("N0000"));
        EXPECT_EQ(t.recordCount(), kRows);
        const int opening = proxy.roundTrips() - beforeOpen;

        // Read through in the index's order: the pages after the first are
        // asked for several at a time, each one behind those on their way.
        const int beforeScan = proxy.roundTrips();
        QString last;
        int seen = 0;
        for (t.first(); !t.eof(); t.next()) {
            EXPECT_LE(last, navn.asString()) << seen;
            last = navn.asString();
            seen += nr.isNull() ? 0 : 1;
        }
        EXPECT_EQ(seen, kRows);
        const int scan = proxy.roundTrips() - beforeScan;
        t.close();
        if (round == 0) continue;
        // The table list, the columns, the lock, the indexes, the first
        // page with the count.
        EXPECT_LE(opening, 5);
        EXPECT_GE(opening, 1);
        // The rest of the order and its samples, then far fewer than one
        // for each page.
        EXPECT_LE(scan, 2 + pages / 2) << pages << " pages";
    }
}

}  // namespace
