#include <gtest/gtest.h>

#include <thread>

#include "tests/db/pgfixture.h"

namespace {

using namespace pgtest;

// ---- transactions ----

TEST_F(PgConnectionTest, RollbackUndoesAndCommitKeeps) {
    createTable(QStringLiteral("Trans"), {{.name = "N", .type = FieldType::Int32}});
    const auto count = [&] {
        return m_conn->query(QStringLiteral("SELECT count(*) FROM \"Trans\""))[0][0].toInt();
    };
    m_conn->begin();
    m_conn->insert(QStringLiteral("Trans"), {QStringLiteral("N")}, {1});
    m_conn->rollback();
    EXPECT_EQ(count(), 0);
    m_conn->begin();
    m_conn->insert(QStringLiteral("Trans"), {QStringLiteral("N")}, {2});
    m_conn->commit();
    EXPECT_EQ(count(), 1);
    // A failed statement spoils the transaction until its rollback.
    m_conn->begin();
    EXPECT_THROW(m_conn->query(QStringLiteral("SELECT 1/0")), db::Error);
    EXPECT_THROW(m_conn->query(QStringLiteral("SELECT 1")), db::Error);
    EXPECT_TRUE(m_conn->isAlive());
    m_conn->rollback();
    EXPECT_EQ(count(), 1);
    // Rollback outside a transaction does nothing.
    EXPECT_NO_THROW(m_conn->rollback());
}

// A failed statement spoils its transaction block, and the server then
// says only that something failed before: every later statement, and the
// commit, which the server turns into a rollback, report that first failure
// instead, of its own kind. A block mended by a rollback to its savepoint
// reports its next failure.
TEST_F(PgConnectionTest, ASpoiltTransactionReportsItsFirstFailure) {
    createTable(QStringLiteral("Forst"), {{.name = "N", .type = FieldType::Int32}});
    m_conn->execute(QStringLiteral("CREATE UNIQUE INDEX \"Forst_N\" ON \"Forst\" (\"N\")"));
    m_conn->insert(QStringLiteral("Forst"), {QStringLiteral("N")}, {1});
    const auto failure = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const db::UniqueViolationError& e) {
            return "unik: " + e.text().toStdString();
        } catch (const db::Error& e) {
            return e.text().toStdString();
        }
        return "ingen feil";
    };
    const auto insert = [&](int n) {
        m_conn->insert(QStringLiteral("Forst"), {QStringLiteral("N")}, {n});
    };
    m_conn->begin();
    insert(2);
    const std::string first = failure([&] { insert(1); });
    EXPECT_EQ(first.rfind("unik: ", 0), 0u) << first;
    EXPECT_EQ(failure([&] { m_conn->query(QStringLiteral("SELECT 1")); }), first);
    EXPECT_EQ(failure([&] { m_conn->query(QStringLiteral("SELECT 1/0")); }), first);
    EXPECT_EQ(failure([&] { m_conn->commit(); }), first);
    EXPECT_FALSE(m_conn->inTransaction());
    EXPECT_EQ(m_conn->query(QStringLiteral("SELECT count(*) FROM \"Forst\""))[0][0].toInt(), 1);

    m_conn->begin();
    m_conn->execute(QStringLiteral("SAVEPOINT s"));
    EXPECT_EQ(failure([&] { insert(1); }), first);
    m_conn->execute(QStringLiteral("ROLLBACK TO SAVEPOINT s"));
    insert(3);
    const std::string next = failure([&] { m_conn->query(QStringLiteral("SELECT 1/0")); });
    EXPECT_NE(next.find("division by zero"), std::string::npos) << next;
    EXPECT_EQ(failure([&] { m_conn->query(QStringLiteral("SELECT 1")); }), next);
    m_conn->rollback();
    // Outside a block nothing is remembered.
    EXPECT_EQ(failure([&] { insert(1); }), first);
    EXPECT_EQ(failure([&] { m_conn->query(QStringLiteral("SELECT 1")); }), "ingen feil");
}

TEST_F(PgConnectionTest, ErrorsCarryTheServersReason) {
    try {
        m_conn->query(QStringLiteral("SELECT * FROM \"FinnesIkke\""));
        FAIL() << "no error";
    } catch (const db::ConnectionError&) {
        FAIL() << "a statement error is not a lost connection";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QLatin1String("FinnesIkke"))) << e.text().toStdString();
    }
    EXPECT_TRUE(m_conn->isAlive());
}

// ---- locks ----

TEST_F(PgConnectionTest, AdvisoryLocksBetweenTwoConnections) {
    const auto other = db::PgConnect(params());
    struct Case {
        bool firstExclusive;
        bool secondExclusive;
        bool granted;
    };
    const Case cases[] = {
        {true, true, false}, {true, false, false}, {false, true, false}, {false, false, true}};
    for (const Case& c : cases) {
        const std::string what = std::string(c.firstExclusive ? "exclusive" : "shared") + " then " +
                                 (c.secondExclusive ? "exclusive" : "shared");
        auto first = m_conn->tryLock(QStringLiteral("Ansatt"), c.firstExclusive);
        ASSERT_NE(first, nullptr) << what;
        // The table name counts without letter case.
        auto second = other->tryLock(QStringLiteral("ANSATT"), c.secondExclusive);
        EXPECT_EQ(second != nullptr, c.granted) << what;
        EXPECT_NE(other->tryLock(QStringLiteral("Kunde"), true), nullptr) << what;
        second.reset();
        first.reset();
        // Released by the handle.
        EXPECT_NE(other->tryLock(QStringLiteral("ansatt"), true), nullptr) << what;
    }
}

TEST_F(PgConnectionTest, LockGoesWithItsConnection) {
    const auto other = db::PgConnect(params());
    auto lock = m_conn->tryLock(QStringLiteral("Ansatt"), true);
    ASSERT_NE(lock, nullptr);
    m_conn.reset();
    // The server ends the session a moment after the client has gone.
    std::unique_ptr<db::Connection::Lock> taken;
    for (const auto start = Clock::now(); !taken && Clock::now() - start < kHangGuard;) {
        taken = other->tryLock(QStringLiteral("Ansatt"), true);
        if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(taken, nullptr);
    lock.reset();  // its connection is gone: nothing to do, no crash
}

TEST_F(PgConnectionTest, LockReleasedInAFailedTransactionIsFreedByTheRollback) {
    const auto other = db::PgConnect(params());
    m_conn->begin();
    auto lock = m_conn->tryLock(QStringLiteral("Ansatt"), true);
    ASSERT_NE(lock, nullptr);
    EXPECT_THROW(m_conn->query(QStringLiteral("SELECT 1/0")), db::Error);
    lock.reset();
    m_conn->rollback();
    EXPECT_NE(other->tryLock(QStringLiteral("Ansatt"), true), nullptr);
}

}  // namespace
