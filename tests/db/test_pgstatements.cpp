/*
 * Tests how a connection keeps prepared statements: how texts are sorted and keyed, and when a
 * kept statement is reused, prepared again or dropped. The first two tests call the sorting and
 * key functions directly. The others run statements through m_conn and compare the rows, and
 * several also look in the server's pg_prepared_statements view, where preparedCount counts
 * entries. That view shows only the asking session's statements, so a count has to be made on the
 * connection under test.
 */
#include <gtest/gtest.h>

#include "db/postgres/pgstatements.h"
#include "db/postgres/pgvalues.h"
#include "tests/db/pgfixture.h"

namespace {

using namespace pgtest;

// ---- prepared statements ----

// The statements this connection keeps prepared with the given text, in the
// server's form ("$1" for "?"); all of them when the text is empty.
int preparedCount(db::Connection& conn, const QString& text = QString()) {
    // The view holds the text as the server got it, so the caller's "?" form has to be converted
    // before it can match. Reading with value() makes a missing row count as 0.
    const db::Rows rows =
        text.isEmpty()
            ? conn.query(QStringLiteral("SELECT count(*) FROM pg_prepared_statements"))
            : conn.query(
                  QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE statement = ?"),
                  {db::PgPlaceholders(text)});
    return rows.value(0).value(0).toInt();
}

// Only the statements that plan a query are worth keeping prepared.
TEST(PgStatements, StatementsAreSortedByTheirFirstWord) {
    using Kind = db::PgStatementKind;
    struct Case {
        const char* sql;
        Kind kind;
    };
    // Blanks, comments and an opening bracket before the first word are skipped, and letter case
    // does not matter. The word must match whole, so SELECTED is Once. A comment that never closes
    // swallows the SELECT after it, which leaves no first word and gives Once as well.
    const Case cases[] = {
        {"SELECT 1", Kind::Reusable},
        {"  select 1", Kind::Reusable},
        {"(SELECT 1) UNION (SELECT 2)", Kind::Reusable},
        {"-- a note\nINSERT INTO t VALUES (1)", Kind::Reusable},
        {"/* a note */UPDATE t SET a = 1", Kind::Reusable},
        {"\t\r\nDELETE FROM t", Kind::Reusable},
        {"WITH x AS (SELECT 1) SELECT * FROM x", Kind::Reusable},
        {"VALUES (1)", Kind::Reusable},
        {"TABLE t", Kind::Reusable},
        {"CREATE TABLE t (a integer)", Kind::SchemaChange},
        {"alter table t add column b integer", Kind::SchemaChange},
        {"DROP TABLE t", Kind::SchemaChange},
        {"DEALLOCATE ALL", Kind::DropsPrepared},
        {"DISCARD ALL", Kind::DropsPrepared},
        {"BEGIN", Kind::Once},
        {"SET statement_timeout = 5", Kind::Once},
        {"SELECTED", Kind::Once},
        {"/* never closed SELECT 1", Kind::Once},
        {"", Kind::Once},
    };
    for (const Case& c : cases) EXPECT_EQ(db::PgStatementKindOf(c.sql), c.kind) << c.sql;
}

// A statement is kept by its text and the parameter types that are fixed
// (bytes); a statement sent ahead is the one asked for only with the same
// values in the same forms.
TEST(PgStatements, KeysTellStatementsAndParametersApart) {
    const QByteArray text = "SELECT $1";
    const db::PgParamValues none{QVariantList{QVariant()}};
    const db::PgParamValues word{QVariantList{QStringLiteral("ab")}};
    const db::PgParamValues other{QVariantList{QStringLiteral("ac")}};
    const db::PgParamValues bytes{QVariantList{QByteArray("ab")}};
    // A null and a string share one prepared statement, since neither fixes a parameter type.
    // Bytes do, and need a statement of their own.
    EXPECT_EQ(db::PgStatementKey(text, none), db::PgStatementKey(text, word));
    EXPECT_NE(db::PgStatementKey(text, word), db::PgStatementKey(text, bytes));
    // One trailing space is enough to make another statement: texts are not normalised before they
    // are compared.
    EXPECT_NE(db::PgStatementKey(text, word), db::PgStatementKey("SELECT $1 ", word));
    // The parameter key is stricter than the statement key: null and "ab" differ here, and so do
    // "ab" as a string and "ab" as bytes. Otherwise rows sent ahead for one value could be handed
    // out for another.
    EXPECT_NE(db::PgParameterKey(none), db::PgParameterKey(word));
    EXPECT_NE(db::PgParameterKey(word), db::PgParameterKey(other));
    EXPECT_NE(db::PgParameterKey(word), db::PgParameterKey(bytes));
    // Values built separately but equal in content must give the same key.
    EXPECT_EQ(db::PgParameterKey(word),
              db::PgParameterKey(db::PgParamValues({QStringLiteral("ab")})));
}

TEST_F(PgConnectionTest, StatementRunManyTimesIsPreparedOnce) {
    createTable(QStringLiteral("Gjentatt"), {{.name = "N", .type = FieldType::Int32}});
    const QString select =
        QStringLiteral("SELECT \"N\", \"_rid\" FROM \"Gjentatt\" WHERE \"N\" = ?");
    // Each round runs two texts with new values, so 1000 rounds must leave one entry for the
    // select and one for the insert.
    for (int i = 0; i < 1000; ++i) {
        const qint64 rid = m_conn->insert(QStringLiteral("Gjentatt"), {QStringLiteral("N")}, {i});
        ASSERT_EQ(m_conn->query(select, {i}), (db::Rows{{qint64(i), rid}})) << i;
    }
    EXPECT_EQ(preparedCount(*m_conn, select), 1);
    // This has to match to the letter the SQL that insert() builds for one column, RETURNING
    // included. Another wording there would give a count of 0 here.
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
    // The order matters: text and bytes alternate, so the later cases come back to a text already
    // kept with the other type. A cache keyed by text alone would reuse the wrong one.
    const Case cases[] = {{QVariant(), "text"},
                          {bytesWithZeros(), "bytea"},
                          {QStringLiteral("æ"), "text"},
                          {bytesWithZeros(), "bytea"},
                          {QVariant(), "text"}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_conn->query(sql, {c.param}), (db::Rows{{QString::fromUtf8(c.type)}})) << c.type;
    }
    // The server's count must equal the size of the whole array, so bytes cut short on the way
    // would show.
    EXPECT_EQ(m_conn->query(QStringLiteral("SELECT octet_length(?)"), {bytesWithZeros()}),
              (db::Rows{{qint64(bytesWithZeros().size())}}));
}

TEST_F(PgConnectionTest, StatementFirstPreparedInAnEndedTransactionStillWorks) {
    createTable(QStringLiteral("Omgang"), {{.name = "N", .type = FieldType::Int32}});
    m_conn->insert(QStringLiteral("Omgang"), {QStringLiteral("N")}, {7});
    // The ends differ in whether the statement is prepared before the failure, or first sent when
    // the block has already failed.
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
        // The row holds 7 and the parameter is 1, so the first case expects 7 + 1 + 1 = 9 and the
        // fourth 7 + 1 + 4 = 12.
        const db::Rows expected{{qint64(7 + 1 + n)}};
        m_conn->begin();
        if (c.end == End::FailFirstThenRollback) {
            EXPECT_THROW(m_conn->query(QStringLiteral("SELECT 1/0")), db::Error) << c.what;
            // In a failed block the server refuses statements until the block ends, so this one is
            // not prepared. If the connection noted it as kept all the same, its next use would
            // name a statement the server does not have.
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
        // Used first outside a block and then inside a new one; the count of 1 afterwards shows
        // that no second copy was made.
        EXPECT_EQ(m_conn->query(sql, {1}), expected) << c.what;
        m_conn->begin();
        EXPECT_EQ(m_conn->query(sql, {1}), expected) << c.what;
        m_conn->commit();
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
    // Every change alters the number or the types of the columns that SELECT * gives. PostgreSQL
    // refuses to run a kept plan whose result columns have changed, so the old statement cannot
    // simply be used again.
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
        // This run gets the statement kept with the old columns; without it the change would have
        // nothing to make stale.
        ASSERT_EQ(m_conn->query(select, {1}), (db::Rows{{qint64(1), qint64(3)}})) << c.what;
        // arg() replaces every %1 at once, so one call fills in all three places in the last case.
        const QString change = QString::fromUtf8(c.change).arg(table);
        if (c.where == Where::Elsewhere) {
            // The last case holds three statements, which are sent one by one. Splitting at
            // semicolons works only as long as no change has one inside a string or a name.
            for (const QString& part : change.split(u';', Qt::SkipEmptyParts)) other->execute(part);
        }
        if (c.where == Where::HereInTransaction) m_conn->begin();
        if (c.where != Where::Elsewhere) m_conn->execute(change);
        // For the change inside a transaction this runs before the commit. A refused statement
        // would spoil the block, so preparing again only after a failure would come too late.
        EXPECT_EQ(m_conn->query(select, {1}), c.expected) << c.what;
        if (c.where == Where::HereInTransaction) m_conn->commit();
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
    // The change is made on a short-lived connection, so nothing that m_conn has run itself tells
    // it that the table is different.
    db::PgConnect(params())->execute(
        QStringLiteral("ALTER TABLE \"Endret\" ADD COLUMN \"Ny\" integer DEFAULT 5"));
    m_conn->begin();
    // Two outcomes are accepted here: the row with the new column, or a plain db::Error. Only a
    // lost connection counts as a failure, so it is caught ahead of db::Error.
    try {
        EXPECT_EQ(m_conn->query(select, {3}), (db::Rows{{qint64(3), qint64(5)}}));
    } catch (const db::ConnectionError& e) {
        ADD_FAILURE() << "the connection was dropped: " << e.text().toStdString();
    } catch (const db::Error&) {
    }
    m_conn->rollback();
    // After the rollback there is no such choice: the new column must be there, and the text must
    // be prepared just once.
    EXPECT_EQ(m_conn->query(select, {3}), (db::Rows{{qint64(3), qint64(5)}}));
    EXPECT_EQ(preparedCount(*m_conn, select), 1);
}

TEST_F(PgConnectionTest, CallersOwnDeallocateLeavesTheKeptStatementsWorking) {
    const QString sql = QStringLiteral("SELECT ?::integer * 2");
    // Both commands drop all the session's prepared statements on the server. DISCARD ALL cannot
    // run inside a transaction block, so the part below uses DEALLOCATE ALL.
    for (const char* drop : {"DEALLOCATE ALL", "DISCARD ALL"}) {
        EXPECT_EQ(m_conn->query(sql, {21}), (db::Rows{{qint64(42)}})) << drop;
        m_conn->execute(QString::fromUtf8(drop));
        EXPECT_EQ(m_conn->query(sql, {21}), (db::Rows{{qint64(42)}})) << drop;
    }
    // Inside a transaction block, where a missing statement would spoil it.
    m_conn->begin();
    EXPECT_EQ(m_conn->query(sql, {4}), (db::Rows{{qint64(8)}}));
    m_conn->execute(QStringLiteral("DEALLOCATE ALL"));
    EXPECT_EQ(m_conn->query(sql, {4}), (db::Rows{{qint64(8)}}));
    m_conn->commit();
}

// The number of statements the connection keeps prepared.
constexpr int kStatementCacheSize = db::kPgStatementCacheSize;

TEST_F(PgConnectionTest, KeptStatementsAreBoundedAndTheOldestUnusedGoFirst) {
    const auto statement = [](int k) { return QStringLiteral("SELECT ?::integer + %1").arg(k); };
    const QString often = QStringLiteral("SELECT ?::integer - 1");
    const QString nameOf =
        QStringLiteral("SELECT name FROM pg_prepared_statements WHERE statement = ?");
    ASSERT_EQ(m_conn->query(often, {1}), (db::Rows{{qint64(0)}}));
    // The server's name for the statement is noted now and compared after the loop. An entry that
    // was dropped, or prepared again under another name, would show there.
    const db::Rows oftenName = m_conn->query(nameOf, {db::PgPlaceholders(often)});
    ASSERT_EQ(oftenName.size(), 1);
    // Over twice what the cache holds, so the early statements must have been pushed out by the
    // end.
    const int distinct = 2 * kStatementCacheSize + 20;
    for (int k = 0; k < distinct; ++k) {
        ASSERT_EQ(m_conn->query(statement(k), {k}), (db::Rows{{qint64(2 * k)}})) << k;
        // Used all along, so never the oldest.
        if (k % 16 == 0) {
            // Sixteen other texts come between two uses of this one, so it stays only while the
            // cache has room for more than that.
            ASSERT_EQ(m_conn->query(often, {k}), (db::Rows{{qint64(k - 1)}})) << k;
        }
    }
    // This counts every prepared statement of the session, including the look-ups' own if they are
    // kept.
    EXPECT_LE(preparedCount(*m_conn), kStatementCacheSize);
    EXPECT_EQ(preparedCount(*m_conn, statement(0)), 0);
    EXPECT_EQ(preparedCount(*m_conn, statement(distinct - 1)), 1);
    EXPECT_EQ(m_conn->query(nameOf, {db::PgPlaceholders(often)}), oftenName);
    // Dropped ones are prepared again when they come back.
    for (int k = 0; k < distinct; k += 7) {
        ASSERT_EQ(m_conn->query(statement(k), {1}), (db::Rows{{qint64(1 + k)}})) << k;
    }
    EXPECT_LE(preparedCount(*m_conn), kStatementCacheSize);
    // The loop brings back every seventh text, roughly two sevenths of the cache size, so
    // statement(0), the first of them, is not pushed out again.
    EXPECT_EQ(preparedCount(*m_conn, statement(0)), 1);
}

}  // namespace
