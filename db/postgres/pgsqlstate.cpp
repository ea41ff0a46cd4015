/*
 * Sorts a failed statement's SQLSTATE, by exact code or by prefix, into the ways the connection
 * layer reacts to it. The tests decide whether a connection, a kept statement or a transaction
 * block is still of use, and FailureOf builds the exception for the caller. Nothing is stored
 * here, and an empty state passes none of the tests.
 */
#include "db/postgres/pgsqlstate.h"

#include "db/types.h"

namespace db::sqlstate {

bool LosesConnection(const QByteArray& state) {
    return state.startsWith(kConnectionExceptionClass) || state.startsWith(kServerGoingDownPrefix);
}

bool StaleStatement(const QByteArray& state) {
    return state == kInvalidSqlStatementName || state == kFeatureNotSupported;
}

bool StatementStillOnServer(const QByteArray& state) {
    return state == kFeatureNotSupported;
}

bool InFailedTransaction(const QByteArray& state) {
    return state == kInFailedSqlTransaction;
}

std::exception_ptr FailureOf(const QByteArray& state, const QString& message, int timeoutMs) {
    if (state == kQueryCanceled) {
        // The number goes in before the message, so that a "%1" in the server's text is not taken
        // for a placeholder.
        return std::make_exception_ptr(
            Error(QStringLiteral("Tidsavbrudd: databaseserveren svarte ikke innen %1 ms (%2)")
                      .arg(timeoutMs)
                      .arg(message)));
    }
    if (state == kLockNotAvailable || state == kSerializationFailure ||
        state == kDeadlockDetected) {
        return std::make_exception_ptr(
            Error(QStringLiteral("Databasen er opptatt (") + message + u')'));
    }
    if (state == kUniqueViolation) return std::make_exception_ptr(UniqueViolationError(message));
    // The role may not do this on the table.
    if (state == kInsufficientPrivilege)
        return std::make_exception_ptr(PermissionError(QStringLiteral("Ingen rett: ") + message));
    // Has to come after the test for 42501, which begins with 42 as well and would end up here.
    if (state.startsWith(kSyntaxOrAccessRuleClass))
        return std::make_exception_ptr(Error(QStringLiteral("Feil i spørring: ") + message));
    return std::make_exception_ptr(Error(QStringLiteral("Databasefeil: ") + message));
}

}  // namespace db::sqlstate
