// The statements a table sends, as exact text on each backend's dialect.

#include <gtest/gtest.h>

#include "db/postgres/pgconnection.h"
#include "db/sqlite/sqliteconnection.h"
#include "db/tablequery.h"

namespace {

using db::tablequery::PageQuery;
namespace query = db::tablequery;

// Passed to the tests by address. sqlite() compares that address, so a copy of kSqlite would be
// taken for the other dialect.
const db::SqliteDialect kSqlite;
const db::PgDialect kPostgres;

// Personer with the fields NR, NAVN, ALDER and a calculated one, read in
// the order of the index NAVN;ALDER.
class TableQueryTest : public ::testing::TestWithParam<const db::Dialect*> {
  protected:
    // Each order entry pairs a position in the column list, counted from 0, with a descending
    // flag: {1, false} is NAVN ascending. The calculated field has no column and so an empty name,
    // but it still takes up a position.
    db::QueryTable personer() const {
        return db::QueryTable{
            QStringLiteral("Personer"),
            {QStringLiteral("NR"), QStringLiteral("NAVN"), QStringLiteral("ALDER"), QString()},
            {{1, false}, {2, false}},
            GetParam()};
    }
    bool sqlite() const { return GetParam() == &kSqlite; }
    static std::string text(const QString& sql) { return sql.toStdString(); }
    // Leaves out NR, which personer() does have, so the statements below also show that their
    // columns come from this text and not from the table's column list.
    const QString m_select = query::selectList({QStringLiteral("NAVN"), QStringLiteral("ALDER")});
};

// The two hidden columns are there even when no field is asked for, since update and remove need
// both values to name a row.
TEST_P(TableQueryTest, TheSelectListStartsWithTheHiddenColumns) {
    EXPECT_EQ(text(m_select), R"("_rid", "_rev", "NAVN", "ALDER")");
    EXPECT_EQ(text(query::selectList({})), R"("_rid", "_rev")");
}

// The text starts with a space so it can follow a table name directly, and is empty when there is
// nothing to restrict. Parentheses around the filter keep an OR inside it from swallowing the
// link's conditions. With the last argument true the result is a condition no row meets.
TEST_P(TableQueryTest, WhereJoinsTheFilterAndTheLink) {
    EXPECT_EQ(text(query::where(QString(), {}, false)), "");
    EXPECT_EQ(text(query::where(QStringLiteral("\"ALDER\" < ?"), {}, false)),
              R"( WHERE ("ALDER" < ?))");
    EXPECT_EQ(text(query::where(QStringLiteral("\"ALDER\" < ?"),
                                {QStringLiteral("PERSON"), QStringLiteral("LINJE")}, false)),
              R"( WHERE ("ALDER" < ?) AND "PERSON" = ? AND "LINJE" = ?)");
    EXPECT_EQ(text(query::where(QString(), {QStringLiteral("PERSON")}, true)), " WHERE 1 = 0");
}

// The row id comes last so that records with equal keys have one fixed order, which paging depends
// on. NULLS FIRST is spelled out because the backends differ by default: ascending, SQLite puts
// nulls first and PostgreSQL last. The unary plus keeps SQLite from using an index for that term.
TEST_P(TableQueryTest, TheOrderIsTheIndexsThenTheRowId) {
    const char* plain = R"( ORDER BY "NAVN" NULLS FIRST, "ALDER" NULLS FIRST, "_rid")";
    EXPECT_EQ(text(query::orderBy(personer(), false)), plain);
    // A filtered read sorts outside the index where the planner needs telling.
    EXPECT_EQ(text(query::orderBy(personer(), true)),
              sqlite() ? R"( ORDER BY +"NAVN" NULLS FIRST, +"ALDER" NULLS FIRST, "_rid")" : plain);
    db::QueryTable byAge = personer();
    byAge.order = {{2, true}};
    EXPECT_EQ(text(query::orderBy(byAge, false)), R"( ORDER BY "ALDER" DESC NULLS FIRST, "_rid")");
    // Without index fields the row id alone decides the order.
    byAge.order.clear();
    EXPECT_EQ(text(query::orderBy(byAge, false)), R"( ORDER BY "_rid")");
    EXPECT_EQ(
        text(query::keyset(personer(), QStringLiteral(" WHERE (\"ALDER\" < ?)"), true)),
        std::string(R"(SELECT "_rid" FROM "Personer" WHERE ("ALDER" < ?))") +
            (sqlite() ? R"( ORDER BY +"NAVN" NULLS FIRST, +"ALDER" NULLS FIRST, "_rid")" : plain));
}

// Reading backwards flips every direction and the place of the nulls, so LIMIT keeps the rows
// nearest the end or the bound. Those rows arrive in reverse of the table's order.
TEST_P(TableQueryTest, RangePagesFromEitherEndAndPastABound) {
    const std::string select = R"(SELECT "_rid", "_rev", "NAVN", "ALDER" FROM "Personer")";
    const std::string forward = R"( ORDER BY "NAVN" NULLS FIRST, "ALDER" NULLS FIRST, "_rid")";
    const std::string back =
        R"( ORDER BY "NAVN" DESC NULLS LAST, "ALDER" DESC NULLS LAST, "_rid" DESC)";
    // With equal at -1 the whole key and the row id are compared as one row value. From 0 up, one
    // level of the key is read at a time. After ("N", 5, id 9), level 2 gives the same name and
    // age with a higher id, level 1 the same name with a higher age, and level 0 the later names.
    const auto page = [&](PageQuery kind, int equal) {
        return text(query::page(personer(), kind, equal, m_select, 256, 1024));
    };
    EXPECT_EQ(page(PageQuery::First, -1), select + forward + " LIMIT 256");
    EXPECT_EQ(page(PageQuery::Last, -1), select + back + " LIMIT 256");
    EXPECT_EQ(page(PageQuery::After, -1),
              select + R"( WHERE ("NAVN", "ALDER", "_rid") > (?, ?, ?))" + forward + " LIMIT 1024");
    EXPECT_EQ(page(PageQuery::Before, -1),
              select + R"( WHERE ("NAVN", "ALDER", "_rid") < (?, ?, ?))" + back + " LIMIT 1024");
    // By key level: the first `equal` fields equal, the next past the bound.
    EXPECT_EQ(page(PageQuery::After, 0), select + R"( WHERE "NAVN" > ?)" + forward + " LIMIT ?");
    EXPECT_EQ(page(PageQuery::After, 1),
              select + R"( WHERE "NAVN" = ? AND "ALDER" > ?)" + forward + " LIMIT ?");
    EXPECT_EQ(
        page(PageQuery::After, 2),
        select + R"( WHERE "NAVN" = ? AND "ALDER" = ? AND "_rid" > ?)" + forward + " LIMIT ?");
    EXPECT_EQ(page(PageQuery::Before, 1),
              select + R"( WHERE "NAVN" = ? AND "ALDER" < ?)" + back + " LIMIT ?");
    // Other sizes than above: the first page takes the smaller, 3, and leaves the 5 to the range
    // pages.
    EXPECT_EQ(text(query::page(personer(), PageQuery::First, -1, m_select, 3, 5)),
              select + forward + " LIMIT 3");
}

// Ids that follow each other become a range, and a single id a range of one. Other lists are
// filled up to one of two fixed lengths, here 4 or 6, so only a few statement texts exist to be
// prepared. There is no ORDER BY, so rows must be matched by their id and not by their place in
// the list.
TEST_P(TableQueryTest, RowsByIdsAsARangeOrAFixedList) {
    const std::string select = R"(SELECT "_rid", "_rev", "NAVN", "ALDER" FROM "Personer")";
    const auto ids = [&](const std::vector<qint64>& list) {
        return query::byIds(QStringLiteral("Personer"), m_select, list, 4, 6);
    };
    query::Statement s = ids({5, 6, 7});
    EXPECT_EQ(text(s.sql), select + R"( WHERE "_rid" BETWEEN ? AND ?)");
    EXPECT_EQ(s.params, (QVariantList{5, 7}));
    s = ids({4});
    EXPECT_EQ(text(s.sql), select + R"( WHERE "_rid" BETWEEN ? AND ?)");
    EXPECT_EQ(s.params, (QVariantList{4, 4}));
    // Two ids in four places: the last one is repeated, which adds no row to an IN.
    s = ids({9, 3});
    EXPECT_EQ(text(s.sql), select + R"( WHERE "_rid" IN (?,?,?,?))");
    EXPECT_EQ(s.params, (QVariantList{9, 3, 3, 3}));
    // Five ids are too many for the short list, so the long one is used with one repeat.
    s = ids({1, 3, 5, 7, 9});
    EXPECT_EQ(text(s.sql), select + R"( WHERE "_rid" IN (?,?,?,?,?,?))");
    EXPECT_EQ(s.params, (QVariantList{1, 3, 5, 7, 9, 9}));

    // Reads the id and the order's fields only, without the revision, and has a single list
    // length.
    s = query::keysByIds(personer(), {3, 8}, 3);
    EXPECT_EQ(text(s.sql),
              R"(SELECT "_rid", "NAVN", "ALDER" FROM "Personer" WHERE "_rid" IN (?,?,?))");
    EXPECT_EQ(s.params, (QVariantList{3, 8, 8}));
    EXPECT_EQ(text(query::byId(QStringLiteral("Personer"), m_select)),
              select + R"( WHERE "_rid" = ?)");
}

// With the last argument false a partial key will do, and >= finds the first of several equal
// records. With true the whole key and the row id are compared strictly, which steps past one
// known record.
TEST_P(TableQueryTest, ASeekTakesTheFirstRowAtOrAfterTheKey) {
    const std::string select = R"(SELECT "_rid", "_rev", "NAVN", "ALDER" FROM "Personer")";
    const std::string order = R"( ORDER BY "NAVN" NULLS FIRST, "ALDER" NULLS FIRST, "_rid")";
    EXPECT_EQ(text(query::seek(personer(), m_select, 1, false)),
              select + R"( WHERE ("NAVN") >= (?))" + order + " LIMIT 1");
    EXPECT_EQ(text(query::seek(personer(), m_select, 2, true)),
              select + R"( WHERE ("NAVN", "ALDER", "_rid") > (?, ?, ?))" + order + " LIMIT 1");
}

// The values bind first, then the id and the revision. A row changed since it was read has a
// higher revision, so the statement touches no row; that is how a conflict shows.
TEST_P(TableQueryTest, WritesNameTheRowByIdAndRevision) {
    EXPECT_EQ(text(query::update(QStringLiteral("Personer"),
                                 {QStringLiteral("NAVN"), QStringLiteral("ALDER")})),
              R"(UPDATE "Personer" SET "NAVN" = ?, "ALDER" = ?, "_rev" = "_rev" + 1 )"
              R"(WHERE "_rid" = ? AND "_rev" = ?)");
    EXPECT_EQ(text(query::remove(QStringLiteral("Personer"))),
              R"(DELETE FROM "Personer" WHERE "_rid" = ? AND "_rev" = ?)");
    // Gives one row when the record with that id passes the filter, and none otherwise.
    EXPECT_EQ(text(query::matches(QStringLiteral("Personer"), QStringLiteral(" WHERE (x)"))),
              R"(SELECT 1 FROM "Personer" WHERE (x) AND "_rid" = ?)");
    EXPECT_EQ(text(query::maximum(QStringLiteral("Personer"), QStringLiteral("NR"))),
              R"(SELECT MAX("NR") FROM "Personer")");
    // Names are quoted, inner quotes doubled.
    EXPECT_EQ(text(query::remove(QStringLiteral("Per\"soner"))),
              R"(DELETE FROM "Per""soner" WHERE "_rid" = ? AND "_rev" = ?)");
}

INSTANTIATE_TEST_SUITE_P(Dialects, TableQueryTest, ::testing::Values(&kSqlite, &kPostgres),
                         [](const ::testing::TestParamInfo<const db::Dialect*>& param) {
                             // Becomes the suffix of the test names, so each dialect's name must
                             // be unique and hold only characters that GoogleTest accepts.
                             return param.param->name().toStdString();
                         });

}  // namespace
