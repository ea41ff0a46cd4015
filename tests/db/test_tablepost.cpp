// Where a posted record lands in a table of several pages: a new key that
// sorts last, inside the page around the cursor or elsewhere, and edits that
// keep their place or move.

#include <gtest/gtest.h>

#include "db/table.h"
#include "tests/db/tablefixture.h"

namespace {

using testsupport::Backend;

class PostPlacementTest : public tabletest::PagingTest {
  protected:
    std::unique_ptr<db::Table> opened() {
        auto t = table();
        t->setIndexName(QStringLiteral("NAVN"));
        t->open();
        return t;
    }
    // The table's order as another opening reads it: the one to match.
    QStringList storedOrder() {
        auto fresh = opened();
        return column(*fresh, "PERSONNR");
    }
    static QString number(db::Table& t) {
        return t.fieldByName(QStringLiteral("PERSONNR")).asString();
    }
};

// The cursor is put (and the pages around it read) first; the new record's
// place then comes from the last record, the cached page or a search.
TEST_P(PostPlacementTest, ANewRecordLandsWhereTheIndexPutsIt) {
    struct Case {
        const char* name;
        int cursor;     // where the cursor stands when the record is inserted
        QVariant navn;  // the new key
        int alder;
    };
    const Case cases[] = {
        {"sorts last", kRows - 1, QStringLiteral("Z"), 1},
        {"inside the page", 300, m_names[310], 9},
        {"first of the page", 300, m_names[300], -1},
        {"elsewhere, after", 5, m_names[1200], 2},
        {"elsewhere, before", 1500, m_names[40], 3},
        {"an empty name", 800, QVariant(), 4},
        {"before every record", 0, QStringLiteral("0"), 0},
    };
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = opened();
        t->setRecNo(c.cursor);
        // Read the page the cursor stands in, as a grid around it does.
        for (int p = std::max(0, c.cursor - 20); p < std::min(kRows, c.cursor + 20); ++p)
            t->valueAt(p, t->fieldByName(QStringLiteral("NAVN")).index());
        const int newNumber = 10000 + added++;
        t->append();
        t->fieldByName(QStringLiteral("NAVN")).setValue(c.navn);
        t->fieldByName(QStringLiteral("ALDER")).setValue(c.alder);
        t->fieldByName(QStringLiteral("PERSONNR")).setValue(newNumber);
        t->post();
        const QStringList expected = storedOrder();
        EXPECT_EQ(number(*t), QString::number(newNumber));
        EXPECT_EQ(t->recNo(), expected.indexOf(QString::number(newNumber)));
        EXPECT_EQ(column(*t, "PERSONNR"), expected);
    }
}

// An edit that leaves NAVN and ALDER keeps the cursor and the order; one
// that changes NAVN moves the record; one that leaves the filter goes.
TEST_P(PostPlacementTest, AnEditKeepsItsPlaceUnlessItsKeyChanges) {
    auto t = opened();
    t->setRecNo(700);
    const QString edited = number(*t);
    t->edit();
    t->fieldByName(QStringLiteral("INITIALER")).setValue(QStringLiteral("KEPT"));
    t->post();
    EXPECT_EQ(t->recNo(), 700);
    EXPECT_EQ(number(*t), edited);
    EXPECT_EQ(t->fieldByName(QStringLiteral("INITIALER")).asString(), QStringLiteral("KEPT"));
    t->next();
    EXPECT_EQ(number(*t), m_expected[701]);
    t->prior();
    t->edit();
    EXPECT_EQ(t->fieldByName(QStringLiteral("INITIALER")).asString(), QStringLiteral("KEPT"));
    t->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Z"));
    t->post();
    const QStringList expected = storedOrder();
    EXPECT_EQ(expected.indexOf(edited), kRows - 1);
    EXPECT_EQ(t->recNo(), kRows - 1);
    EXPECT_EQ(column(*t, "PERSONNR"), expected);

    auto filtered = opened();
    filtered->setFilterText(QStringLiteral("PERSONNR<800"));
    filtered->setFiltered(true);
    const int count = filtered->recordCount();
    filtered->setRecNo(10);
    const QString leaving = number(*filtered);
    filtered->edit();
    filtered->fieldByName(QStringLiteral("PERSONNR")).setValue(5000);
    filtered->post();
    EXPECT_EQ(filtered->recordCount(), count - 1);
    EXPECT_FALSE(column(*filtered, "PERSONNR").contains(QStringLiteral("5000")));
    EXPECT_FALSE(column(*filtered, "PERSONNR").contains(leaving));
}

// A new record sets a few fields: the rest read back empty, and the
// auto-increment field still gets its number.
TEST_P(PostPlacementTest, ANewRecordWritesOnlyWhatIsSet) {
    auto t = opened();
    t->append();
    t->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("N100"));
    t->post();
    const qint64 nr = t->fieldByName(QStringLiteral("NR")).asInteger();
    EXPECT_GT(nr, 0);
    auto fresh = opened();
    ASSERT_TRUE(fresh->findKey({QStringLiteral("N100")}));
    bool found = false;
    for (; !fresh->eof() &&
           fresh->fieldByName(QStringLiteral("NAVN")).asString() == QStringLiteral("N100");
         fresh->next()) {
        if (fresh->fieldByName(QStringLiteral("NR")).asInteger() != nr) continue;
        found = true;
        for (const char* name : {"INITIALER", "ALDER", "PERSONNR", "START", "NOTAT", "BILDE"})
            EXPECT_TRUE(fresh->fieldByName(QString::fromLatin1(name)).isNull()) << name;
    }
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Backends, PostPlacementTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendName);

}  // namespace
