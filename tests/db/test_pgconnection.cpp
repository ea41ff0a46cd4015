/*
 * Tests a database connection against a live PostgreSQL server, from placeholders and value
 * conversion through inserts, transactions, kept prepared statements and advisory locks to
 * time-outs, lost servers and logins. The PgConnectionTest fixture gives a test a database of its
 * own on a shared server; tests that need a rival session open a second connection with the same
 * params(). A test that stops a server process or the whole server starts it again, since later
 * tests share it. Tests that change mounts or the process-wide stop state run in a forked child
 * and report through its exit code.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>

#include "db/postgres/pgconnection.h"
#include "db/postgres/pgvalues.h"
#include "tests/support/pgserver.h"
#include "tests/support/testenv.h"

namespace {

using db::FieldType;
using db::PgConnection;
using testsupport::PgServer;
using Clock = std::chrono::steady_clock;

// A guard against hangs, not a measure of speed.
constexpr auto kHangGuard = std::chrono::seconds(30);

// The process id keeps test programs that run at the same time on one server apart, and the
// counter keeps the names within one program apart: the third call in process 812 with "pgtest"
// gives pgtest_812_3. The counter is not guarded, so call it from one thread.
QString uniqueName(const char* prefix) {
    static int counter = 0;
    return QStringLiteral("%1_%2_%3")
        .arg(QLatin1String(prefix))
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

// Quotes through the dialect, as the tested layer does, so that names with capitals, quotes or
// spaces reach the server as they stand. PostgreSQL folds unquoted names to lower case.
QString q(const QString& identifier) {
    return db::Dialect::quote(identifier);
}

// A fresh database on the shared server for each test, dropped afterwards
// (the shared instance is started again first when a test stopped it).
class PgConnectionTest : public testsupport::EnvTest {
  protected:
    // The database has to exist before the connection is opened, since params() names it.
    void SetUp() override {
        m_server = &PgServer::shared();
        m_database = uniqueName("pgtest");
        m_server->createDatabase(m_database);
        m_conn = db::PgConnect(params());
    }
    // The connection goes first: PostgreSQL refuses a plain DROP DATABASE while a session is open
    // in that database. Tests may have reset m_conn already; a second reset does nothing.
    void TearDown() override {
        m_conn.reset();
        PgServer::shared().dropDatabase(m_database);
    }

    // Ten seconds by default, enough for a busy machine. Tests that expect a failure to connect
    // pass a shorter time so that they do not wait it out.
    db::PgParams params(int timeoutMs = 10000) const {
        return db::PgParams{m_server->host(), m_server->port(),     m_database,
                            m_server->user(), m_server->password(), timeoutMs};
    }

    // A table as the layer creates one: the hidden row id and revision, then
    // the columns in the dialect's types.
    void createTable(const QString& name, const QList<db::FieldDef>& fields) {
        // Done before the table is made, so that the collation is there for text columns and for
        // the sorting that the tests do later.
        m_conn->ensureTextCollation();
        // The row id definition stands first, so a column loop with no fields still leaves valid
        // SQL. Tests rely on the names "_rid" and "_rev" that it brings.
        QString sql = QStringLiteral("CREATE TABLE ") + q(name) + QStringLiteral(" (") +
                      m_conn->dialect().rowIdColumnDefinition();
        for (const db::FieldDef& f : fields) {
            sql += QStringLiteral(", ") + q(QString::fromUtf8(f.name)) + u' ' +
                   m_conn->dialect().columnType(f);
        }
        m_conn->execute(sql + u')');
    }

    // Points at the shared server and is not owned. SetUp fills it in; the server outlives the
    // test.
    PgServer* m_server = nullptr;
    QString m_database;
    std::unique_ptr<PgConnection> m_conn;
};

// ---- placeholders ----

QByteArray bytesWithZeros() {
    // The length is given because the first byte is zero, and a constructor that looks for the end
    // of the string would find nothing. The eight bytes also hold 0xff, which is not valid UTF-8,
    // so a detour through text would damage them.
    return QByteArray("\0\x01\xff\0abc\0", 8);
}

TEST(PgPlaceholders, QuestionMarksOutsideQuotesBecomeNumberedParameters) {
    struct Case {
        const char* sql;
        const char* expected;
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
        // Starts at a value no case expects, so a count that was never written shows even where 0
        // is right.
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
    // An offset is subtracted to reach UTC: 10:00 at +01 is 09:00, and 10:00 at -05:30 is 15:30;
    // both are then given in local time. QDate has no year 0, so 44 BC is year -44. Infinity and
    // month 13 have no QDateTime and come back as the invalid one.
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
    // One parameter of each kind, in an order the checks below count on by index. The third is
    // 2^64 - 1, which would turn into -1 if it passed through a signed 64-bit number.
    const db::PgParamValues p({true, -42, qulonglong(18446744073709551615ULL), 0.1, 1e300,
                               QStringLiteral("æ"),
                               QDateTime(QDate(2024, 2, 29), QTime(7, 8, 9, 10)), QDate(2020, 1, 1),
                               QTime(1, 2, 3), QVariant(), bytesWithZeros()});
    ASSERT_EQ(p.count(), 11);
    // Reads by pointer and length, not up to a zero byte, since the last parameter holds zeros. It
    // must not be used for index 9, whose pointer is null.
    const auto text = [&](int i) { return QByteArray(p.values()[i], p.lengths()[i]); };
    EXPECT_EQ(text(0), "true");
    EXPECT_EQ(text(1), "-42");
    EXPECT_EQ(text(2), "18446744073709551615");
    EXPECT_EQ(text(3), "0.1");
    EXPECT_EQ(text(4), "1e+300");
    EXPECT_EQ(text(5), QStringLiteral("æ").toUtf8());
    // Milliseconds are written with three digits: 10 ms has to become .010, as .10 would be read
    // as 100 ms.
    EXPECT_EQ(text(6), "2024-02-29 07:08:09.010");
    EXPECT_EQ(text(7), "2020-01-01");
    // A time without a date is sent as a timestamp on 1899-12-30, the same day 0 that the round
    // trips of Time fields expect.
    EXPECT_EQ(text(8), "1899-12-30 01:02:03.000");
    // A null pointer is how libpq is told of SQL NULL; a pointer to an empty text would be an
    // empty string instead.
    EXPECT_EQ(p.values()[9], nullptr);
    EXPECT_EQ(p.formats()[10], 1);  // binary, zero bytes and all
    EXPECT_EQ(text(10), bytesWithZeros());
}

TEST_F(PgConnectionTest, QuestionMarksInQuotesReachTheServerUnchanged) {
    // Two of the three kinds of question mark are not parameters: the one in the string and those
    // in the quoted alias. With a single value given, counting any of them would make the call
    // fail.
    const db::Rows rows = m_conn->query(
        QStringLiteral("SELECT '?', \"x?\", ?::integer FROM (SELECT 7 AS \"x?\") s"), {5});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QVariantList{QStringLiteral("?"), qint64(7), qint64(5)}));
}

TEST_F(PgConnectionTest, WrongNumberOfParametersIsAnError) {
    // One placeholder with no value, then with two. Too many is refused just as too few is, and
    // neither may cost the connection.
    EXPECT_THROW(m_conn->query(QStringLiteral("SELECT ?::integer"), {}), db::Error);
    EXPECT_THROW(m_conn->query(QStringLiteral("SELECT ?::integer"), {1, 2}), db::Error);
    EXPECT_TRUE(m_conn->isAlive());
}

// ---- values ----

struct RoundTrip {
    // One value on its way to a column and back. The value passes toStorage before the insert and
    // fromStorage after the select; expected differs from it where storage normalises, as with
    // dates.
    const char* what;
    FieldType type;
    QVariant value;
    QVariant expected;  // after fromStorage
};

QByteArray largeBytes() {
    // 3145745 bytes. The fixed seed matters: the test calls this once for the value and once for
    // the expected result, and the two calls must give the same bytes.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char& b : bytes) b = static_cast<char>(generator.bounded(256));
    return bytes;
}

TEST_F(PgConnectionTest, EveryFieldTypeRoundTripsThroughStorage) {
    const QString memo = QString(QStringLiteral("Linje æøå ÆØÅ\n")).repeated(2000);
    const QDateTime withMs(QDate(2011, 12, 31), QTime(23, 59, 59, 999));
    // Dates come back as midnight of their day, so 2024-05-17 10:30 in a Date field loses its
    // time, and a bare time comes back on 1899-12-30. The numbers sit at the ends of their types:
    // 65535 for an unsigned 16-bit field does not fit a signed smallint. The value 0.1 + 0.2 needs
    // 17 significant digits to survive being written as text.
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
    // One column for each field type used above. The loop finds its column by type, so a new case
    // with another type needs a column here as well.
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
        // Takes the first column of the case's type. The result is used without a check for the
        // end, which holds as long as each type in the cases has a column.
        const auto field = std::find_if(std::begin(fields), std::end(fields),
                                        [&](const db::FieldDef& f) { return f.type == c.type; });
        const QString column = QString::fromUtf8(field->name);
        // Fills one column in a new row and leaves the others to their defaults. The row id
        // returned is what ties the reads below to this case and not to a row from an earlier one.
        const qint64 rid = m_conn->insert(QStringLiteral("Verdier"), {column},
                                          {dialect.toStorage(c.type, c.value)});
        const db::Rows rows =
            m_conn->query(QStringLiteral("SELECT ") + q(column) +
                              QStringLiteral(" FROM \"Verdier\" WHERE \"_rid\" = ?"),
                          {rid});
        ASSERT_EQ(rows.size(), 1) << c.what;
        const QVariant back = dialect.fromStorage(c.type, rows[0].value(0));
        // Being null is compared apart from the value, so that an empty text or picture that comes
        // back as null is reported as such.
        EXPECT_EQ(back.isNull(), c.expected.isNull()) << c.what;
        EXPECT_EQ(back, c.expected) << c.what << ": " << back.toString().left(80).toStdString();
        // The same value found again through a parameter.
        if (!c.expected.isNull() && c.type != FieldType::Memo) {
            // The stored value has to equal the same value sent as a parameter; a float or a
            // timestamp that lost digits on one of the two ways would not be found. The row id in
            // the condition keeps rows of other cases with an equal value from being counted.
            const auto ids =
                m_conn->queryIds(QStringLiteral("SELECT \"_rid\" FROM \"Verdier\" WHERE ") +
                                     q(column) + QStringLiteral(" = ? AND \"_rid\" = ?"),
                                 {dialect.toStorage(c.type, c.value), rid});
            EXPECT_EQ(ids.size(), 1u) << c.what;
        }
    }
}

TEST_F(PgConnectionTest, ResultsAreConvertedByTheirColumnType) {
    struct Case {
        const char* sql;
        QVariant param;
        QMetaType::Type typeId;
        QVariant expected;
    };
    const QDateTime when(QDate(2023, 6, 1), QTime(8, 9, 10, 11));
    // Each cast fixes the type of the result column, and the conversion follows that type and not
    // the parameter: smallint and bigint both give a 64-bit integer, and numeric gives a double. A
    // null has no type, whatever the column is.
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
        // The type is checked on its own because QVariant compares numbers across types: an int 5
        // equals a qint64 5, so the value check below would let a wrong integer type pass.
        EXPECT_EQ(rows[0].value(0).typeId(), c.typeId) << c.sql;
        EXPECT_EQ(rows[0].value(0), c.expected) << c.sql;
    }
    const db::Rows special =
        m_conn->query(QStringLiteral("SELECT 'NaN'::float8, '-Infinity'::float8"));
    // NaN is not equal to itself, so it cannot be checked with a plain comparison.
    EXPECT_TRUE(std::isnan(special[0][0].toDouble()));
    EXPECT_EQ(special[0][1].toDouble(), -std::numeric_limits<double>::infinity());
}

TEST_F(PgConnectionTest, TextSortsInNorwegianOrderWithNullsFirst) {
    createTable(QStringLiteral("Ord"), {{.name = "ORD", .type = FieldType::Text, .size = 10}});
    // Inserted out of order, with a null in the middle, so that reading the rows back unsorted
    // cannot give the expected list.
    for (const QVariant& v : {QVariant(QStringLiteral("b")), QVariant(QStringLiteral("B")),
                              QVariant(), QVariant(QStringLiteral("å")),
                              QVariant(QStringLiteral("a")), QVariant(QStringLiteral("A"))}) {
        m_conn->insert(QStringLiteral("Ord"), {QStringLiteral("ORD")}, {v});
    }
    // Collation and null order both come from the dialect. Sorting by bytes would put A and B
    // before a and b, and PostgreSQL puts nulls last in an ascending sort unless told otherwise.
    const db::Rows rows =
        m_conn->query(QStringLiteral("SELECT \"ORD\" FROM \"Ord\" ORDER BY \"ORD\"") +
                      m_conn->dialect().textCollation() + m_conn->dialect().nullsFirst());
    QStringList order;
    for (const QVariantList& row : rows)
        order << (row[0].isNull() ? QStringLiteral("NULL") : row[0].toString());
    EXPECT_EQ(order, (QStringList{QStringLiteral("NULL"), QStringLiteral("a"), QStringLiteral("A"),
                                  QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("å")}));
}

// ---- inserts and ids ----

TEST_F(PgConnectionTest, AutoIncrementFollowsTheHighestExplicitNumber) {
    createTable(QStringLiteral("Nummer"), {{.name = "NR", .type = FieldType::AutoInc},
                                           {.name = "NAVN", .type = FieldType::Text, .size = 10}});
    const QStringList columns{QStringLiteral("NR"), QStringLiteral("NAVN")};
    const QString autoInc = QStringLiteral("NR");
    struct Step {
        QVariant nr;
        int expected;
    };
    // Null takes the next number; an explicit number is kept and moves the
    // numbering on, never back.
    const Step steps[] = {{QVariant(), 1},   {QVariant(), 2}, {100, 100},
                          {QVariant(), 101}, {50, 50},        {QVariant(), 102}};
    qint64 lastRid = 0;
    for (const Step& s : steps) {
        // The last argument names the numbering column, which lets insert() tell a null that asks
        // for the next number from an ordinary null. After 100 the next null gives 101; the
        // explicit 50 is lower and changes nothing, so the null after it gives 102.
        const qint64 rid =
            m_conn->insert(QStringLiteral("Nummer"), columns, {s.nr, QStringLiteral("x")}, autoInc);
        // The hidden row id grows with each insert, also when the explicit number goes down from
        // 101 to 50.
        EXPECT_GT(rid, lastRid);
        lastRid = rid;
        const db::Rows rows = m_conn->query(
            QStringLiteral("SELECT \"NR\" FROM \"Nummer\" WHERE \"_rid\" = ?"), {rid});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0].toInt(), s.expected);
    }
}

TEST_F(PgConnectionTest, InsertWithoutColumnsUsesTheDefaults) {
    createTable(QStringLiteral("Tom"), {{.name = "NR", .type = FieldType::AutoInc}});
    // With no columns there is no column list to write, and the row has to be made from defaults
    // alone.
    const qint64 first = m_conn->insert(QStringLiteral("Tom"), {}, {});
    // Here the column is named but its value is null, which takes the next number, 2, and does not
    // store a null. Both rows start at revision 1.
    const qint64 second = m_conn->insert(QStringLiteral("Tom"), {QStringLiteral("NR")},
                                         {QVariant()}, QStringLiteral("NR"));
    EXPECT_LT(first, second);
    EXPECT_EQ(
        m_conn->query(QStringLiteral("SELECT \"NR\", \"_rev\" FROM \"Tom\" ORDER BY \"_rid\"")),
        (db::Rows{{qint64(1), qint64(1)}, {qint64(2), qint64(1)}}));
}

TEST_F(PgConnectionTest, QueryIdsReadsAHundredThousandRows) {
    createTable(QStringLiteral("Mange"), {{.name = "N", .type = FieldType::Int32}});
    // The rows are made on the server in one statement, so the test spends its time on reading
    // them, and the count returned has to cover a large insert too.
    EXPECT_EQ(m_conn->execute(QStringLiteral(
                  "INSERT INTO \"Mange\" (\"N\") SELECT g FROM generate_series(1, 100000) g")),
              100000);
    const std::vector<qint64> ids =
        m_conn->queryIds(QStringLiteral("SELECT \"_rid\" FROM \"Mange\" ORDER BY \"N\" DESC"));
    ASSERT_EQ(ids.size(), 100000u);
    // Read from the back, the ids must ascend: they were asked for by falling N, and row ids were
    // given out by rising N.
    EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend()));
    // Together with the sorted order and the count, a distance of 99999 between the first and last
    // of 100000 unique ids shows that none is missing or doubled.
    EXPECT_EQ(ids.front() - ids.back(), 99999);
    // The column need not be a row id: a 32-bit column is widened to qint64 as well.
    const std::vector<qint64> some = m_conn->queryIds(
        QStringLiteral("SELECT \"N\" FROM \"Mange\" WHERE \"N\" > ? ORDER BY \"N\""), {99997});
    EXPECT_EQ(some, (std::vector<qint64>{99998, 99999, 100000}));
    EXPECT_TRUE(
        m_conn->queryIds(QStringLiteral("SELECT \"N\" FROM \"Mange\" WHERE false")).empty());
}

TEST_F(PgConnectionTest, ExecuteCountsTheRowsChanged) {
    createTable(QStringLiteral("Teller"), {{.name = "N", .type = FieldType::Int32}});
    m_conn->execute(QStringLiteral("INSERT INTO \"Teller\" (\"N\") VALUES (1), (2), (3)"));
    // Rows 2 and 3 match, so 2 is returned. The count is of rows matched by the condition, and a
    // DELETE that finds nothing gives 0 and no error.
    EXPECT_EQ(m_conn->execute(
                  QStringLiteral("UPDATE \"Teller\" SET \"N\" = \"N\" + 1 WHERE \"N\" >= ?"), {2}),
              2);
    EXPECT_EQ(m_conn->execute(QStringLiteral("DELETE FROM \"Teller\" WHERE \"N\" = ?"), {99}), 0);
}

// ---- catalogue ----

TEST_F(PgConnectionTest, TableAndColumnNamesKeepTheirLetterCase) {
    createTable(QStringLiteral("KunKalender"), {{.name = "PROSJEKTNR", .type = FieldType::Int32},
                                                {.name = "Dato", .type = FieldType::Date}});
    createTable(QStringLiteral("ansatt"),
                {{.name = "INITIALER", .type = FieldType::Text, .size = 4}});
    // The order is part of the check: a capital K sorts before a small a by bytes, so KunKalender
    // comes first. Column names come in the order of the table, the hidden ones ahead.
    EXPECT_EQ(m_conn->tableNames(),
              (QStringList{QStringLiteral("KunKalender"), QStringLiteral("ansatt")}));
    EXPECT_EQ(m_conn->columnNames(QStringLiteral("KunKalender")),
              (QStringList{QStringLiteral("_rid"), QStringLiteral("_rev"),
                           QStringLiteral("PROSJEKTNR"), QStringLiteral("Dato")}));
    // Stored names are exact; matching without letter case is the caller's.
    EXPECT_TRUE(m_conn->columnNames(QStringLiteral("kunkalender")).isEmpty());
    // An unknown table gives an empty list and does not throw, so a caller cannot take an empty
    // list as a sign of an error.
    EXPECT_TRUE(m_conn->columnNames(QStringLiteral("Finnes ikke")).isEmpty());
}

TEST_F(PgConnectionTest, HostileIdentifiersAreQuotedEverywhere) {
    // Names with a quote, a statement end, a comment start and a question mark. Spliced in
    // unquoted, the first would end one statement and begin another; quoted, it is just a name.
    // The question mark inside the column name must not be counted as a parameter either.
    const QString table = QStringLiteral("Rar \"tabell\"; DROP TABLE x; --");
    const QString column = QStringLiteral("kol\"onne ?");
    const QString number = QStringLiteral("N\"r");
    createTable(table, {{.name = "kol\"onne ?", .type = FieldType::Text, .size = 20},
                        {.name = "N\"r", .type = FieldType::AutoInc}});
    m_conn->insert(table, {column, number}, {QStringLiteral("første"), 5}, number);
    // The numbering column has a quote in its name too, and still has to be found: 5 was given
    // explicitly, so the null here becomes 6.
    const qint64 rid =
        m_conn->insert(table, {column, number}, {QStringLiteral("andre"), QVariant()}, number);
    const db::Rows rows = m_conn->query(
        QStringLiteral("SELECT ") + q(column) + QStringLiteral(", ") + q(number) +
            QStringLiteral(" FROM ") + q(table) + QStringLiteral(" WHERE \"_rid\" = ?"),
        {rid});
    EXPECT_EQ(rows, (db::Rows{{QStringLiteral("andre"), qint64(6)}}));
    EXPECT_TRUE(m_conn->tableNames().contains(table));
    EXPECT_TRUE(m_conn->columnNames(table).contains(column));
    // The lock takes the raw name, not the quoted one. The handle is a temporary and lets go at
    // the end of the statement.
    EXPECT_NE(m_conn->tryLock(table, true), nullptr);
}

// ---- transactions ----

TEST_F(PgConnectionTest, RollbackUndoesAndCommitKeeps) {
    createTable(QStringLiteral("Trans"), {{.name = "N", .type = FieldType::Int32}});
    // Counts on the same connection, so it sees rows the open transaction has written as well; the
    // calls below are placed after the transaction has ended.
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
    // A statement that is right in itself still fails here, because PostgreSQL refuses work in a
    // failed block. That is no reason to give up the connection, which must stay alive.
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
    // Turns a call into a text that can be compared: the error's words, with "unik: " in front for
    // a unique violation. That handler stands before the general one so that the kind is kept and
    // can be checked along with the words.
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
    // 1 is in the table already, so the unique index refuses it. Insert 2 worked, but shares the
    // block and is lost with it.
    const std::string first = failure([&] { insert(1); });
    EXPECT_EQ(first.rfind("unik: ", 0), 0u) << first;
    EXPECT_EQ(failure([&] { m_conn->query(QStringLiteral("SELECT 1")); }), first);
    EXPECT_EQ(failure([&] { m_conn->query(QStringLiteral("SELECT 1/0")); }), first);
    // The server answers COMMIT in a failed block by rolling back without an error. The commit has
    // to throw, or the caller would take the rows as saved.
    EXPECT_EQ(failure([&] { m_conn->commit(); }), first);
    // Though commit threw, the block is over, so no rollback is owed. The count of 1 below shows
    // that row 2 was not kept.
    EXPECT_FALSE(m_conn->inTransaction());
    EXPECT_EQ(m_conn->query(QStringLiteral("SELECT count(*) FROM \"Forst\""))[0][0].toInt(), 1);

    m_conn->begin();
    m_conn->execute(QStringLiteral("SAVEPOINT s"));
    // The savepoint stands before the failure, so rolling back to it mends the block without
    // ending it. The insert of 3 then works, and what was remembered of the first failure must be
    // forgotten.
    EXPECT_EQ(failure([&] { insert(1); }), first);
    m_conn->execute(QStringLiteral("ROLLBACK TO SAVEPOINT s"));
    insert(3);
    const std::string next = failure([&] { m_conn->query(QStringLiteral("SELECT 1/0")); });
    EXPECT_NE(next.find("division by zero"), std::string::npos) << next;
    // The failure remembered is now the division by zero and not the earlier unique violation.
    EXPECT_EQ(failure([&] { m_conn->query(QStringLiteral("SELECT 1")); }), next);
    m_conn->rollback();
    // Outside a block nothing is remembered.
    EXPECT_EQ(failure([&] { insert(1); }), first);
    // Would report the violation above if failures were remembered outside a block too, where each
    // statement stands alone.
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

// ---- prepared statements ----

// The statements this connection keeps prepared with the given text, in the
// server's form ("$1" for "?"); all of them when the text is empty.
int preparedCount(db::Connection& conn, const QString& text = QString()) {
    // The view shows the prepared statements of the asking session, so the count has to run on the
    // connection being checked. It goes through query() itself, and the counting statement may
    // therefore be among those counted when no text is given. A result without rows gives 0.
    const db::Rows rows =
        text.isEmpty()
            ? conn.query(QStringLiteral("SELECT count(*) FROM pg_prepared_statements"))
            : conn.query(
                  QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE statement = ?"),
                  {db::PgPlaceholders(text)});
    return rows.value(0).value(0).toInt();
}

TEST_F(PgConnectionTest, StatementRunManyTimesIsPreparedOnce) {
    createTable(QStringLiteral("Gjentatt"), {{.name = "N", .type = FieldType::Int32}});
    const QString select =
        QStringLiteral("SELECT \"N\", \"_rid\" FROM \"Gjentatt\" WHERE \"N\" = ?");
    // A thousand inserts and a thousand selects with changing values but unchanged texts. The
    // values travel as parameters, so the text, which decides whether a statement is kept already,
    // stays the same.
    for (int i = 0; i < 1000; ++i) {
        const qint64 rid = m_conn->insert(QStringLiteral("Gjentatt"), {QStringLiteral("N")}, {i});
        ASSERT_EQ(m_conn->query(select, {i}), (db::Rows{{qint64(i), rid}})) << i;
    }
    EXPECT_EQ(preparedCount(*m_conn, select), 1);
    // This text has to equal what insert() writes, character for character. If insert() changes
    // its SQL, the count here falls to 0 though the keeping still works.
    EXPECT_EQ(preparedCount(
                  *m_conn,
                  QStringLiteral("INSERT INTO \"Gjentatt\" (\"N\") VALUES (?) RETURNING \"_rid\"")),
              1);
    // Kept by the session that prepared it, not by the server at large.
    const auto other = db::PgConnect(params());
    EXPECT_EQ(preparedCount(*other, select), 0);
}

// Parameter types are left to the server except for bytes: the same text
// with bytes and without must each get the types it needs.
TEST_F(PgConnectionTest, KeptStatementFollowsTheParameterTypesGiven) {
    const QString sql = QStringLiteral("SELECT pg_typeof(x)::text FROM (SELECT ? AS x) s");
    struct Case {
        QVariant param;
        const char* type;
    };
    // The order switches between bytes and other values on purpose. Left open, the type of the
    // parameter is settled by the server as text; if the statement prepared so were used again for
    // bytes, the second case would give text instead of bytea. Going back to text afterwards
    // checks the other direction.
    const Case cases[] = {{QVariant(), "text"},
                          {bytesWithZeros(), "bytea"},
                          {QStringLiteral("æ"), "text"},
                          {bytesWithZeros(), "bytea"},
                          {QVariant(), "text"}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_conn->query(sql, {c.param}), (db::Rows{{QString::fromUtf8(c.type)}})) << c.type;
    }
    // octet_length exists for text and for bytes. Sent as bytes the value has its full length of
    // 8, zeros included.
    EXPECT_EQ(m_conn->query(QStringLiteral("SELECT octet_length(?)"), {bytesWithZeros()}),
              (db::Rows{{qint64(bytesWithZeros().size())}}));
}

TEST_F(PgConnectionTest, StatementFirstPreparedInAnEndedTransactionStillWorks) {
    createTable(QStringLiteral("Omgang"), {{.name = "N", .type = FieldType::Int32}});
    m_conn->insert(QStringLiteral("Omgang"), {QStringLiteral("N")}, {7});
    // The ways a block can end around the first use of a statement. In FailFirstThenRollback the
    // statement meets a block that has failed already, so it cannot be prepared there and must not
    // be recorded as if it had been.
    enum class End { Rollback, FailThenRollback, FailFirstThenRollback, Commit };
    struct Case {
        const char* what;
        End end;
    };
    const Case cases[] = {
        {"rolled back", End::Rollback},
        {"failed after it, then rolled back", End::FailThenRollback},
        {"failed before it, then rolled back", End::FailFirstThenRollback},
        {"committed", End::Commit},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A text of its own for each case, so that each is new to the cache.
        const QString sql =
            QStringLiteral("SELECT \"N\" + ?::integer + %1 FROM \"Omgang\"").arg(++n);
        // The row holds 7, the parameter is 1 and n is part of the text: 9 in the first case and
        // 12 in the last.
        const db::Rows expected{{qint64(7 + 1 + n)}};
        m_conn->begin();
        if (c.end == End::FailFirstThenRollback) {
            EXPECT_THROW(m_conn->query(QStringLiteral("SELECT 1/0")), db::Error) << c.what;
            EXPECT_THROW(m_conn->query(sql, {1}), db::Error) << c.what;
        } else {
            EXPECT_EQ(m_conn->query(sql, {1}), expected) << c.what;
        }
        if (c.end == End::FailThenRollback) {
            EXPECT_THROW(m_conn->query(QStringLiteral("SELECT 1/0")), db::Error) << c.what;
        }
        if (c.end == End::Commit) {
            m_conn->commit();
        } else {
            m_conn->rollback();
        }
        // First outside a block, then inside a new one, where a statement the client wrongly
        // believed prepared would also spoil the block.
        EXPECT_EQ(m_conn->query(sql, {1}), expected) << c.what;
        m_conn->begin();
        EXPECT_EQ(m_conn->query(sql, {1}), expected) << c.what;
        m_conn->commit();
        // Exactly one: 0 would mean the statement is not kept, and 2 that it was prepared again
        // under another name while the first one stayed.
        EXPECT_EQ(preparedCount(*m_conn, sql), 1) << c.what;
    }
}

// A kept statement's plan gives the columns it was prepared with; after the
// table changes, here or on another connection, it is prepared again.
TEST_F(PgConnectionTest, KeptSelectFollowsAChangedTable) {
    enum class Where { Here, HereInTransaction, Elsewhere };
    struct Case {
        const char* what;
        const char* change;  // %1: the table
        Where where;
        db::Rows expected;
    };
    // The table starts as one row (1, 3). Adding a column with default 5 gives (1, 3, 5), changing
    // the type turns 3 into the text "3", and dropping the column leaves (1). In the last case the
    // table is another one under the same name, so even its identity on the server has changed.
    const Case cases[] = {
        {"column added here",
         "ALTER TABLE %1 ADD COLUMN \"Ny\" integer DEFAULT 5",
         Where::Here,
         {{qint64(1), qint64(3), qint64(5)}}},
        {"column added here inside a transaction",
         "ALTER TABLE %1 ADD COLUMN \"Ny\" integer DEFAULT 5",
         Where::HereInTransaction,
         {{qint64(1), qint64(3), qint64(5)}}},
        {"column added elsewhere",
         "ALTER TABLE %1 ADD COLUMN \"Ny\" integer DEFAULT 5",
         Where::Elsewhere,
         {{qint64(1), qint64(3), qint64(5)}}},
        {"column type changed elsewhere",
         "ALTER TABLE %1 ALTER COLUMN \"N\" TYPE text",
         Where::Elsewhere,
         {{qint64(1), QStringLiteral("3")}}},
        {"column dropped elsewhere",
         "ALTER TABLE %1 DROP COLUMN \"N\"",
         Where::Elsewhere,
         {{qint64(1)}}},
        {"table made anew elsewhere",
         "DROP TABLE %1; CREATE TABLE %1 (\"_rid\" bigint, \"B\" text); "
         "INSERT INTO %1 VALUES (1, 'b')",
         Where::Elsewhere,
         {{qint64(1), QStringLiteral("b")}}},
    };
    const auto other = db::PgConnect(params());
    int n = 0;
    for (const Case& c : cases) {
        const QString table = q(QStringLiteral("Endret%1").arg(++n));
        m_conn->execute(
            QStringLiteral("CREATE TABLE %1 (\"_rid\" bigint, \"N\" integer)").arg(table));
        m_conn->execute(QStringLiteral("INSERT INTO %1 VALUES (1, 3)").arg(table));
        const QString select = QStringLiteral("SELECT * FROM %1 WHERE \"_rid\" = ?").arg(table);
        // This first run makes the connection keep the statement with the old columns; without it
        // the select after the change would be new and prove nothing.
        ASSERT_EQ(m_conn->query(select, {1}), (db::Rows{{qint64(1), qint64(3)}})) << c.what;
        // Replaces each %1 in the text, so a change of several commands names the same table
        // throughout.
        const QString change = QString::fromUtf8(c.change).arg(table);
        if (c.where == Where::Elsewhere) {
            // Sent one command at a time. Splitting at semicolons is enough because none of the
            // change texts has one inside quotes.
            for (const QString& part : change.split(u';', Qt::SkipEmptyParts)) other->execute(part);
        }
        // Begin comes before the change and commit after the first select, so that select runs
        // inside the block that altered the table. An error on the stale statement would spoil
        // that block, so the change has to be noticed beforehand.
        if (c.where == Where::HereInTransaction) m_conn->begin();
        if (c.where != Where::Elsewhere) m_conn->execute(change);
        EXPECT_EQ(m_conn->query(select, {1}), c.expected) << c.what;
        if (c.where == Where::HereInTransaction) m_conn->commit();
        // Run once more, now outside any block, to check the statement as it was prepared the
        // second time.
        EXPECT_EQ(m_conn->query(select, {1}), c.expected) << c.what;
    }
}

// Changed by another connection while this one is inside a transaction
// block: the failure spoils the block, but not the next use after it.
TEST_F(PgConnectionTest, KeptSelectOfATableChangedElsewhereWorksAfterTheRollback) {
    m_conn->execute(QStringLiteral("CREATE TABLE \"Endret\" (\"N\" integer)"));
    m_conn->execute(QStringLiteral("INSERT INTO \"Endret\" VALUES (3)"));
    const QString select = QStringLiteral("SELECT * FROM \"Endret\" WHERE \"N\" = ?");
    ASSERT_EQ(m_conn->query(select, {3}), (db::Rows{{qint64(3)}}));
    // A connection that lives for this one statement; the change is committed by itself. The
    // select above ran outside a block and holds no lock on the table, so the ALTER does not have
    // to wait for it.
    db::PgConnect(params())->execute(
        QStringLiteral("ALTER TABLE \"Endret\" ADD COLUMN \"Ny\" integer DEFAULT 5"));
    m_conn->begin();
    // Two outcomes pass: the right rows, or an ordinary error. PostgreSQL refuses a prepared
    // statement whose result columns have changed, and inside a block that refusal cannot be
    // mended by a retry. Losing the connection over it is a failure.
    try {
        EXPECT_EQ(m_conn->query(select, {3}), (db::Rows{{qint64(3), qint64(5)}}));
    } catch (const db::ConnectionError& e) {
        ADD_FAILURE() << "the connection was dropped: " << e.text().toStdString();
    } catch (const db::Error&) {
    }
    m_conn->rollback();
    // After the rollback the statement is prepared again with the new column, and the count below
    // shows that the stale one is not left beside it.
    EXPECT_EQ(m_conn->query(select, {3}), (db::Rows{{qint64(3), qint64(5)}}));
    EXPECT_EQ(preparedCount(*m_conn, select), 1);
}

TEST_F(PgConnectionTest, CallersOwnDeallocateLeavesTheKeptStatementsWorking) {
    const QString sql = QStringLiteral("SELECT ?::integer * 2");
    // Both commands throw away the session's prepared statements on the server without the
    // client's cache being told. The same query before and after each must give 21 * 2 = 42.
    for (const char* drop : {"DEALLOCATE ALL", "DISCARD ALL"}) {
        EXPECT_EQ(m_conn->query(sql, {21}), (db::Rows{{qint64(42)}})) << drop;
        m_conn->execute(QString::fromUtf8(drop));
        EXPECT_EQ(m_conn->query(sql, {21}), (db::Rows{{qint64(42)}})) << drop;
    }
    // Inside a transaction block, where a missing statement would spoil it.
    m_conn->begin();
    EXPECT_EQ(m_conn->query(sql, {4}), (db::Rows{{qint64(8)}}));
    // Only DEALLOCATE is tried here, since PostgreSQL does not allow DISCARD ALL inside a
    // transaction block. A use of the missing statement would fail the block, so preparing again
    // after such an error would come too late.
    m_conn->execute(QStringLiteral("DEALLOCATE ALL"));
    EXPECT_EQ(m_conn->query(sql, {4}), (db::Rows{{qint64(8)}}));
    m_conn->commit();
}

// The number of statements the connection keeps prepared.
constexpr int kStatementCacheSize = 256;

TEST_F(PgConnectionTest, KeptStatementsAreBoundedAndTheOldestUnusedGoFirst) {
    // The number is part of the text, so each k gives a statement of its own. Run with k as the
    // parameter it returns 2k.
    const auto statement = [](int k) { return QStringLiteral("SELECT ?::integer + %1").arg(k); };
    const QString often = QStringLiteral("SELECT ?::integer - 1");
    // Asks for the server-side name of a statement. A statement dropped and prepared again would
    // have to get past this name check, which a count of 1 could not tell from one kept all along.
    const QString nameOf =
        QStringLiteral("SELECT name FROM pg_prepared_statements WHERE statement = ?");
    ASSERT_EQ(m_conn->query(often, {1}), (db::Rows{{qint64(0)}}));
    const db::Rows oftenName = m_conn->query(nameOf, {db::PgPlaceholders(often)});
    ASSERT_EQ(oftenName.size(), 1);
    // 2 * 256 + 20 = 532 statements, enough to fill the cache twice over and push the first ones
    // out.
    const int distinct = 2 * kStatementCacheSize + 20;
    for (int k = 0; k < distinct; ++k) {
        ASSERT_EQ(m_conn->query(statement(k), {k}), (db::Rows{{qint64(2 * k)}})) << k;
        // Used all along, so never the oldest.
        if (k % 16 == 0) {
            ASSERT_EQ(m_conn->query(often, {k}), (db::Rows{{qint64(k - 1)}})) << k;
        }
    }
    // An upper bound and not an exact number, since the counting statements take places too and
    // may push others out.
    EXPECT_LE(preparedCount(*m_conn), kStatementCacheSize);
    EXPECT_EQ(preparedCount(*m_conn, statement(0)), 0);
    EXPECT_EQ(preparedCount(*m_conn, statement(distinct - 1)), 1);
    EXPECT_EQ(m_conn->query(nameOf, {db::PgPlaceholders(often)}), oftenName);
    // Dropped ones are prepared again when they come back.
    for (int k = 0; k < distinct; k += 7) {
        ASSERT_EQ(m_conn->query(statement(k), {1}), (db::Rows{{qint64(1 + k)}})) << k;
    }
    EXPECT_LE(preparedCount(*m_conn), kStatementCacheSize);
    EXPECT_EQ(preparedCount(*m_conn, statement(0)), 1);
}

// ---- locks ----

TEST_F(PgConnectionTest, AdvisoryLocksBetweenTwoConnections) {
    // Two sessions are needed: PostgreSQL grants a session an advisory lock it holds already, so
    // one connection would never refuse itself.
    const auto other = db::PgConnect(params());
    struct Case {
        bool firstExclusive;
        bool secondExclusive;
        bool granted;
    };
    // The usual table of shared and exclusive: two locks go together only if both are shared.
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
        // Another table name must be free whatever is held on the first, so the lock belongs to
        // the name and not to the database as a whole.
        EXPECT_NE(other->tryLock(QStringLiteral("Kunde"), true), nullptr) << what;
        // Both handles let go before the name is tried once more. The last attempt asks for an
        // exclusive lock, which even a leftover shared one on the first connection would refuse.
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
    // The connection goes while its lock handle still lives, so the handle must not rely on the
    // connection when it is released later.
    m_conn.reset();
    // The server ends the session a moment after the client has gone.
    std::unique_ptr<db::Connection::Lock> taken;
    // Polls every 20 ms and stops at the first success. The guard of 30 s bounds the wait, and a
    // server that never frees the lock makes the check below fail instead of hanging the test.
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
    // Spoils the block while the lock is held. The server then refuses an unlock statement, so
    // releasing the handle cannot free the lock by itself.
    EXPECT_THROW(m_conn->query(QStringLiteral("SELECT 1/0")), db::Error);
    lock.reset();
    // The rollback makes the session usable again, and the release asked for in between has to be
    // caught up with here. Otherwise the lock would stay as long as the connection and block the
    // other one.
    m_conn->rollback();
    EXPECT_NE(other->tryLock(QStringLiteral("Ansatt"), true), nullptr);
}

// ---- time-outs and lost servers ----

TEST_F(PgConnectionTest, LongStatementTimesOutAndTheConnectionStaysUsable) {
    m_conn->setTimeout(500);
    const auto start = Clock::now();
    try {
        // Sixty seconds is longer than the guard of 30, so a sleep that ran to its end could not
        // pass the check on the time below.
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
    // The other connection changes the row and does not commit, which keeps the row locked against
    // the update below.
    other->begin();
    other->execute(QStringLiteral("UPDATE \"Rad\" SET \"N\" = 2"));
    m_conn->setTimeout(500);
    // Waiting for a lock counts against the time-out like any work. The statement fails after
    // about 500 ms, and once the other side has rolled back the same update changes its one row.
    EXPECT_THROW(m_conn->execute(QStringLiteral("UPDATE \"Rad\" SET \"N\" = 3")), db::Error);
    other->rollback();
    EXPECT_EQ(m_conn->execute(QStringLiteral("UPDATE \"Rad\" SET \"N\" = 3")), 1);
}

TEST_F(PgConnectionTest, TimeOutSetInsideARolledBackTransactionStillHolds) {
    m_conn->begin();
    m_conn->setTimeout(500);
    m_conn->rollback();  // undoes the server's setting, not the connection's
    // PostgreSQL takes back a SET made in a block that is rolled back. The connection has to
    // restore its own value, or this would sleep under the older limit of 10 s; the ordinary error
    // is followed by a check that the session is still alive.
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
        // A connection of its own in each round, since the round ends with it given up and m_conn
        // is still needed for the fixture.
        const auto conn = db::PgConnect(params());
        conn->setTimeout(500);
        // Running the text once beforehand makes the later call use the kept statement; otherwise
        // the call stops while the statement is being prepared.
        if (kept) {
            ASSERT_EQ(conn->query(QStringLiteral("SELECT 1"))[0][0].toInt(), 1);
        }
        const int pid = conn->backendPid();
        ASSERT_GT(pid, 0);
        // SIGSTOP freezes the one server process behind this connection; its socket stays open, so
        // the client sees silence and not a closed connection. The signal works because the server
        // runs on this machine.
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        // Wakes the process again however the round ends. It is declared after the connection and
        // so runs before the connection is closed; a process left frozen would hold its session
        // and get in the way of dropping the database.
        struct Resume {
            int pid;
            ~Resume() { ::kill(pid, SIGCONT); }
        } resume{pid};
        // The bound below is the 500 ms of the time-out, the grace for the cancel and one second
        // for a slow machine.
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
        // Given up means given up: the connection reports itself dead and refuses the next call,
        // even though the process behind it is about to wake.
        EXPECT_FALSE(conn->isAlive());
        EXPECT_THROW(conn->query(QStringLiteral("SELECT 1")), db::ConnectionError);
    }
    EXPECT_TRUE(db::PgConnect(params())->isAlive());
}

TEST_F(PgConnectionTest, ServerStoppedMidSessionGivesConnectionErrors) {
    createTable(QStringLiteral("Borte"), {{.name = "N", .type = FieldType::Int32}});
    // Held while the server goes down, so that releasing a handle on a lost connection is tested
    // further below.
    auto lock = m_conn->tryLock(QStringLiteral("Borte"), false);
    ASSERT_NE(lock, nullptr);
    m_server->stop();
    // The first call finds the loss and the rest meet a connection known to be lost; both must
    // give the same kind of error. Rollback is among them: it does nothing outside a block on a
    // live connection, but has to report a lost one.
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
    // Calls that just set or read state must not throw on a lost connection. The process id is
    // then 0, a value no server process has.
    EXPECT_NO_THROW(m_conn->setTimeout(1000));
    EXPECT_EQ(m_conn->backendPid(), 0);
    lock.reset();
    // A new connection fails as well while the server is down; the time-out of 2000 ms keeps that
    // short.
    EXPECT_THROW(db::PgConnect(params(2000)), db::Error);

    // Later tests and the dropping of this test's database need the server back. The table is
    // still there and empty, as the insert above never reached it.
    m_server->restart();
    const auto again = db::PgConnect(params());
    EXPECT_EQ(again->query(QStringLiteral("SELECT count(*) FROM \"Borte\""))[0][0].toInt(), 0);
    // The old connection does not come back by itself with the server; a caller has to open a new
    // one.
    EXPECT_THROW(m_conn->query(QStringLiteral("SELECT 1")), db::ConnectionError);
}

// ---- connecting ----

TEST_F(PgConnectionTest, WrongPasswordIsRefusedWithTheReasonButNotThePassword) {
    db::PgParams p = params();
    p.password = QStringLiteral("Feil-Passord-4711");
    // Logging in, checking the server and listing databases each report errors on their own, so
    // the rule about passwords is checked for the three of them.
    const std::function<void()> calls[] = {
        [&] { db::PgConnect(p); },
        [&] { db::PgCheckServer(p); },
        [&] { db::PgListDatabases(p); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "connected with a wrong password";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.text().contains(QLatin1String("password authentication failed")))
                << e.text().toStdString();
            EXPECT_FALSE(e.text().contains(p.password));
            EXPECT_FALSE(e.text().contains(m_server->password()));
        }
    }
}

// By address, and by a name, which the client looks up itself and still
// gives libpq for the password file's lines.
TEST_F(PgConnectionTest, PasswordFromThePasswordFile) {
    for (const QString& host : {m_server->host(), QStringLiteral("localhost")}) {
        SCOPED_TRACE(host.toStdString());
        const QString file = m_env.root() + QStringLiteral("/pgpass");
        // The fields are host, port, database, user and password, and libpq picks the first line
        // that fits. Were the looked-up address handed to libpq in place of the name, the
        // localhost line would not match.
        testsupport::WriteFileBytes(file, QStringLiteral("%1:%2:*:%3:%4\n")
                                              .arg(host)
                                              .arg(m_server->port())
                                              .arg(m_server->user(), m_server->password())
                                              .toUtf8());
        // Group or world access would make libpq skip the file on Unix, and the login would then
        // fail for want of a password.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        m_env.setVariable("PGPASSFILE", file);
        db::PgParams p = params();
        p.host = host;
        // Cleared so that the file is the one source of the password.
        p.password.clear();
        EXPECT_TRUE(db::PgConnect(p)->isAlive());
    }
}

// The resolver in a child of its own: a mount namespace where
// /etc/resolv.conf names a loopback socket that takes questions and never
// answers. The exit code tells what went wrong (0: the lookup gave up in
// time and said so).
int SilentNameServerOutcome(db::PgParams p) {
    if (::unshare(CLONE_NEWNS) != 0) return 10;
    // Nothing of this may reach the machine's own mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 11;
    // The socket takes the queries and is never read. Silence is the hard case for a resolver; a
    // closed port would be reported back and end the lookup early.
    const int dns = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(0x7f000002);  // 127.0.0.2
    if (dns < 0 || ::bind(dns, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 12;
    const QString config =
        QDir::tempPath() + QStringLiteral("/varorer-resolv-%1.conf").arg(::getpid());
    testsupport::WriteFileBytes(config, "nameserver 127.0.0.2\noptions timeout:5 attempts:1\n");
    // Covers the resolver's configuration inside this namespace alone, which is why the root was
    // made private first. Otherwise the mount could spread to the namespace it came from.
    if (::mount(QFile::encodeName(config).constData(), "/etc/resolv.conf", nullptr, MS_BIND,
                nullptr) != 0)
        return 13;
    QFile::remove(config);
    // Names under .test are reserved and have no public entry, so the lookup depends on the silent
    // name server.
    p.host = QStringLiteral("treg-navneserver.test");
    const auto start = Clock::now();
    try {
        db::PgConnect(p);
        return 14;
    } catch (const db::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        // The message must name the host and say that it could not be looked up, so that the user
        // does not take it for a server that is down.
        if (!e.text().contains(QLatin1String("treg-navneserver.test")) ||
            !e.text().contains(QStringLiteral("slått opp")))
            return 15;
    }
    // For params(500) the limit is 1500 ms, while the resolver would wait 5 s on its own. Code 16
    // therefore means the time-out did not reach the lookup.
    return Clock::now() - start < std::chrono::milliseconds(p.timeoutMs + 1000) ? 0 : 16;
}

TEST_F(PgConnectionTest, TheLookupOfTheServersNameIsBoundedByTheTimeOut) {
    GTEST_FLAG_SET(death_test_style, "fast");
    // The fork keeps the mounts and the name server socket out of the test program. The child
    // leaves through _Exit, so the fixture is torn down once, by the parent.
    EXPECT_EXIT(std::_Exit(SilentNameServerOutcome(params(500))), ::testing::ExitedWithCode(0), "");
}

// Written in the signal handler and read by the waiting thread, hence atomic. It tells a call
// ended by the signal from one that failed for another reason.
std::atomic<bool> g_stopHandled{false};

// Runs as a signal handler, so it may do no more than is allowed there: no allocation and no
// locks, in db::PgStopWaiting() as well. The flag is set last, so a true value means the stop has
// been passed on.
void OnStopSignal(int) {
    db::PgStopWaiting();
    g_stopHandled = true;
}

// A termination signal during a call to a server that stopped answering:
// the call gives up half its time-out after the signal, and nothing waits
// after that. In a child, since the stop cannot be undone.
int StopSignalOutcome(const db::PgParams& p) {
    // Cleared, so that sa_flags holds no SA_RESTART and a wait can be interrupted by the signal.
    // The codes 20 to 28 each mark one check, apart from the 10 to 16 of the name server child.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGTERM, &action, nullptr) != 0) return 20;
    // Opened before the signal is sent, because connecting is refused once the stop has been asked
    // for.
    const auto conn = db::PgConnect(p);
    const int pid = conn->backendPid();
    if (pid <= 0 || ::kill(pid, SIGSTOP) != 0) return 21;
    // The function returns before the caller runs _Exit, so this destructor still wakes the server
    // process. Ending the child from in here would leave it frozen.
    struct Resume {
        int pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid};
    // From another thread, as a signal to the process comes.
    std::thread([] {
        // Gives the query below time to start waiting. The signal must arrive during the call; the
        // thread is detached since nothing needs its end.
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
    // Without this an early failure unrelated to the signal could pass as a wait cut short.
    if (!g_stopHandled) return 24;
    // With 4000 ms the signal comes at about 300 ms and half the time-out is 2000 ms, so the call
    // should end near 2300 ms. Reaching 4000 means the stop made no difference.
    if (Clock::now() - start >= std::chrono::milliseconds(p.timeoutMs)) return 25;
    // A new connection to a server that answers does not wait either.
    const auto again = Clock::now();
    try {
        // The server accepts new connections, as just one of its processes is frozen. The refusal
        // therefore comes from the stop and has to say so, within a second.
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
    // Run in a child because the stop holds for the rest of the process: in the test program
    // itself, later tests could not connect any more.
    EXPECT_EXIT(std::_Exit(StopSignalOutcome(params(4000))), ::testing::ExitedWithCode(0), "");
}

TEST_F(PgConnectionTest, MissingDatabaseOrServerIsAnError) {
    db::PgParams p = params();
    p.database = QStringLiteral("finnes_ikke_her");
    try {
        db::PgConnect(p);
        ADD_FAILURE() << "connected to a missing database";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QLatin1String("finnes_ikke_her"))) << e.text().toStdString();
    }
    // Nothing listens on a port that was just free.
    db::PgParams nobody = params(2000);
    // A bound socket that never listens is the way to learn a free port number. Once it is closed,
    // a connect to that port on the loopback address is refused at once.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    nobody.port = ntohs(address.sin_port);
    ::close(fd);
    const auto start = Clock::now();
    EXPECT_THROW(db::PgCheckServer(nobody), db::Error);
    EXPECT_LT(Clock::now() - start, kHangGuard);
    // The same check against the real server passes, so the error above is due to the port and not
    // to the check.
    EXPECT_NO_THROW(db::PgCheckServer(params()));
}

TEST_F(PgConnectionTest, CreatedDatabasesAreListedWithByteOrder) {
    const QString name = uniqueName("Sorvalen");
    db::PgCreateDatabase(params(), name);
    // Removes the second database also when a call below throws; TearDown drops m_database alone.
    struct Drop {
        PgServer* server;
        QString name;
        ~Drop() { server->dropDatabase(name); }
    } drop{m_server, name};
    const QStringList names = db::PgListDatabases(params());
    EXPECT_TRUE(names.contains(name));  // in its letter case
    EXPECT_TRUE(names.contains(m_database));
    // The server's two templates are in its catalogue but are not databases a user could choose,
    // so the list leaves them out.
    EXPECT_FALSE(names.contains(QStringLiteral("template0")));
    EXPECT_FALSE(names.contains(QStringLiteral("template1")));
    // Asked of the catalogue from another database: the locale and encoding are fixed when a
    // database is created, and C makes comparisons go by bytes.
    EXPECT_EQ(
        m_conn->query(QStringLiteral("SELECT datcollate, datctype, pg_encoding_to_char(encoding) "
                                     "FROM pg_database WHERE datname = ?"),
                      {name}),
        (db::Rows{{QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("UTF8")}}));
    db::PgParams p = params();
    p.database = name;
    EXPECT_TRUE(db::PgConnect(p)->isAlive());
    // Creating is not a silent success when the database exists, and a name of blanks alone is
    // refused.
    EXPECT_THROW(db::PgCreateDatabase(params(), name), db::Error);
    EXPECT_THROW(db::PgCreateDatabase(params(), QStringLiteral(" ")), db::Error);
}

}  // namespace
