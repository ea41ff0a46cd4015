/*
 * Runs inserts, id queries, counted changes and catalogue look-ups through m_conn. Tables made
 * with createTable have _rid and _rev ahead of their own columns. insert() returns the new row's
 * _rid, which the tests use to read that row back or to check the order of inserts. Automatic
 * numbers are a separate series, in a column the caller names.
 */
#include <gtest/gtest.h>

#include "tests/db/pgfixture.h"

namespace {

using namespace pgtest;

// ---- inserts and ids ----

TEST_F(PgConnectionTest, AutoIncrementFollowsTheHighestExplicitNumber) {
    createTable(QStringLiteral("Nummer"), {{.name = "NR", .type = FieldType::AutoInc},
                                           {.name = "NAVN", .type = FieldType::Text, .size = 10}});
    const QStringList columns{QStringLiteral("NR"), QStringLiteral("NAVN")};
    const QString autoInc = QStringLiteral("NR");
    // The steps build on each other in one table: 1, 2, then an explicit 100, so the next is 101.
    // The explicit 50 lies below that and changes nothing, and the last null gets 102.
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
        const qint64 rid =
            m_conn->insert(QStringLiteral("Nummer"), columns, {s.nr, QStringLiteral("x")}, autoInc);
        // The row id grows with every insert, even where the number itself drops from 101 to 50.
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
    // With no columns and no numbering column named, the row must still get its number, from the
    // column's own default.
    const qint64 first = m_conn->insert(QStringLiteral("Tom"), {}, {});
    const qint64 second = m_conn->insert(QStringLiteral("Tom"), {QStringLiteral("NR")},
                                         {QVariant()}, QStringLiteral("NR"));
    EXPECT_LT(first, second);
    // Both ways of leaving the number out draw on the same series, giving 1 and 2, and a new row
    // starts at revision 1.
    EXPECT_EQ(
        m_conn->query(QStringLiteral("SELECT \"NR\", \"_rev\" FROM \"Tom\" ORDER BY \"_rid\"")),
        (db::Rows{{qint64(1), qint64(1)}, {qint64(2), qint64(1)}}));
}

TEST_F(PgConnectionTest, QueryIdsReadsAHundredThousandRows) {
    createTable(QStringLiteral("Mange"), {{.name = "N", .type = FieldType::Int32}});
    EXPECT_EQ(m_conn->execute(QStringLiteral(
                  "INSERT INTO \"Mange\" (\"N\") SELECT g FROM generate_series(1, 100000) g")),
              100000);
    const std::vector<qint64> ids =
        m_conn->queryIds(QStringLiteral("SELECT \"_rid\" FROM \"Mange\" ORDER BY \"N\" DESC"));
    ASSERT_EQ(ids.size(), 100000u);
    // Rows come by falling N and ids were given by rising N, so the ids must be ascending when
    // read backwards.
    EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend()));
    // 100000 ids in a row span 100000 - 1, so a gap in the numbering would show.
    EXPECT_EQ(ids.front() - ids.back(), 99999);
    const std::vector<qint64> some = m_conn->queryIds(
        QStringLiteral("SELECT \"N\" FROM \"Mange\" WHERE \"N\" > ? ORDER BY \"N\""), {99997});
    EXPECT_EQ(some, (std::vector<qint64>{99998, 99999, 100000}));
    // No matching rows give an empty list, not an error.
    EXPECT_TRUE(
        m_conn->queryIds(QStringLiteral("SELECT \"N\" FROM \"Mange\" WHERE false")).empty());
}

TEST_F(PgConnectionTest, ExecuteCountsTheRowsChanged) {
    createTable(QStringLiteral("Teller"), {{.name = "N", .type = FieldType::Int32}});
    m_conn->execute(QStringLiteral("INSERT INTO \"Teller\" (\"N\") VALUES (1), (2), (3)"));
    // Of the values 1, 2 and 3, two are at least 2.
    EXPECT_EQ(m_conn->execute(
                  QStringLiteral("UPDATE \"Teller\" SET \"N\" = \"N\" + 1 WHERE \"N\" >= ?"), {2}),
              2);
    // The table now holds 1, 3 and 4, so nothing matches, which counts as 0 and is no failure.
    EXPECT_EQ(m_conn->execute(QStringLiteral("DELETE FROM \"Teller\" WHERE \"N\" = ?"), {99}), 0);
}

// ---- catalogue ----

TEST_F(PgConnectionTest, TableAndColumnNamesKeepTheirLetterCase) {
    createTable(QStringLiteral("KunKalender"), {{.name = "PROSJEKTNR", .type = FieldType::Int32},
                                                {.name = "Dato", .type = FieldType::Date}});
    createTable(QStringLiteral("ansatt"),
                {{.name = "INITIALER", .type = FieldType::Text, .size = 4}});
    // The list is compared whole, so a table left from elsewhere would fail this, and in order,
    // with the capital K before the small a.
    EXPECT_EQ(m_conn->tableNames(),
              (QStringList{QStringLiteral("KunKalender"), QStringLiteral("ansatt")}));
    EXPECT_EQ(m_conn->columnNames(QStringLiteral("KunKalender")),
              (QStringList{QStringLiteral("_rid"), QStringLiteral("_rev"),
                           QStringLiteral("PROSJEKTNR"), QStringLiteral("Dato")}));
    // Stored names are exact; matching without letter case is the caller's.
    EXPECT_TRUE(m_conn->columnNames(QStringLiteral("kunkalender")).isEmpty());
    EXPECT_TRUE(m_conn->columnNames(QStringLiteral("Finnes ikke")).isEmpty());
}

TEST_F(PgConnectionTest, HostileIdentifiersAreQuotedEverywhere) {
    // Without its inner quote doubled, this name would end early and the rest would be read as
    // SQL.
    const QString table = QStringLiteral("Rar \"tabell\"; DROP TABLE x; --");
    // The question mark belongs to the name. If it were taken for a placeholder, the select below
    // would have two for its single value.
    const QString column = QStringLiteral("kol\"onne ?");
    const QString number = QStringLiteral("N\"r");
    createTable(table, {{.name = "kol\"onne ?", .type = FieldType::Text, .size = 20},
                        {.name = "N\"r", .type = FieldType::AutoInc}});
    m_conn->insert(table, {column, number}, {QStringLiteral("første"), 5}, number);
    // The explicit 5 moved the numbering on, so the null here becomes 6.
    const qint64 rid =
        m_conn->insert(table, {column, number}, {QStringLiteral("andre"), QVariant()}, number);
    const db::Rows rows = m_conn->query(
        QStringLiteral("SELECT ") + q(column) + QStringLiteral(", ") + q(number) +
            QStringLiteral(" FROM ") + q(table) + QStringLiteral(" WHERE \"_rid\" = ?"),
        {rid});
    EXPECT_EQ(rows, (db::Rows{{QStringLiteral("andre"), qint64(6)}}));
    EXPECT_TRUE(m_conn->tableNames().contains(table));
    EXPECT_TRUE(m_conn->columnNames(table).contains(column));
    // Locking takes the table's name too, so the odd characters have to get through there as well.
    EXPECT_NE(m_conn->tryLock(table, true), nullptr);
}

}  // namespace
