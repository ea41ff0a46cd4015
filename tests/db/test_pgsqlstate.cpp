/*
 * Checks, with no server involved, how SQLSTATE codes become the database layer's exceptions and
 * what they say about the connection. In the first test, failureOf has FailureOf build an
 * exception for a code, rethrows it and reduces it to a kind and a text for comparison. The second
 * test puts four yes-or-no questions to each code. The empty code is in both tables: it must give
 * the general error, and no to every question.
 */
#include <gtest/gtest.h>

#include <QString>
#include <exception>
#include <string>
#include <typeinfo>

#include "db/postgres/pgsqlstate.h"
#include "db/types.h"

namespace {

namespace sqlstate = db::sqlstate;

enum class Kind { Error, UniqueViolation, Permission };

// The failure's kind and text, for comparing with a case.
std::pair<Kind, QString> failureOf(const char* state) {
    // The handlers run from the specific types to db::Error, so that a type derived from db::Error
    // is not taken for the general one.
    try {
        std::rethrow_exception(sqlstate::FailureOf(state, QStringLiteral("grunnen"), 1500));
    } catch (const db::UniqueViolationError& e) {
        return {Kind::UniqueViolation, e.text()};
    } catch (const db::PermissionError& e) {
        return {Kind::Permission, e.text()};
    } catch (const db::ConnectionError& e) {
        // ADD_FAILURE records the failure without leaving the function, so the caller still gets a
        // text to compare.
        ADD_FAILURE() << "a failed statement is no lost connection: " << state;
        return {Kind::Error, e.text()};
    } catch (const db::Error& e) {
        return {Kind::Error, e.text()};
    }
}

TEST(PgSqlState, FailedStatementsBecomeTheLayersErrors) {
    struct Case {
        const char* state;
        Kind kind;
        const char* text;
    };
    // The 1500 that failureOf passes shows up only in the text for 57014.
    const Case cases[] = {
        {"57014", Kind::Error, "Tidsavbrudd: databaseserveren svarte ikke innen 1500 ms (grunnen)"},
        {"55P03", Kind::Error, "Databasen er opptatt (grunnen)"},
        {"40001", Kind::Error, "Databasen er opptatt (grunnen)"},
        {"40P01", Kind::Error, "Databasen er opptatt (grunnen)"},
        {"23505", Kind::UniqueViolation, "En annen post har allerede den samme verdien (grunnen)"},
        {"42501", Kind::Permission, "Ingen rett: grunnen"},
        {"42P01", Kind::Error, "Feil i spørring: grunnen"},
        {"42601", Kind::Error, "Feil i spørring: grunnen"},
        {"23502", Kind::Error, "Databasefeil: grunnen"},
        {"22012", Kind::Error, "Databasefeil: grunnen"},
        {"57P01", Kind::Error, "Databasefeil: grunnen"},  // the transport sees to a lost one
        {"", Kind::Error, "Databasefeil: grunnen"},
    };
    for (const Case& c : cases) {
        const auto [kind, text] = failureOf(c.state);
        EXPECT_EQ(kind, c.kind) << c.state;
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.state;
    }
}

TEST(PgSqlState, StatesAreSortedByWhatTheyMeanForTheConnection) {
    struct Case {
        const char* state;
        bool losesConnection;
        bool staleStatement;
        bool stillOnServer;
        bool inFailedTransaction;
    };
    // 57014 begins like 57P01 but keeps the connection, so the first two characters cannot decide.
    // 26000 and 0A000 both make a kept statement stale, but only after 0A000 is it still on the
    // server.
    const Case cases[] = {
        {"08000", true, false, false, false},  {"08006", true, false, false, false},
        {"08P01", true, false, false, false},  {"57P01", true, false, false, false},
        {"57P02", true, false, false, false},  {"57P03", true, false, false, false},
        {"57014", false, false, false, false}, {"26000", false, true, false, false},
        {"0A000", false, true, true, false},   {"25P02", false, false, false, true},
        {"25P01", false, false, false, false}, {"42P01", false, false, false, false},
        {"", false, false, false, false},
    };
    for (const Case& c : cases) {
        const QByteArray state(c.state);
        EXPECT_EQ(sqlstate::LosesConnection(state), c.losesConnection) << c.state;
        EXPECT_EQ(sqlstate::StaleStatement(state), c.staleStatement) << c.state;
        EXPECT_EQ(sqlstate::StatementStillOnServer(state), c.stillOnServer) << c.state;
        EXPECT_EQ(sqlstate::InFailedTransaction(state), c.inFailedTransaction) << c.state;
    }
}

}  // namespace
