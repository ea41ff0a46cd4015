/*
 * Checks how statements and values cross between Qt and PostgreSQL, in both directions. The plain
 * tests call the conversion helpers alone, without a connection: question marks turned into
 * numbered parameters, timestamp texts read, parameters written as text or binary. The tests on
 * PgConnectionTest send values through m_conn to a server. In the storage test a field value
 * passes through the dialect's toStorage, an insert, a query by the row's _rid and fromStorage,
 * and must come out as the expected value.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <cmath>
#include <limits>

#include "db/postgres/pgvalues.h"
#include "tests/db/pgfixture.h"

namespace {

using namespace pgtest;

// ---- placeholders ----

TEST(PgPlaceholders, QuestionMarksOutsideQuotesBecomeNumberedParameters) {
    struct Case {
        const char* sql;
        const char* expected;
        // How many placeholders were replaced, which is also the highest number given out.
        int count;
    };
    const Case cases[] = {
        {"SELECT ?", "SELECT $1", 1},
        {"SELECT ?, ? FROM t WHERE a = ?", "SELECT $1, $2 FROM t WHERE a = $3", 3},
        {"SELECT '?', ?", "SELECT '?', $1", 1},
        {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1", 1},
        {"SELECT \"a?b\" FROM t WHERE \"a?b\" = ?", "SELECT \"a?b\" FROM t WHERE \"a?b\" = $1", 1},
        {"SELECT \"q\"\"?\" , ?", "SELECT \"q\"\"?\" , $1", 1},
        {"SELECT E'\\'?', ?", "SELECT E'\\'?', $1", 1},
        {"SELECT 'a\\', ?", "SELECT 'a\\', $1", 1},  // no escapes outside E'...'
        {"SELECT 1 -- ?\n, ?", "SELECT 1 -- ?\n, $1", 1},
        {"SELECT /* ? /* ? */ ? */ ?", "SELECT /* ? /* ? */ ? */ $1", 1},
        {"SELECT $$?$$, $x$ ? $x$, ?", "SELECT $$?$$, $x$ ? $x$, $1", 1},
        {"SELECT ?::integer", "SELECT $1::integer", 1},
        {"SELECT 'open ?", "SELECT 'open ?", 0},
        {"SELECT 1", "SELECT 1", 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so that a count left unset fails also where 0 is
        // right.
        int count = -1;
        EXPECT_EQ(db::PgPlaceholders(QString::fromUtf8(c.sql), &count),
                  QString::fromUtf8(c.expected))
            << c.sql;
        EXPECT_EQ(count, c.count) << c.sql;
    }
}

// Forms the server writes that the round trips below do not produce.
TEST(PgValues, TimestampTextsAreRead) {
    struct Case {
        const char* text;
        QDateTime expected;
    };
    // An offset is taken away to reach UTC: 10:00 at +01 is 09:00 UTC, and 10:00 at -05:30 is
    // 15:30 UTC. The expected values are then turned into local time, so the cases hold in
    // whatever zone the machine runs. QDate has no year 0, so 44 BC is year -44. Infinity and
    // month 13 have no QDateTime and give an invalid one.
    const Case cases[] = {
        {"2024-01-02 10:11:12.345", QDateTime(QDate(2024, 1, 2), QTime(10, 11, 12, 345))},
        {"2024-01-02 10:11:12", QDateTime(QDate(2024, 1, 2), QTime(10, 11, 12))},
        {"2024-01-02 10:11:12.5", QDateTime(QDate(2024, 1, 2), QTime(10, 11, 12, 500))},
        // Finer digits are dropped, not rounded into the next second.
        {"2024-01-02 23:59:59.999999", QDateTime(QDate(2024, 1, 2), QTime(23, 59, 59, 999))},
        {"2024-01-02", QDateTime(QDate(2024, 1, 2), QTime(0, 0))},
        {"0044-03-15 12:00:00 BC", QDateTime(QDate(-44, 3, 15), QTime(12, 0))},
        {"2024-01-02 10:00:00+01",
         QDateTime(QDate(2024, 1, 2), QTime(9, 0), Qt::UTC).toLocalTime()},
        {"2024-01-02 10:00:00-05:30",
         QDateTime(QDate(2024, 1, 2), QTime(15, 30), Qt::UTC).toLocalTime()},
        {"infinity", QDateTime()},
        {"2024-13-02 10:00:00", QDateTime()},
    };
    for (const Case& c : cases) EXPECT_EQ(db::PgParseTimestamp(c.text), c.expected) << c.text;
}

TEST(PgValues, ParametersGoInTheServersInputForms) {
    // The checks below go by position in this list. The unsigned number is 2^64 - 1, which does
    // not fit a signed 64-bit integer and would come out as -1 if it were passed through one.
    const db::PgParamValues p({true, -42, qulonglong(18446744073709551615ULL), 0.1, 1e300,
                               QStringLiteral("æ"),
                               QDateTime(QDate(2024, 2, 29), QTime(7, 8, 9, 10)), QDate(2020, 1, 1),
                               QTime(1, 2, 3), QVariant(), bytesWithZeros()});
    ASSERT_EQ(p.count(), 11);
    // Built from pointer and length, not up to a terminator, so that zero bytes inside a value are
    // compared too.
    const auto text = [&](int i) { return QByteArray(p.values()[i], p.lengths()[i]); };
    EXPECT_EQ(text(0), "true");
    EXPECT_EQ(text(1), "-42");
    EXPECT_EQ(text(2), "18446744073709551615");
    // The short form that reads back as the same double, not the longer digits of its binary
    // value.
    EXPECT_EQ(text(3), "0.1");
    EXPECT_EQ(text(4), "1e+300");
    EXPECT_EQ(text(5), QStringLiteral("æ").toUtf8());
    // Milliseconds are padded to three digits: 10 ms is .010, where .10 would be read as 100 ms.
    EXPECT_EQ(text(6), "2024-02-29 07:08:09.010");
    EXPECT_EQ(text(7), "2020-01-01");
    // A time alone is sent as a timestamp on 1899-12-30, the same day the Time field of the round
    // trips below comes back with.
    EXPECT_EQ(text(8), "1899-12-30 01:02:03.000");
    // libpq takes a null pointer as SQL NULL; an empty string would be an empty value.
    EXPECT_EQ(p.values()[9], nullptr);
    EXPECT_EQ(p.formats()[10], 1);  // binary, zero bytes and all
    EXPECT_EQ(text(10), bytesWithZeros());
}

TEST_F(PgConnectionTest, QuestionMarksInQuotesReachTheServerUnchanged) {
    // Only the mark before ::integer is a parameter. The inner query names its column x? as well,
    // so the statement works only if both quoted names arrive untouched.
    const db::Rows rows = m_conn->query(
        QStringLiteral("SELECT '?', \"x?\", ?::integer FROM (SELECT 7 AS \"x?\") s"), {5});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QVariantList{QStringLiteral("?"), qint64(7), qint64(5)}));
}

// One too few, then one too many. Neither may cost the connection.
TEST_F(PgConnectionTest, WrongNumberOfParametersIsAnError) {
    EXPECT_THROW(m_conn->query(QStringLiteral("SELECT ?::integer"), {}), db::Error);
    EXPECT_THROW(m_conn->query(QStringLiteral("SELECT ?::integer"), {1, 2}), db::Error);
    EXPECT_TRUE(m_conn->isAlive());
}

// ---- values ----

struct RoundTrip {
    const char* what;
    FieldType type;
    // Given to the dialect's toStorage before the insert.
    QVariant value;
    // Differs from value where the type widens it: a date comes back as a QDateTime at midnight, a
    // time as one on 1899-12-30.
    QVariant expected;  // after fromStorage
};

// The fixed seed makes each call return the same bytes; the case table calls this twice, once for
// the value and once for the expected one. The size, 3145745 bytes, is no round number of blocks,
// and bounded(256) gives 0 to 255, so zero bytes occur too.
QByteArray largeBytes() {
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char& b : bytes) b = static_cast<char>(generator.bounded(256));
    return bytes;
}

TEST_F(PgConnectionTest, EveryFieldTypeRoundTripsThroughStorage) {
    // 14 characters repeated 2000 times: 28000 characters, but 40000 bytes in UTF-8, as six
    // letters of each line take two bytes.
    const QString memo = QString(QStringLiteral("Linje æøå ÆØÅ\n")).repeated(2000);
    const QDateTime withMs(QDate(2011, 12, 31), QTime(23, 59, 59, 999));
    // The sum 0.1 + 0.2 is 0.30000000000000004, which needs 17 digits; written with 15 it would
    // come back as 0.3 and fail. Empty text and an empty picture stand beside their null cases
    // because the two must stay apart.
    const RoundTrip cases[] = {
        {"text with æøå", FieldType::Text, QStringLiteral("Ærlig øl på å"),
         QStringLiteral("Ærlig øl på å")},
        {"empty text is not null", FieldType::Text, QStringLiteral(""), QStringLiteral("")},
        {"text with quotes and ?", FieldType::Text, QStringLiteral("it's \"?\""),
         QStringLiteral("it's \"?\"")},
        {"null text", FieldType::Text, QVariant(), QVariant()},
        {"long memo", FieldType::Memo, memo, memo},
        {"int16 minimum", FieldType::Int16, -32768, -32768},
        {"uint16 maximum", FieldType::UInt16, 65535, 65535},
        {"int32 minimum", FieldType::Int32, std::numeric_limits<int>::min(),
         std::numeric_limits<int>::min()},
        {"int32 maximum", FieldType::Int32, std::numeric_limits<int>::max(),
         std::numeric_limits<int>::max()},
        {"null int32", FieldType::Int32, QVariant(), QVariant()},
        {"explicit auto-increment", FieldType::AutoInc, 7, 7},
        {"float full precision", FieldType::Float, 0.1 + 0.2, 0.1 + 0.2},
        {"tiny negative float", FieldType::Float, -1.5e-300, -1.5e-300},
        {"huge float", FieldType::Float, 1.7976931348623157e308, 1.7976931348623157e308},
        {"currency", FieldType::Currency, -1234567.89, -1234567.89},
        {"null float", FieldType::Float, QVariant(), QVariant()},
        {"true", FieldType::Boolean, true, true},
        {"false", FieldType::Boolean, false, false},
        {"null boolean", FieldType::Boolean, QVariant(), QVariant()},
        {"date", FieldType::Date, QDate(2024, 2, 29), QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"date given with a time", FieldType::Date, QDateTime(QDate(2024, 5, 17), QTime(10, 30)),
         QDateTime(QDate(2024, 5, 17), QTime(0, 0))},
        {"time on the suite's day 0", FieldType::Time, QTime(13, 45, 12, 345),
         QDateTime(QDate(1899, 12, 30), QTime(13, 45, 12, 345))},
        {"date and time with ms", FieldType::DateTime, withMs, withMs},
        {"old date and time", FieldType::DateTime, QDateTime(QDate(1850, 1, 2), QTime(3, 4, 5, 6)),
         QDateTime(QDate(1850, 1, 2), QTime(3, 4, 5, 6))},
        {"null date", FieldType::DateTime, QVariant(), QVariant()},
        {"bytes with zeros", FieldType::Picture, bytesWithZeros(), bytesWithZeros()},
        {"large picture", FieldType::Picture, largeBytes(), largeBytes()},
        {"empty picture", FieldType::Picture, QByteArray(""), QByteArray("")},
        {"null picture", FieldType::Picture, QVariant(), QVariant()},
    };
    // One column for each type, since a case finds its column by type alone. A new case needs its
    // type here: the result of the search is used without a check for the end.
    const db::FieldDef fields[] = {
        {.name = "Text", .type = FieldType::Text, .size = 40},
        {.name = "Memo", .type = FieldType::Memo},
        {.name = "Int16", .type = FieldType::Int16},
        {.name = "UInt16", .type = FieldType::UInt16},
        {.name = "Int32", .type = FieldType::Int32},
        {.name = "AutoInc", .type = FieldType::AutoInc},
        {.name = "Float", .type = FieldType::Float},
        {.name = "Currency", .type = FieldType::Currency},
        {.name = "Boolean", .type = FieldType::Boolean},
        {.name = "Date", .type = FieldType::Date},
        {.name = "Time", .type = FieldType::Time},
        {.name = "DateTime", .type = FieldType::DateTime},
        {.name = "Picture", .type = FieldType::Picture},
    };
    createTable(QStringLiteral("Verdier"),
                QList<db::FieldDef>(std::begin(fields), std::end(fields)));
    const db::Dialect& dialect = m_conn->dialect();
    for (const RoundTrip& c : cases) {
        const auto field = std::find_if(std::begin(fields), std::end(fields),
                                        [&](const db::FieldDef& f) { return f.type == c.type; });
        const QString column = QString::fromUtf8(field->name);
        // Each case gets a row of its own with only its column given, and the returned id is what
        // finds that row again.
        const qint64 rid = m_conn->insert(QStringLiteral("Verdier"), {column},
                                          {dialect.toStorage(c.type, c.value)});
        const db::Rows rows =
            m_conn->query(QStringLiteral("SELECT ") + q(column) +
                              QStringLiteral(" FROM \"Verdier\" WHERE \"_rid\" = ?"),
                          {rid});
        ASSERT_EQ(rows.size(), 1) << c.what;
        const QVariant back = dialect.fromStorage(c.type, rows[0].value(0));
        // Checked apart from the value, so that a null mixed up with an empty value shows as such.
        EXPECT_EQ(back.isNull(), c.expected.isNull()) << c.what;
        // Cut to 80 characters, or a failed memo or picture would flood the output.
        EXPECT_EQ(back, c.expected) << c.what << ": " << back.toString().left(80).toStdString();
        // The same value found again through a parameter.
        if (!c.expected.isNull() && c.type != FieldType::Memo) {
            // Shows that the stored value equals its parameter inside the server too, also for
            // floats. Nulls are left out because a comparison with NULL is never true in SQL. The
            // _rid condition keeps out other rows that may hold the same value, so one id is the
            // only right answer.
            const auto ids =
                m_conn->queryIds(QStringLiteral("SELECT \"_rid\" FROM \"Verdier\" WHERE ") +
                                     q(column) + QStringLiteral(" = ? AND \"_rid\" = ?"),
                                 {dialect.toStorage(c.type, c.value), rid});
            EXPECT_EQ(ids.size(), 1u) << c.what;
        }
    }
}

// The cast in each statement sets the result's column type, whatever the parameter was. Every
// integer width comes back as a qint64, and numeric as a double.
TEST_F(PgConnectionTest, ResultsAreConvertedByTheirColumnType) {
    struct Case {
        const char* sql;
        QVariant param;
        QMetaType::Type typeId;
        QVariant expected;
    };
    const QDateTime when(QDate(2023, 6, 1), QTime(8, 9, 10, 11));
    const Case cases[] = {
        {"SELECT ?::smallint", -5, QMetaType::LongLong, qint64(-5)},
        {"SELECT ?::bigint", qint64(-9223372036854775807LL), QMetaType::LongLong,
         qint64(-9223372036854775807LL)},
        {"SELECT ?::double precision", 0.1, QMetaType::Double, 0.1},
        {"SELECT ?::numeric", 12.25, QMetaType::Double, 12.25},
        {"SELECT ?::boolean", true, QMetaType::Bool, true},
        {"SELECT ?::text", QStringLiteral("æøå"), QMetaType::QString, QStringLiteral("æøå")},
        {"SELECT ?::varchar(10)", QStringLiteral("Å"), QMetaType::QString, QStringLiteral("Å")},
        {"SELECT ?::timestamp(3)", when, QMetaType::QDateTime, when},
        {"SELECT ?::date", QDate(2020, 1, 31), QMetaType::QDate, QDate(2020, 1, 31)},
        {"SELECT ?::bytea", bytesWithZeros(), QMetaType::QByteArray, bytesWithZeros()},
        {"SELECT ?::text", QVariant(), QMetaType::UnknownType, QVariant()},
    };
    for (const Case& c : cases) {
        const db::Rows rows = m_conn->query(QString::fromUtf8(c.sql), {c.param});
        ASSERT_EQ(rows.size(), 1) << c.sql;
        // Equality alone is too loose: QVariant compares numbers across types, so an int -5 would
        // pass for a qint64 -5. An SQL null must be a QVariant without a type.
        EXPECT_EQ(rows[0].value(0).typeId(), c.typeId) << c.sql;
        EXPECT_EQ(rows[0].value(0), c.expected) << c.sql;
    }
    const db::Rows special =
        m_conn->query(QStringLiteral("SELECT 'NaN'::float8, '-Infinity'::float8"));
    // NaN is not equal to itself, so it cannot be compared with an expected value.
    EXPECT_TRUE(std::isnan(special[0][0].toDouble()));
    EXPECT_EQ(special[0][1].toDouble(), -std::numeric_limits<double>::infinity());
}

TEST_F(PgConnectionTest, TextSortsInNorwegianOrderWithNullsFirst) {
    createTable(QStringLiteral("Ord"), {{.name = "ORD", .type = FieldType::Text, .size = 10}});
    // Put in out of order, so that the order of insertion cannot pass for a sorted one.
    for (const QVariant& v : {QVariant(QStringLiteral("b")), QVariant(QStringLiteral("B")),
                              QVariant(), QVariant(QStringLiteral("å")),
                              QVariant(QStringLiteral("a")), QVariant(QStringLiteral("A"))}) {
        m_conn->insert(QStringLiteral("Ord"), {QStringLiteral("ORD")}, {v});
    }
    // The collation belongs to the sort expression and must come before the nulls clause. Without
    // that clause PostgreSQL puts nulls last in an ascending sort.
    const db::Rows rows =
        m_conn->query(QStringLiteral("SELECT \"ORD\" FROM \"Ord\" ORDER BY \"ORD\"") +
                      m_conn->dialect().textCollation() + m_conn->dialect().nullsFirst());
    QStringList order;
    for (const QVariantList& row : rows)
        order << (row[0].isNull() ? QStringLiteral("NULL") : row[0].toString());
    // Sorted by bytes, A and B would both come before a; here letters of the same kind stay
    // together, the small one first, and å comes after b instead of beside a.
    EXPECT_EQ(order, (QStringList{QStringLiteral("NULL"), QStringLiteral("a"), QStringLiteral("A"),
                                  QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("å")}));
}

}  // namespace
