#pragma once

#include <QByteArrayView>
#include <QString>
#include <stdexcept>

// Basic types of the database client layer.
namespace db {

enum class FieldType {
    Text,
    Int16,
    UInt16,
    Int32,
    AutoInc,
    Float,
    Currency,
    Boolean,
    Date,
    Time,
    DateTime,
    Memo,
    Picture,
};

// The name of a type as the table information and the tool show it.
QString fieldTypeName(FieldType type);
bool isDateType(FieldType type);
bool isIntegerType(FieldType type);
bool isNumericType(FieldType type);

// UTF-8 bytes as text, a leading U+FEFF kept: QString::fromUtf8 drops it
// as a byte order mark, but at the start of a value it is part of the value.
QString TextFromUtf8(QByteArrayView bytes);

enum class TableState { Inactive, Browse, Edit, Insert };

// How long a statement, a lock wait or a connection attempt may take where
// the engine or the table sets no time-out of its own.
inline constexpr int kDefaultTimeoutMs = 10000;

// A failure of the database layer; the text says what went wrong in words a
// user can act on. The number, when not 0, is one of the error window's.
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& text, int number = 0)
        : std::runtime_error(text.toStdString()), m_text(text), m_number(number) {}
    QString text() const { return m_text; }
    int number() const { return m_number; }

  private:
    QString m_text;
    int m_number;
};

// Another user changed or deleted the record since it was read.
class ConflictError : public Error {
  public:
    using Error::Error;
};

// The server refused the statement: the user has no right to do it on the
// table (a read-only role writing).
class PermissionError : public Error {
  public:
    using Error::Error;
};

// A unique index refused the row: another record has its value. The
// backends say so from their own codes (SQLite's unique and primary key
// constraints, SQLSTATE 23505), so that a table can word it for its user.
class UniqueViolationError : public Error {
  public:
    explicit UniqueViolationError(const QString& backendText)
        : Error(QStringLiteral("En annen post har allerede den samme verdien (") + backendText +
                u')') {}
};

// The server was reached and refused the login: a wrong name or password,
// no such database, no right to connect. reason() is the refusal in
// Norwegian for the user; the text adds the server's own words.
class LoginRefusedError : public Error {
  public:
    LoginRefusedError(const QString& reason, const QString& serverText, int number = 0)
        : Error(reason + QStringLiteral(" (") + serverText + u')', number), m_reason(reason) {}
    QString reason() const { return m_reason; }

  private:
    QString m_reason;
};

// The connection to the server is gone.
class ConnectionError : public Error {
  public:
    using Error::Error;
};

// Thrown by an event handler to cancel the operation silently: the caller
// sees no message, the table stays as it was before the operation.
class Abort : public std::exception {
  public:
    const char* what() const noexcept override { return "operation cancelled"; }
};

}  // namespace db
