#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <string_view>
#include <vector>

#include "db/types.h"

// The text forms of statements and values between the layer and the
// PostgreSQL server, kept apart from the connection so they can be checked
// without one.
namespace db {

using PgOid = unsigned int;  // libpq's Oid

// A statement with "?" placeholders in the server's form ($1, $2, ...). A
// "?" inside quotes, comments or dollar-quoted text is left as it is.
// *count, when given, receives the number of placeholders.
QString PgPlaceholders(const QString& sql, int* count = nullptr);

// The parameters of one statement in the arrays PQsendQueryParams takes:
// text in the server's input forms, with the type left for the server to
// infer from the statement (as loosely as the local backend compares),
// except bytea, which goes in binary. A null QVariant is NULL.
class PgParamValues {
  public:
    explicit PgParamValues(const QVariantList& params);
    int count() const { return static_cast<int>(m_values.size()); }
    const PgOid* types() const { return m_types.data(); }
    const char* const* values() const { return m_values.data(); }
    const int* lengths() const { return m_lengths.data(); }
    const int* formats() const { return m_formats.data(); }

  private:
    void add(const QVariant& v);
    void addNull();
    void addText(QByteArray text);
    void addBinary(QByteArray bytes, PgOid type);

    // Reserved in advance: the pointers into m_data stay valid.
    std::vector<QByteArray> m_data;
    std::vector<const char*> m_values;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
    std::vector<PgOid> m_types;
};

// A value of the server's text output as the QVariant the layer uses:
// integers as qint64, floating and numeric as double, bool, timestamps as
// QDateTime, date as QDate, time as QTime, bytea as QByteArray, the rest as
// QString.
QVariant PgDecodeValue(PgOid type, const char* text, int length);

// Whether PgDecodeBinary reads the server's binary form of the type.
bool PgHasBinaryForm(PgOid type);
// A value of the server's binary output (network byte order; timestamps in
// microseconds since 2000-01-01) as PgDecodeValue gives the same value's
// text form. Only for the types of PgHasBinaryForm.
QVariant PgDecodeBinary(PgOid type, const char* data, int length);
// The same as a value of a stored field, as PgDialect::fromStorage gives it
// from PgDecodeBinary, in one step for the column types the dialect
// declares; false (and *out untouched) for another pairing.
bool PgDecodeBinaryField(FieldType field, PgOid type, const char* data, int length, QVariant* out);

// "2024-01-02 10:11:12.345", with an offset ("+01", "-05:30") for
// timestamptz and " BC" for years before 1; invalid for anything else
// ("infinity").
QDateTime PgParseTimestamp(std::string_view text);

}  // namespace db
