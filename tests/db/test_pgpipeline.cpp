#include <gtest/gtest.h>

#include <thread>

#include "tests/db/pgfixture.h"
#include "tests/support/delayproxy.h"

namespace {

using namespace pgtest;

// ---- an insert and the query behind it in one round trip ----

class PgPipelineTest : public PgConnectionTest {
  protected:
    void SetUp() override {
        PgConnectionTest::SetUp();
        createTable(QStringLiteral("Post"), {{.name = "NR", .type = FieldType::AutoInc},
                                             {.name = "K", .type = FieldType::Int32}});
        m_conn->execute(QStringLiteral("CREATE UNIQUE INDEX \"Post_K\" ON \"Post\" (\"K\")"));
    }
    const QString kTable = QStringLiteral("Post");
    const QStringList kColumns{QStringLiteral("NR"), QStringLiteral("K")};
    // The seek: how many rows sort before a key.
    const QString kBefore = QStringLiteral("SELECT count(*) FROM \"Post\" WHERE \"K\" < ?");
};

// What the insert gives and what the query sees are those of the two run
// one after the other.
struct PairCase {
    const char* name;
    QVariant number;  // NR: null for the next number
    int key;
    db::Connection::OnTaken onTaken;
    bool taken;       // the key is there already
    qint64 before;    // rows below the key, the new one not counted
    qint64 nextAuto;  // the number a later insert gets
};

const PairCase kPairs[] = {
    {"next number", QVariant(), 30, db::Connection::OnTaken::Fail, false, 2, 4},
    {"own number", 50, 5, db::Connection::OnTaken::Fail, false, 0, 51},
    {"key taken, skipped", QVariant(), 10, db::Connection::OnTaken::Skip, true, 0, 4},
};

TEST_F(PgPipelineTest, TheInsertAndItsQueryGiveWhatTheyGiveOneByOne) {
    for (const PairCase& c : kPairs) {
        SCOPED_TRACE(c.name);
        m_conn->execute(QStringLiteral("TRUNCATE \"Post\" RESTART IDENTITY"));
        m_conn->insert(kTable, kColumns, {QVariant(), 10});
        m_conn->insert(kTable, kColumns, {QVariant(), 20});
        db::Rows rows;
        const qint64 id =
            m_conn->insertThenQuery(kTable, kColumns, {c.number, c.key}, QStringLiteral("NR"),
                                    c.onTaken, kBefore, {c.key}, &rows);
        if (c.taken) {
            EXPECT_EQ(id, db::Connection::kTaken);
        } else {
            EXPECT_EQ(m_conn->query(QStringLiteral("SELECT \"K\" FROM \"Post\" WHERE \"_rid\" = ?"),
                                    {id}),
                      (db::Rows{{c.key}}));
        }
        EXPECT_EQ(rows, (db::Rows{{c.before}}));
        const qint64 next = m_conn->insert(kTable, kColumns, {QVariant(), 99});
        EXPECT_EQ(
            m_conn->query(QStringLiteral("SELECT \"NR\" FROM \"Post\" WHERE \"_rid\" = ?"), {next}),
            (db::Rows{{c.nextAuto}}));
    }
}

// Each stands as if run alone: a failing insert is the failure heard and
// leaves the connection ready; a query that times out leaves the insert
// written.
TEST_F(PgPipelineTest, AFailureOfEitherIsItsOwn) {
    m_conn->insert(kTable, kColumns, {QVariant(), 10});
    db::Rows rows;
    EXPECT_THROW(m_conn->insertThenQuery(kTable, kColumns, {QVariant(), 10}, QStringLiteral("NR"),
                                         db::Connection::OnTaken::Fail, kBefore, {10}, &rows),
                 db::UniqueViolationError);
    m_conn->setTimeout(500);
    try {
        m_conn->insertThenQuery(kTable, kColumns, {QVariant(), 20}, QStringLiteral("NR"),
                                db::Connection::OnTaken::Fail,
                                QStringLiteral("SELECT count(*) FROM pg_sleep(60), \"Post\" "
                                               "WHERE \"K\" < ?"),
                                {20}, &rows);
        ADD_FAILURE() << "no time-out";
    } catch (const db::ConnectionError& e) {
        ADD_FAILURE() << "the connection was dropped: " << e.text().toStdString();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QLatin1String("Tidsavbrudd"))) << e.text().toStdString();
    }
    EXPECT_EQ(m_conn->query(QStringLiteral("SELECT \"K\" FROM \"Post\" ORDER BY \"K\"")),
              (db::Rows{{10}, {20}}));
    // Inside a transaction block the failed insert spoils the block.
    m_conn->begin();
    EXPECT_THROW(m_conn->insertThenQuery(kTable, kColumns, {QVariant(), 10}, QStringLiteral("NR"),
                                         db::Connection::OnTaken::Fail, kBefore, {10}, &rows),
                 db::UniqueViolationError);
    EXPECT_THROW(m_conn->commit(), db::Error);
    EXPECT_EQ(m_conn->query(QStringLiteral("SELECT count(*) FROM \"Post\"")), (db::Rows{{2}}));
}

// Another connection changes the table under the kept statements: they
// are prepared again and give the table as it is now.
// Right after ids read row by row, statements sent together (the insert and
// its seek, queries read together, pages sent ahead behind each other) give
// their rows whole, as when sent alone.
TEST_F(PgPipelineTest, AfterIdsReadRowByRowStatementsSentTogetherGiveWholeRows) {
    const QString five = QStringLiteral("SELECT generate_series(1, 5) + ?::integer");
    const auto readIds = [this] {
        EXPECT_EQ(m_conn->queryIds(QStringLiteral("SELECT generate_series(1, 3)")),
                  (std::vector<qint64>{1, 2, 3}));
    };
    readIds();
    db::Rows rows;
    m_conn->insertThenQuery(kTable, kColumns, {QVariant(), 7}, kColumns[0],
                            db::Connection::OnTaken::Fail, five, {0}, &rows);
    EXPECT_EQ(rows.size(), 5);
    readIds();
    const auto sets = m_conn->queryRowSetsTogether({{five, {10}, 1, {}}, {five, {20}, 1, {}}});
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0]->rowCount(), 5);
    EXPECT_EQ(sets[1]->integer(4, 0), 25);
    readIds();
    for (int add : {30, 40, 50}) m_conn->prefetchBehind(five, {add}, 1, {});
    for (int add : {30, 40, 50}) {
        const auto set = m_conn->queryRowSet(five, {add}, 1, {});
        ASSERT_EQ(set->rowCount(), 5) << add;
        EXPECT_EQ(set->integer(0, 0), add + 1);
    }
}

TEST_F(PgPipelineTest, KeptStatementsGoneStaleArePreparedAgain) {
    const QString all = QStringLiteral("SELECT * FROM \"Post\" WHERE \"K\" = ?");
    db::Rows rows;
    m_conn->insertThenQuery(kTable, kColumns, {QVariant(), 1}, QStringLiteral("NR"),
                            db::Connection::OnTaken::Fail, all, {1}, &rows);
    ASSERT_EQ(rows.size(), 1);
    const qsizetype columns = rows[0].size();
    db::PgConnect(params())->execute(
        QStringLiteral("ALTER TABLE \"Post\" ADD COLUMN \"X\" integer"));
    m_conn->insertThenQuery(kTable, kColumns, {QVariant(), 2}, QStringLiteral("NR"),
                            db::Connection::OnTaken::Fail, all, {2}, &rows);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].size(), columns + 1);
    EXPECT_EQ(m_conn->query(QStringLiteral("SELECT count(*) FROM \"Post\"")), (db::Rows{{2}}));
}

// The network fails while the pair is on its way: the connection is lost,
// as it says, within the time-out, and one through the proxy again works.
TEST_F(PgPipelineTest, AConnectionLostDuringThePairIsReportedAsLost) {
    testsupport::DelayProxy proxy(m_server->host(), m_server->port(), std::chrono::milliseconds(5));
    const db::PgParams far = paramsVia(proxy.host(), proxy.port(), 2000);
    const auto remote = db::PgConnect(far);
    db::Rows rows;
    std::thread cutter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        proxy.cutConnections();
    });
    const auto start = Clock::now();
    EXPECT_THROW(remote->insertThenQuery(kTable, kColumns, {QVariant(), 1}, QStringLiteral("NR"),
                                         db::Connection::OnTaken::Fail,
                                         QStringLiteral("SELECT count(*) FROM pg_sleep(1), "
                                                        "\"Post\" WHERE \"K\" < ?"),
                                         {1}, &rows),
                 db::ConnectionError);
    cutter.join();
    EXPECT_LT(Clock::now() - start, kHangGuard);
    EXPECT_FALSE(remote->isAlive());
    const auto again = db::PgConnect(far);
    EXPECT_EQ(again->query(QStringLiteral("SELECT count(*) FROM \"Post\"")), (db::Rows{{1}}));
}

}  // namespace
