/*
 * Tests how the PostgreSQL connection decodes results in binary form and how it runs a statement
 * ahead of the call that asks for it. The decoding tests fetch the same value as text and as
 * binary over a plain libpq connection and compare the two, with the text form as the reference; a
 * table test repeats this through the layer's own reading calls. The prefetch tests use sequences,
 * failing statements, a killed backend and time-outs to see when a prefetched result is handed
 * over and when it is dropped. Each test has a database of its own, so sequences and tables start
 * afresh.
 */
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QDateTime>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "db/postgres/pgconnection.h"
#include "db/postgres/pgvalues.h"
#include "tests/support/pgserver.h"
#include "tests/support/testenv.h"

namespace {

using db::FieldType;
using testsupport::PgServer;

// The process id keeps test programs running at the same time apart, and the counter keeps the
// tests within one program apart, as in pgbinary_4711_1 and pgbinary_4711_2.
QString uniqueName(const char* prefix) {
    static int counter = 0;
    return QStringLiteral("%1_%2_%3")
        .arg(QLatin1String(prefix))
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

// The same value, NaN and the sign of zero included, and a date and time
// in the same form (local time) as well as at the same moment.
::testing::AssertionResult same(const QVariant& a, const QVariant& b) {
    // Types are compared first, because QVariant's == converts between number types and would let
    // an integer 1 pass for a double 1.0.
    if (a.typeId() != b.typeId() || a.isNull() != b.isNull()) {
        return ::testing::AssertionFailure()
               << a.typeName() << " " << a.toString().toStdString() << " against " << b.typeName()
               << " " << b.toString().toStdString();
    }
    bool equal = a == b;
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        // With == a NaN would differ from itself and -0.0 would equal 0.0. Comparing the bytes
        // tells the zeros apart, and any NaN matches any other.
        equal = std::isnan(x) ? std::isnan(y) : std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.typeId() == QMetaType::QDateTime) {
        // QDateTime's == looks only at the moment, so a UTC value could pass for a local one. The
        // time spec, date and time are therefore compared as well.
        equal = a.toDateTime() == b.toDateTime() &&
                a.toDateTime().timeSpec() == b.toDateTime().timeSpec() &&
                a.toDateTime().date() == b.toDateTime().date() &&
                a.toDateTime().time() == b.toDateTime().time();
    }
    if (equal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << a.toString().toStdString() << " against " << b.toString().toStdString();
}

// A PGresult is allocated by libpq and must be released with PQclear, not delete.
struct PgResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// A fresh database for each test, reached both through libpq itself (in
// the session settings the connection uses) and through the layer.
class PgBinaryTest : public testsupport::EnvTest {
  protected:
    void SetUp() override {
        m_server = &PgServer::shared();
        m_database = uniqueName("pgbinary");
        m_server->createDatabase(m_database);
        m_conn = db::PgConnect(params());
    }
    // Both connections are closed before the drop, since PostgreSQL refuses to drop a database
    // that still has sessions in it.
    void TearDown() override {
        if (m_raw) PQfinish(m_raw);
        m_conn.reset();
        PgServer::shared().dropDatabase(m_database);
    }

    db::PgParams params(int timeoutMs = db::kDefaultTimeoutMs) const {
        return db::PgParams{m_server->host(),     m_server->port(), m_database, m_server->user(),
                            m_server->password(), timeoutMs,        {}};
    }

    // Connects on the first call and returns the same connection afterwards, so a test that never
    // asks for it opens none. TearDown closes it.
    PGconn* raw() {
        if (m_raw) return m_raw;
        // These byte arrays own the text that the pointers in values refer to, so they must live
        // until the connect call returns.
        const QByteArray host = m_server->host().toUtf8();
        const QByteArray port = QByteArray::number(m_server->port());
        const QByteArray database = m_database.toUtf8();
        const QByteArray user = m_server->user().toUtf8();
        const QByteArray password = m_server->password().toUtf8();
        const char* keys[] = {"host",     "port",    "dbname",          "user",
                              "password", "options", "client_encoding", nullptr};
        // Paired with keys by position, both ending in a null pointer. The options fix the text
        // form the decoder is given: ISO dates, hex for bytea, and enough float digits to read
        // back the exact double, without which text and binary could differ in the last bits.
        const char* values[] = {host.constData(),
                                port.constData(),
                                database.constData(),
                                user.constData(),
                                password.constData(),
                                "-c DateStyle=ISO,YMD -c bytea_output=hex -c extra_float_digits=3",
                                "UTF8",
                                nullptr};
        m_raw = PQconnectdbParams(keys, values, 0);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_EQ(PQstatus(m_raw), CONNECTION_OK) << PQerrorMessage(m_raw);
        return m_raw;
    }

    // The one value of "SELECT expression" in the form asked for.
    PgResult select(const char* expression, int format) {
        const QByteArray sql = QByteArray("SELECT ") + expression;
        // PQexecParams is used even without parameters because it lets the caller choose the
        // result form: 0 for text, 1 for binary.
        PgResult r(
            PQexecParams(raw(), sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, format));
        EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQerrorMessage(raw()) << sql.data();
        return r;
    }

    PgServer* m_server = nullptr;
    QString m_database;
    std::unique_ptr<db::PgConnection> m_conn;
    // Owned by the fixture: raw() opens it and TearDown finishes it.
    PGconn* m_raw = nullptr;
};

// Reads the first column of the first row with the decoder that fits the form of the result. Null
// is tested first, since PQgetvalue gives an empty string for it. The length is passed along
// because binary data may contain zero bytes.
QVariant decoded(const PGresult* r) {
    if (PQgetisnull(r, 0, 0)) return QVariant();
    const char* data = PQgetvalue(r, 0, 0);
    const int length = PQgetlength(r, 0, 0);
    return PQfformat(r, 0) == 1 ? db::PgDecodeBinary(PQftype(r, 0), data, length)
                                : db::PgDecodeValue(PQftype(r, 0), data, length);
}

// ---- binary decoding ----

struct BinaryCase {
    // SQL text placed after SELECT, with a cast that decides the column type the decoder sees.
    const char* expression;
    // The stored fields whose value is decoded from it in one step.
    QList<FieldType> fields;
};

// Tried against smallint, integer and bigint columns alike, as long as the value is small enough.
// The bigint limits have no fields, as they do not fit in 32 bits.
const QList<FieldType> kIntegerFields{FieldType::Int16, FieldType::UInt16, FieldType::Int32,
                                      FieldType::AutoInc};
// These three fields are paired with timestamp columns only; the cases of type date and time list
// no fields.
const QList<FieldType> kDateFields{FieldType::Date, FieldType::Time, FieldType::DateTime};
const QList<FieldType> kTextFields{FieldType::Text, FieldType::Memo};

// Chosen at the edges of each type. Binary timestamps count microseconds from 2000-01-01, so that
// date is 0 and 1999-12-31 23:59:59.999 is -1000, which tests rounding below zero. The repeated
// '00ff' gives 2 * 70000 = 140000 bytes, half of them zero, so a decoder that stops at a zero byte
// or assumes short values fails.
const BinaryCase kBinaryCases[] = {
    {"NULL::integer", kIntegerFields},
    {"NULL::text", kTextFields},
    {"NULL::timestamp(3)", kDateFields},
    {"NULL::bytea", {FieldType::Picture}},
    {"true", {FieldType::Boolean}},
    {"false", {FieldType::Boolean}},
    {"(-32768)::smallint", kIntegerFields},
    {"32767::smallint", kIntegerFields},
    {"(-2147483648)::integer", kIntegerFields},
    {"2147483647::integer", kIntegerFields},
    {"0::integer", kIntegerFields},
    {"(-9223372036854775808)::bigint", {}},
    {"9223372036854775807::bigint", {}},
    {"(-42)::bigint", kIntegerFields},
    {"4294967295::oid", {}},
    {"(-0.1)::double precision", {FieldType::Float, FieldType::Currency}},
    {"'-0'::double precision", {FieldType::Float}},
    {"1e308::double precision", {FieldType::Float}},
    {"5e-324::double precision", {FieldType::Float}},
    {"'NaN'::double precision", {FieldType::Float}},
    {"'-Infinity'::double precision", {FieldType::Float}},
    {"1.1::real", {}},
    {"(-3.4e38)::real", {}},
    {"'NaN'::real", {}},
    {"'2024-02-29'::date", {}},
    {"'1899-12-30'::date", {}},
    {"'4713-01-01 BC'::date", {}},
    {"'0001-01-01 BC'::date", {}},
    {"'5874897-12-31'::date", {}},
    {"'infinity'::date", {}},
    {"'-infinity'::date", {}},
    {"'00:00'::time", {}},
    {"'12:34:56.789'::time", {}},
    {"'23:59:59.999999'::time", {}},
    {"'24:00:00'::time", {}},
    {"'2000-01-01 00:00'::timestamp(3)", kDateFields},
    {"'1999-12-31 23:59:59.999'::timestamp(3)", kDateFields},
    {"'1999-12-31 23:59:59.999999'::timestamp", kDateFields},
    {"'1899-12-30 12:00'::timestamp(3)", kDateFields},
    {"'1969-12-31 23:59:59.999'::timestamp(3)", kDateFields},
    {"'2024-03-31 02:30'::timestamp(3)", kDateFields},  // a gap in summer time
    {"'2024-10-27 02:30'::timestamp(3)", kDateFields},  // twice in summer time
    {"'2024-01-02 10:11:12.345678'::timestamp(3)", kDateFields},
    {"'4713-01-01 00:00 BC'::timestamp", kDateFields},
    {"'0044-03-15 12:00 BC'::timestamp(3)", kDateFields},
    {"'294276-12-31 23:59:59.999999'::timestamp", kDateFields},
    {"'infinity'::timestamp(3)", kDateFields},
    {"'-infinity'::timestamp(3)", kDateFields},
    {"''::text", kTextFields},
    {"'æøå ÆØÅ — ✓ 𝄞'::text", kTextFields},
    {"E'two\\nlines\\ttab'::text", kTextFields},
    {"'abc'::varchar(5)", kTextFields},
    {"'ab'::char(5)", kTextFields},  // padded in both forms
    {"''::bytea", {FieldType::Picture}},
    {"'\\x00ff0000'::bytea", {FieldType::Picture}},
    {"decode(repeat('00ff', 70000), 'hex')", {FieldType::Picture}},
};

TEST_F(PgBinaryTest, BinaryFormReadsAsTheTextForm) {
    for (const BinaryCase& c : kBinaryCases) {
        SCOPED_TRACE(c.expression);
        const PgResult text = select(c.expression, 0);
        const PgResult binary = select(c.expression, 1);
        // Without this check a result that came as text would be compared with itself and prove
        // nothing.
        ASSERT_EQ(PQfformat(binary.get(), 0), 1);
        EXPECT_TRUE(db::PgHasBinaryForm(PQftype(binary.get(), 0)));
        EXPECT_TRUE(same(decoded(binary.get()), decoded(text.get())));
    }
}

// The one-step decoding of a stored field gives what fromStorage makes of
// the text form, and declines a pairing it does not know.
TEST_F(PgBinaryTest, FieldsReadFromTheBinaryFormAsFromStorageReadsTheText) {
    const db::PgDialect dialect;
    for (const BinaryCase& c : kBinaryCases) {
        SCOPED_TRACE(c.expression);
        const PgResult text = select(c.expression, 0);
        const PgResult binary = select(c.expression, 1);
        if (PQgetisnull(binary.get(), 0, 0)) continue;  // nulls never reach the decoding
        const char* data = PQgetvalue(binary.get(), 0, 0);
        const int length = PQgetlength(binary.get(), 0, 0);
        // Cases with an empty field list do nothing here; they are covered by the test above.
        for (const FieldType field : c.fields) {
            QVariant fast;
            ASSERT_TRUE(
                db::PgDecodeBinaryField(field, PQftype(binary.get(), 0), data, length, &fast))
                << db::fieldTypeName(field).toStdString();
            // The reference takes the two-step way: decode the text, then let the dialect turn it
            // into the field's value.
            EXPECT_TRUE(same(fast, dialect.fromStorage(field, decoded(text.get()))))
                << db::fieldTypeName(field).toStdString();
        }
    }
    // A text column in an integer field, a bigint in a date field: for the
    // general way.
    const PgResult words = select("'12'::text", 1);
    // A value set beforehand shows that a declined pairing leaves the output untouched.
    QVariant out = 7;
    EXPECT_FALSE(db::PgDecodeBinaryField(FieldType::Int32, PQftype(words.get(), 0),
                                         PQgetvalue(words.get(), 0, 0),
                                         PQgetlength(words.get(), 0, 0), &out));
    EXPECT_EQ(out, QVariant(7));
    const PgResult number = select("12::bigint", 1);
    EXPECT_FALSE(db::PgDecodeBinaryField(FieldType::Date, PQftype(number.get(), 0),
                                         PQgetvalue(number.get(), 0, 0),
                                         PQgetlength(number.get(), 0, 0), &out));
}

// A table as the layer creates it, read as records (binary) and as plain
// rows (text): the same values, through the row set and queryRecords, with
// a column the binary decoding does not read falling back to text.
TEST_F(PgBinaryTest, RecordsOfEveryFieldTypeReadAsTheTextRows) {
    m_conn->ensureTextCollation();
    const QList<db::FieldDef> fields{
        {"t", FieldType::Text, 20}, {"i", FieldType::Int16},    {"u", FieldType::UInt16},
        {"n", FieldType::Int32},    {"a", FieldType::AutoInc},  {"f", FieldType::Float},
        {"c", FieldType::Currency}, {"b", FieldType::Boolean},  {"d", FieldType::Date},
        {"k", FieldType::Time},     {"w", FieldType::DateTime}, {"m", FieldType::Memo},
        {"p", FieldType::Picture},
    };
    // Nothing else in the statement mentions _rid and _rev, so this definition has to bring both
    // columns, which the selects below read.
    QString sql = QStringLiteral("CREATE TABLE t (") +
                  m_conn->dialect().rowIdColumnDefinition(db::RowIds::NeverReused);
    QStringList names;
    QList<FieldType> types;
    for (const db::FieldDef& f : fields) {
        sql += QStringLiteral(", ") + QString::fromUtf8(f.name) + u' ' +
               m_conn->dialect().columnType(f);
        names << QString::fromUtf8(f.name);
        types << f.type;
    }
    m_conn->execute(sql + u')');
    // Lies before 1899, 1970 and 2000 and has milliseconds, so a wrong starting point or lost
    // precision shows in the date and time fields.
    const QDateTime when(QDate(1850, 6, 1), QTime(13, 14, 15, 16));
    // One row with ordinary and extreme values, one with nulls, and one with zeros and empty
    // values, which must not be mixed up with null. The byte array is given its length because it
    // contains zero bytes.
    const QList<QVariantList> rows{
        {QStringLiteral("Ærlig ÅS"), -7, 65535, -2147483647, 1, -0.5, 1234.56, true, when, when,
         when, QStringLiteral("første\nandre"), QByteArray("\0\x01\0", 3)},
        {QString(), QVariant(), QVariant(), QVariant(), 2, QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {QStringLiteral(""), 0, 0, 0, 3, 0.0, 0.0, false,
         QDateTime(QDate(2024, 3, 31), QTime(2, 30)), QDateTime(QDate(1899, 12, 30), QTime(0, 0)),
         QDateTime(QDate(9999, 12, 31), QTime(23, 59)), QStringLiteral(""), QByteArray()},
    };
    for (const QVariantList& row : rows) {
        QVariantList stored;
        for (int i = 0; i < row.size(); ++i)
            stored << m_conn->dialect().toStorage(types[i], row[i]);
        m_conn->insert(QStringLiteral("t"), names, stored);
    }
    // The numeric column at the end is the one without a binary decoding. It has no entry in
    // types.
    const QString select = QStringLiteral("SELECT _rid, _rev, ") + names.join(u',') +
                           QStringLiteral(", 1.5::numeric FROM t ORDER BY _rid");
    const db::Rows text = m_conn->query(select);
    // The 2 stands for the leading columns _rid and _rev, so types[0] belongs to column 2.
    const auto set = m_conn->queryRowSet(select, {}, 2, types);
    const db::Rows records = m_conn->queryRecords(select, {}, 2, types);
    // ASSERT, because the loops below index the rows and must not run on a short result.
    ASSERT_EQ(set->rowCount(), rows.size());
    ASSERT_EQ(records.size(), rows.size());
    // The same select without the numeric column, so that nothing in it calls for the fallback to
    // text.
    const QString binarySelect = QStringLiteral("SELECT _rid, _rev, ") + names.join(u',') +
                                 QStringLiteral(" FROM t ORDER BY _rid");
    const auto binarySet = m_conn->queryRowSet(binarySelect, {}, 2, types);
    for (int r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(set->integer(r, 0), text[r][0].toLongLong());
        EXPECT_EQ(binarySet->integer(r, 0), text[r][0].toLongLong());
        // A freshly inserted record has revision 1.
        EXPECT_EQ(binarySet->integer(r, 1), 1);
        for (int c = 0; c < text[r].size(); ++c) {
            SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(r).arg(c).toStdString());
            // There are 2 + 13 + 1 = 16 columns. Columns 0 and 1 give -2 and -1 and column 15
            // gives 13, all outside types, so they are compared as they were read. The rest go
            // through fromStorage, so the reference is the text row and not the value inserted.
            const int field = c - 2;
            const QVariant expected = field >= 0 && field < types.size()
                                          ? m_conn->dialect().fromStorage(types[field], text[r][c])
                                          : text[r][c];
            EXPECT_TRUE(same(set->value(r, c), expected));
            EXPECT_TRUE(same(records[r][c], expected));
            // The binary set lacks the numeric column, the last one in the text rows.
            if (c < text[r].size() - 1) {
                EXPECT_TRUE(same(binarySet->value(r, c), expected));
            }
        }
    }
}

// ---- prefetch ----

const QString kNext = QStringLiteral("SELECT nextval('s')::integer + ?::integer");

// Asks for the statement with the same text and arguments as the prefetches of kNext, so that only
// add decides whether they match. Each run on the server moves the sequence by one, and the result
// tells how many runs there have been. Without a row it gives -1 instead of reading past the end.
qint64 taken(db::PgConnection& conn, int add = 0) {
    const auto rows = conn.queryRowSet(kNext, {add}, 1, {});
    EXPECT_EQ(rows->rowCount(), 1);
    return rows->rowCount() == 1 ? rows->integer(0, 0) : -1;
}

// The sequence tells whether a statement ran once or twice.
TEST_F(PgBinaryTest, PrefetchedResultIsTheOneTaken) {
    m_conn->execute(QStringLiteral("CREATE SEQUENCE s"));
    m_conn->prefetch(kNext, {100}, 1, {});
    EXPECT_FALSE(m_conn->inTransaction());
    // The prefetch was run 1, and 1 + 100 = 101. Had the statement been sent again here, the
    // answer would be 102.
    EXPECT_EQ(taken(*m_conn, 100), 101);
    // Taken once: the next one runs anew.
    EXPECT_EQ(taken(*m_conn, 100), 102);
    // Other parameters are another statement: the prefetch ran and is dropped.
    m_conn->prefetch(kNext, {100}, 1, {});
    // The dropped prefetch used up 3, so this is run 4 and 4 + 200 = 204. The next is run 5 and
    // gives 105, not the dropped 103.
    EXPECT_EQ(taken(*m_conn, 200), 204);
    EXPECT_EQ(taken(*m_conn, 100), 105);
}

TEST_F(PgBinaryTest, StatementAfterAPrefetchRunsAfterIt) {
    m_conn->execute(QStringLiteral("CREATE SEQUENCE s"));
    struct Case {
        const char* what;
        // What happens on the connection between the prefetch and the next call of taken.
        std::function<void(db::PgConnection&)> between;
    };
    const Case cases[] = {
        {"a query",
         [](db::PgConnection& c) {
             EXPECT_EQ(c.query(QStringLiteral("SELECT 7"))[0][0], QVariant(qint64(7)));
         }},
        {"a failing statement",
         [](db::PgConnection& c) {
             // The error must belong to this statement, and the pending prefetch must not get in
             // its way.
             EXPECT_THROW(c.query(QStringLiteral("SELECT 1/0")), db::Error);
         }},
        {"a commit",
         [](db::PgConnection& c) {
             c.begin();
             EXPECT_TRUE(c.inTransaction());
             c.commit();
         }},
        {"a rollback",
         [](db::PgConnection& c) {
             c.begin();
             c.rollback();
         }},
        {"another prefetch", [](db::PgConnection& c) { c.prefetch(kNext, {9}, 1, {}); }},
        {"a time-out change", [](db::PgConnection& c) { c.setTimeout(5000); }},
    };
    // Counts the runs of the sequence over all cases, since it is not reset between them. The
    // first case uses 1 for the prefetch and 2 for taken, the second 3 and 4.
    qint64 expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_conn->prefetch(kNext, {0}, 1, {});
        ++expected;  // the prefetch ran, and its result is dropped
        c.between(*m_conn);
        // The second prefetch has parameter 9, so it is a statement of its own and takes a number
        // too. This case starts from 8: the prefetches use 9 and 10, and taken gives 11.
        if (QByteArray(c.what) == "another prefetch") ++expected;
        EXPECT_EQ(taken(*m_conn), ++expected);
        EXPECT_FALSE(m_conn->inTransaction());
    }
}

TEST_F(PgBinaryTest, FailingPrefetchFailsOnlyWhenTaken) {
    const QString divide = QStringLiteral("SELECT 1 / ?::integer");
    // Taken, its failure is the statement's own, and the connection goes on.
    m_conn->prefetch(divide, {0}, 1, {});
    // The division by zero happened on the server at the prefetch, but is reported only here, to
    // the caller who asks for that statement.
    EXPECT_THROW(m_conn->queryRowSet(divide, {0}, 1, {}), db::Error);
    EXPECT_TRUE(m_conn->isAlive());
    // Not taken, it spoils nothing.
    m_conn->prefetch(divide, {0}, 1, {});
    EXPECT_EQ(m_conn->query(QStringLiteral("SELECT 2"))[0][0], QVariant(qint64(2)));
}

// Inside a transaction block a failing prefetch would abort the block: it
// is not sent there.
TEST_F(PgBinaryTest, PrefetchInsideATransactionSpoilsNothing) {
    m_conn->execute(QStringLiteral("CREATE TABLE t (n integer)"));
    m_conn->begin();
    m_conn->prefetch(QStringLiteral("SELECT 1 / ?::integer"), {0}, 1, {});
    m_conn->execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    m_conn->commit();
    // A count of 1 shows that the insert was committed. Had the division been sent within the
    // block, PostgreSQL would have refused the insert.
    EXPECT_EQ(m_conn->query(QStringLiteral("SELECT count(*) FROM t"))[0][0], QVariant(qint64(1)));

    // A prefetch before the block is dropped by its begin, not seen in it.
    m_conn->execute(QStringLiteral("CREATE SEQUENCE s"));
    m_conn->prefetch(kNext, {0}, 1, {});
    m_conn->begin();
    // The prefetch ran before the block and used 1, so the statement runs anew inside it and gets
    // 2.
    EXPECT_EQ(taken(*m_conn), 2);
    m_conn->rollback();
    EXPECT_FALSE(m_conn->inTransaction());
}

TEST_F(PgBinaryTest, LostConnectionWhilePrefetchPendingIsAConnectionError) {
    for (const bool sameStatement : {true, false}) {
        SCOPED_TRACE(sameStatement ? "taken" : "dropped");
        // A connection of its own for each round, as it is about to be lost. The fixture's
        // connection has to survive to end it.
        auto conn = db::PgConnect(params());
        const int pid = conn->backendPid();
        // Sleeping half a second keeps the statement busy on the server while the other connection
        // ends its backend.
        conn->prefetch(QStringLiteral("SELECT pg_sleep(?::float8)"), {0.5}, 1, {});
        m_conn->query(QStringLiteral("SELECT pg_terminate_backend(?::integer)"), {pid});
        if (sameStatement) {
            EXPECT_THROW(
                conn->queryRowSet(QStringLiteral("SELECT pg_sleep(?::float8)"), {0.5}, 1, {}),
                db::ConnectionError);
        } else {
            // An unrelated statement must first get rid of the pending prefetch, and it too has to
            // report the lost connection rather than an ordinary error.
            EXPECT_THROW(conn->query(QStringLiteral("SELECT 1")), db::ConnectionError);
        }
        EXPECT_FALSE(conn->isAlive());
    }
}

// A slow prefetch is ended by the server's time-out, whether taken or not.
TEST_F(PgBinaryTest, SlowPrefetchKeepsTheTimeOut) {
    using Clock = std::chrono::steady_clock;
    // A time-out of 300 ms against a sleep of 5 seconds. The limit of 4 seconds below is shorter
    // than the sleep, so passing it means the sleep was cut short, yet it leaves a slow machine
    // plenty of room.
    auto conn = db::PgConnect(params(300));
    const QString sleep = QStringLiteral("SELECT pg_sleep(?::float8)");
    conn->prefetch(sleep, {5.0}, 1, {});
    Clock::time_point start = Clock::now();
    try {
        conn->queryRowSet(sleep, {5.0}, 1, {});
        ADD_FAILURE() << "no time-out";
    } catch (const db::ConnectionError&) {
        ADD_FAILURE() << "the connection was given up";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Tidsavbrudd"))) << e.text().toStdString();
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
    // This time nobody takes the prefetch. The next query has to wait until the time-out ends it,
    // and must then get its own answer and not the time-out error.
    conn->prefetch(sleep, {5.0}, 1, {});
    start = Clock::now();
    EXPECT_EQ(conn->query(QStringLiteral("SELECT 3"))[0][0], QVariant(qint64(3)));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
    EXPECT_TRUE(conn->isAlive());
}

}  // namespace
