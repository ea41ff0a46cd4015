#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The server's SQLSTATE codes the layer acts on, and what each stands for
// in the layer's own errors.
namespace db::sqlstate {

// Classes, the first two characters of a code.
inline constexpr char kConnectionExceptionClass[] = "08";
inline constexpr char kSyntaxOrAccessRuleClass[] = "42";
// Operator intervention: the server shutting down, crashing, or not taking
// connections yet (57P01 ... 57P05); not query_canceled.
inline constexpr char kServerGoingDownPrefix[] = "57P";

inline constexpr char kFeatureNotSupported[] = "0A000";  // also a kept plan's changed columns
inline constexpr char kUniqueViolation[] = "23505";
inline constexpr char kInFailedSqlTransaction[] = "25P02";
inline constexpr char kInvalidSqlStatementName[] = "26000";
inline constexpr char kSerializationFailure[] = "40001";
inline constexpr char kDeadlockDetected[] = "40P01";
inline constexpr char kInsufficientPrivilege[] = "42501";
inline constexpr char kLockNotAvailable[] = "55P03";
inline constexpr char kQueryCanceled[] = "57014";

// The connection is gone or going: a connection exception, or the server
// shutting down or crashing.
bool LosesConnection(const QByteArray& state);
// A kept statement that must be prepared again: gone from the server, or its
// plan no longer gives the columns it was prepared with (the table changed).
bool StaleStatement(const QByteArray& state);
// The statement is still prepared on the server after the failure: only
// its plan was refused.
bool StatementStillOnServer(const QByteArray& state);
// The block refuses statements because of an earlier failure.
bool InFailedTransaction(const QByteArray& state);

// The layer's error for a failed statement that left the connection
// standing: time-outs, a busy database, a unique index, a missing right,
// a faulty statement, anything else. timeoutMs is the time-out in force.
std::exception_ptr FailureOf(const QByteArray& state, const QString& message, int timeoutMs);

}  // namespace db::sqlstate
