#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tests/db/pgfixture.h"
#include "tests/support/delayproxy.h"

namespace {

using namespace pgtest;

// ---- ids read row by row, and a server far away ----

// Rows that come before the failure of a statement midway: the ids read up
// to there are handed over, then the failure, and the connection answers
// the next statement.
struct MidwayCase {
    const char* name;
    const char* sql;
    int timeoutMs;
    const char* says;  // in the failure's text
};

const MidwayCase kMidway[] = {
    {"division by zero",
     "SELECT CASE WHEN i <= 20000 THEN i ELSE 1 / (i - i) END "
     "FROM generate_series(1, 100000) i",
     10000, "zero"},
    {"time-out",
     "SELECT CASE WHEN i <= 20000 THEN i ELSE (SELECT i FROM pg_sleep(60)) END "
     "FROM generate_series(1, 100000) i",
     500, "Tidsavbrudd"},
};

TEST_F(PgConnectionTest, IdsReadRowByRowStopAtAFailureMidwayAndTheConnectionGoesOn) {
    for (const MidwayCase& c : kMidway) {
        SCOPED_TRACE(c.name);
        m_conn->setTimeout(c.timeoutMs);
        qint64 read = 0;
        qint64 last = 0;
        const auto start = Clock::now();
        try {
            m_conn->readIds(QString::fromLatin1(c.sql), {}, [&](qint64 id) {
                ++read;
                last = id;
            });
            ADD_FAILURE() << "no failure";
        } catch (const db::ConnectionError& e) {
            ADD_FAILURE() << "the connection was dropped: " << e.text().toStdString();
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.text().contains(QLatin1String(c.says))) << e.text().toStdString();
        }
        EXPECT_LT(Clock::now() - start, kHangGuard);
        // Handed over as they came, in order, none past the failure.
        EXPECT_GT(read, 0);
        EXPECT_LE(read, 20000);
        EXPECT_EQ(last, read);
        m_conn->setTimeout(10000);
        EXPECT_EQ(m_conn->queryIds(QStringLiteral("SELECT generate_series(1, 3)")),
                  (std::vector<qint64>{1, 2, 3}));
    }
}

TEST_F(PgConnectionTest, ATakerThatFailsMidwayLeavesTheConnectionReady) {
    int read = 0;
    EXPECT_THROW(m_conn->readIds(QStringLiteral("SELECT generate_series(1, 50000)"), {},
                                 [&](qint64) {
                                     if (++read == 100) throw std::runtime_error("full");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(read, 100);
    EXPECT_EQ(m_conn->query(QStringLiteral("SELECT 7"))[0][0].toInt(), 7);
    // A failed read inside a transaction block spoils it as any statement does.
    m_conn->begin();
    EXPECT_THROW(m_conn->readIds(QStringLiteral("SELECT 1 / (i - 3) FROM generate_series(1, 5) i"),
                                 {}, [](qint64) {}),
                 db::Error);
    EXPECT_THROW(m_conn->commit(), db::Error);
    EXPECT_FALSE(m_conn->inTransaction());
    EXPECT_EQ(m_conn->queryIds(QStringLiteral("SELECT 4")), (std::vector<qint64>{4}));
}

// The fields a record leaves unset are left out of its insert; each set of
// columns is its own kept statement, and none takes another's values.
TEST_F(PgConnectionTest, InsertsOfDifferentSetFieldsKeepTheirOwnValues) {
    createTable(QStringLiteral("Sett"), {{.name = "A", .type = FieldType::Int32},
                                         {.name = "B", .type = FieldType::Text, .size = 10},
                                         {.name = "C", .type = FieldType::Float}});
    const QStringList columns{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const QList<QVariantList> records{
        {1, QStringLiteral("en"), 1.5},
        {2, QVariant(), QVariant()},
        {QVariant(), QVariant(), 3.5},
        {4, QStringLiteral("fire"), QVariant()},
        {QVariant(), QVariant(), QVariant()},
        {6, QVariant(), QVariant()},  // the same columns as the second, again
    };
    std::vector<qint64> ids;
    for (const QVariantList& r : records)
        ids.push_back(m_conn->insert(QStringLiteral("Sett"), columns, r));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        const db::Rows rows = m_conn->query(
            QStringLiteral("SELECT \"A\", \"B\", \"C\" FROM \"Sett\" WHERE \"_rid\" = ?"),
            {ids[i]});
        ASSERT_EQ(rows.size(), 1);
        for (int c = 0; c < 3; ++c) {
            const QVariant want = records[static_cast<qsizetype>(i)][c];
            EXPECT_EQ(rows[0][c].isNull(), want.isNull()) << c;
            if (!want.isNull()) {
                EXPECT_EQ(rows[0][c].toString(), want.toString()) << c;
            }
        }
    }
}

// The same statements through a proxy that holds every byte 5 ms each way
// give what they give directly: whole results, ids read row by row, rows
// sent ahead and taken, failures.
TEST_F(PgConnectionTest, ThroughADelayingProxyResultsAreTheSameAsDirect) {
    createTable(QStringLiteral("Fjern"), {{.name = "N", .type = FieldType::Int32},
                                          {.name = "T", .type = FieldType::Text, .size = 20},
                                          {.name = "D", .type = FieldType::DateTime}});
    m_conn->execute(QStringLiteral(
        "INSERT INTO \"Fjern\" (\"N\", \"T\", \"D\") SELECT i, 'rad ' || i, "
        "TIMESTAMP '2020-01-01' + i * INTERVAL '1 hour' FROM generate_series(1, 5000) i"));
    testsupport::DelayProxy proxy(m_server->host(), m_server->port(), std::chrono::milliseconds(5));
    const db::PgParams far = paramsVia(proxy.host(), proxy.port());
    const auto remote = db::PgConnect(far);
    const QList<FieldType> types{FieldType::Int32, FieldType::Text, FieldType::DateTime};
    const QString records = QStringLiteral(
        "SELECT \"_rid\", \"_rev\", \"N\", \"T\", \"D\" FROM \"Fjern\" WHERE \"N\" > ? "
        "ORDER BY \"N\" LIMIT 1000");
    const QString keyset = QStringLiteral("SELECT \"_rid\" FROM \"Fjern\" ORDER BY \"T\"");
    for (db::Connection* c :
         {static_cast<db::Connection*>(m_conn.get()), static_cast<db::Connection*>(remote.get())}) {
        // Sent ahead, then asked for; then asked for without.
        c->prefetch(records, {100}, 2, types);
    }
    EXPECT_EQ(remote->queryRecords(records, {100}, 2, types),
              m_conn->queryRecords(records, {100}, 2, types));
    EXPECT_EQ(remote->queryRecords(records, {3000}, 2, types),
              m_conn->queryRecords(records, {3000}, 2, types));
    const std::vector<qint64> ids = m_conn->queryIds(keyset);
    ASSERT_EQ(ids.size(), 5000u);
    EXPECT_EQ(remote->queryIds(keyset), ids);
    remote->prefetch(keyset, {}, 0, {});
    EXPECT_EQ(remote->queryIds(keyset), ids);
    EXPECT_EQ(remote->query(QStringLiteral("SELECT count(*), sum(\"N\") FROM \"Fjern\"")),
              m_conn->query(QStringLiteral("SELECT count(*), sum(\"N\") FROM \"Fjern\"")));
    EXPECT_THROW(remote->query(QStringLiteral("SELECT 1 / 0")), db::Error);
    EXPECT_EQ(remote->query(QStringLiteral("SELECT 2"))[0][0].toInt(), 2);
}

// The network fails while ids are coming: the connection is lost, as it
// says, and a new one through the proxy works.
TEST_F(PgConnectionTest, AConnectionLostWhileIdsComeIsReportedAsLost) {
    testsupport::DelayProxy proxy(m_server->host(), m_server->port(), std::chrono::milliseconds(5));
    const db::PgParams far = paramsVia(proxy.host(), proxy.port(), 2000);
    const auto remote = db::PgConnect(far);
    int read = 0;
    const auto start = Clock::now();
    EXPECT_THROW(remote->readIds(QStringLiteral("SELECT generate_series(1, 2000000)"), {},
                                 [&](qint64) {
                                     if (++read == 1000) proxy.cutConnections();
                                 }),
                 db::ConnectionError);
    EXPECT_LT(Clock::now() - start, kHangGuard);
    EXPECT_GE(read, 1000);
    EXPECT_FALSE(remote->isAlive());
    const auto again = db::PgConnect(far);
    EXPECT_EQ(again->queryIds(QStringLiteral("SELECT 5")), (std::vector<qint64>{5}));
}

}  // namespace
