#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "tests/db/pgfixture.h"

namespace {

using namespace pgtest;

// ---- time-outs and lost servers ----

TEST_F(PgConnectionTest, LongStatementTimesOutAndTheConnectionStaysUsable) {
    m_conn->setTimeout(500);
    const auto start = Clock::now();
    try {
        m_conn->query(QStringLiteral("SELECT pg_sleep(60)"));
        FAIL() << "no time-out";
    } catch (const db::ConnectionError& e) {
        FAIL() << "the connection was dropped: " << e.text().toStdString();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QLatin1String("Tidsavbrudd"))) << e.text().toStdString();
    }
    EXPECT_LT(Clock::now() - start, kHangGuard);
    EXPECT_EQ(m_conn->query(QStringLiteral("SELECT 1"))[0][0].toInt(), 1);
}

TEST_F(PgConnectionTest, WaitingForARowLockTimesOut) {
    createTable(QStringLiteral("Rad"), {{.name = "N", .type = FieldType::Int32}});
    m_conn->insert(QStringLiteral("Rad"), {QStringLiteral("N")}, {1});
    const auto other = db::PgConnect(params());
    other->begin();
    other->execute(QStringLiteral("UPDATE \"Rad\" SET \"N\" = 2"));
    m_conn->setTimeout(500);
    EXPECT_THROW(m_conn->execute(QStringLiteral("UPDATE \"Rad\" SET \"N\" = 3")), db::Error);
    other->rollback();
    EXPECT_EQ(m_conn->execute(QStringLiteral("UPDATE \"Rad\" SET \"N\" = 3")), 1);
}

TEST_F(PgConnectionTest, TimeOutSetInsideARolledBackTransactionStillHolds) {
    m_conn->begin();
    m_conn->setTimeout(500);
    m_conn->rollback();  // undoes the server's setting, not the connection's
    EXPECT_THROW(m_conn->query(QStringLiteral("SELECT pg_sleep(60)")), db::Error);
    EXPECT_TRUE(m_conn->isAlive());
}

// A server process that stops answering (stopped, not gone) must not hang
// the client: the statement is cancelled, then the connection given up, the
// whole call within the time-out and the grace. Both while a statement is
// being prepared and while a kept one runs.
TEST_F(PgConnectionTest, ServerThatStopsAnsweringDoesNotHangTheCall) {
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept statement" : "new statement");
        const auto conn = db::PgConnect(params());
        conn->setTimeout(500);
        if (kept) {
            ASSERT_EQ(conn->query(QStringLiteral("SELECT 1"))[0][0].toInt(), 1);
        }
        const int pid = conn->backendPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        struct Resume {
            int pid;
            ~Resume() { ::kill(pid, SIGCONT); }
        } resume{pid};
        const auto start = Clock::now();
        try {
            conn->query(QStringLiteral("SELECT 1"));
            ADD_FAILURE() << "the stopped server answered";
        } catch (const db::ConnectionError& e) {
            // What happened: the time-out passed, then the cancel's grace.
            EXPECT_TRUE(e.text().contains(QLatin1String("500 ms"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QLatin1String("avbruddet"))) << e.text().toStdString();
        }
        // A bound of the call, with room for a busy machine.
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500 + db::kPgGraceMs + 1000));
        EXPECT_FALSE(conn->isAlive());
        EXPECT_THROW(conn->query(QStringLiteral("SELECT 1")), db::ConnectionError);
    }
    EXPECT_TRUE(db::PgConnect(params())->isAlive());
}

TEST_F(PgConnectionTest, ServerStoppedMidSessionGivesConnectionErrors) {
    createTable(QStringLiteral("Borte"), {{.name = "N", .type = FieldType::Int32}});
    auto lock = m_conn->tryLock(QStringLiteral("Borte"), false);
    ASSERT_NE(lock, nullptr);
    m_server->stop();
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"query", [&] { m_conn->query(QStringLiteral("SELECT 1")); }},
        {"query again", [&] { m_conn->query(QStringLiteral("SELECT 1")); }},
        {"execute", [&] { m_conn->execute(QStringLiteral("DELETE FROM \"Borte\"")); }},
        {"insert", [&] { m_conn->insert(QStringLiteral("Borte"), {QStringLiteral("N")}, {1}); }},
        {"queryIds", [&] { m_conn->queryIds(QStringLiteral("SELECT 1")); }},
        {"begin", [&] { m_conn->begin(); }},
        {"commit", [&] { m_conn->commit(); }},
        {"rollback", [&] { m_conn->rollback(); }},
        {"tableNames", [&] { m_conn->tableNames(); }},
        {"columnNames", [&] { m_conn->columnNames(QStringLiteral("Borte")); }},
        {"tryLock", [&] { m_conn->tryLock(QStringLiteral("Borte"), true); }},
    };
    for (const auto& [what, call] : calls) EXPECT_THROW(call(), db::ConnectionError) << what;
    EXPECT_FALSE(m_conn->isAlive());
    EXPECT_NO_THROW(m_conn->setTimeout(1000));
    EXPECT_EQ(m_conn->backendPid(), 0);
    lock.reset();
    EXPECT_THROW(db::PgConnect(params(2000)), db::Error);

    m_server->restart();
    const auto again = db::PgConnect(params());
    EXPECT_EQ(again->query(QStringLiteral("SELECT count(*) FROM \"Borte\""))[0][0].toInt(), 0);
    EXPECT_THROW(m_conn->query(QStringLiteral("SELECT 1")), db::ConnectionError);
}

std::atomic<bool> g_stopHandled{false};

void OnStopSignal(int) {
    db::PgStopWaiting();
    g_stopHandled = true;
}

// A termination signal during a call to a server that stopped answering:
// the call gives up half its time-out after the signal, and nothing waits
// after that. In a child, since the stop cannot be undone.
int StopSignalOutcome(const db::PgParams& p) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGTERM, &action, nullptr) != 0) return 20;
    const auto conn = db::PgConnect(p);
    const int pid = conn->backendPid();
    if (pid <= 0 || ::kill(pid, SIGSTOP) != 0) return 21;
    struct Resume {
        int pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid};
    // From another thread, as a signal to the process comes.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(::getpid(), SIGTERM);
    }).detach();
    const auto start = Clock::now();
    try {
        conn->query(QStringLiteral("SELECT 1"));
        return 22;
    } catch (const db::ConnectionError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        if (!e.text().contains(QLatin1String("avsluttes"))) return 23;
    }
    if (!g_stopHandled) return 24;
    if (Clock::now() - start >= std::chrono::milliseconds(p.timeoutMs)) return 25;
    // A new connection to a server that answers does not wait either.
    const auto again = Clock::now();
    try {
        db::PgConnect(p);
        return 26;
    } catch (const db::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        if (!e.text().contains(QLatin1String("avsluttes"))) return 27;
    }
    return Clock::now() - again < std::chrono::milliseconds(1000) ? 0 : 28;
}

TEST_F(PgConnectionTest, AStopSignalCutsTheWaitsShort) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(std::_Exit(StopSignalOutcome(params(4000))), ::testing::ExitedWithCode(0), "");
}

}  // namespace
