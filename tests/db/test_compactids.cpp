// The compact id array of a keyset: how it grows and widens, and the room a
// backend makes for a whole table's keyset before reading it.

#include <gtest/gtest.h>

#include <QVariant>
#include <memory>
#include <vector>

#include "db/keyset.h"
#include "db/schemabuilder.h"
#include "tests/db/backendfixture.h"

namespace {

using db::CompactIds;
using db::FieldDef;
using db::FieldType;
using testsupport::Backend;

constexpr qint64 kWide = (qint64(1) << 32) + 7;

std::vector<qint64> all(const CompactIds& ids) {
    return ids.slice(0, ids.size());
}

// Room made for a span is used to the end before the array grows, and it
// grows by less than doubling; a wide id after many narrow ones turns every
// id to 64 bits unchanged, the room with them.
TEST(CompactIdsTest, GrowsWithinItsRoomAndWidensKeepingEveryId) {
    CompactIds ids;
    ids.reserveSpan(1, 3000);
    EXPECT_EQ(ids.capacity(), 3000u);
    std::vector<qint64> expected;
    for (qint64 id = 1; id <= 3000; ++id) {
        ids.push_back(id);
        expected.push_back(id);
    }
    EXPECT_EQ(ids.capacity(), 3000u);
    ids.push_back(0xFFFFFFFFLL);
    expected.push_back(0xFFFFFFFFLL);
    EXPECT_GT(ids.capacity(), 3001u);
    EXPECT_LT(ids.capacity(), 6000u);
    EXPECT_FALSE(ids.wide());
    const std::size_t room = ids.capacity();

    ids.push_back(kWide);
    expected.push_back(kWide);
    ids.insert(2, kWide + 1);
    expected.insert(expected.begin() + 2, kWide + 1);
    EXPECT_TRUE(ids.wide());
    EXPECT_GE(ids.capacity(), room);
    EXPECT_EQ(all(ids), expected);
    EXPECT_EQ(ids.find(kWide, 0, ids.size()), 3002u);
    EXPECT_EQ(ids.find(7, 0, ids.size()), 7u);
}

// A span too large for a keyset, or an empty one, makes no room.
TEST(CompactIdsTest, ReservesNothingForASpanItCannotHold) {
    const struct {
        const char* name;
        qint64 lowest;
        qint64 highest;
    } cases[] = {
        {"reversed", 10, 9},
        {"beyond 31 bits", 1, kWide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompactIds ids;
        ids.reserveSpan(c.lowest, c.highest);
        EXPECT_EQ(ids.capacity(), 0u);
    }
}

constexpr FieldDef kFields[] = {{.name = "N", .type = FieldType::Int32}};
const db::TableDef kTable{.objectName = "IdTable", .tableName = "Ider", .fields = kFields};

class CompactKeysetTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        m_world = std::make_unique<testsupport::BackendWorld>(GetParam(), m_env);
        m_world->create(kTable);
        m_stored = db::StoredTableName(connection(), QStringLiteral("Ider"));
        connection().begin();
        for (int n = 1; n <= kRows; ++n) connection().insert(m_stored, {QStringLiteral("N")}, {n});
        connection().commit();
    }
    db::Connection& connection() { return *m_world->session().connection(m_world->alias()); }
    // The keyset in descending N: the lowest ids last.
    QString keyset() const {
        return QStringLiteral("SELECT \"_rid\" FROM ") + db::Dialect::quote(m_stored) +
               QStringLiteral(" ORDER BY \"N\" DESC");
    }

    static constexpr int kRows = 1500;
    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    QString m_stored;
};

// The whole table's keyset is read into room made once for its row ids.
TEST_P(CompactKeysetTest, AWholeTableIsReadIntoRoomMadeOnce) {
    const CompactIds ids = connection().queryCompactIds(keyset(), {}, m_stored);
    EXPECT_EQ(all(ids), connection().queryIds(keyset()));
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(ids.capacity(), static_cast<std::size_t>(kRows));
    EXPECT_FALSE(ids.wide());
}

// A row id beyond 32 bits read after many small ones: every id comes back.
TEST_P(CompactKeysetTest, AWideIdAfterManyNarrowOnesKeepsEveryId) {
    const QString table = db::Dialect::quote(m_stored);
    connection().execute(
        QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (\"_rid\", \"_rev\", \"N\") ") +
            (GetParam() == Backend::Postgres ? QStringLiteral("OVERRIDING SYSTEM VALUE ")
                                             : QString()) +
            QStringLiteral("VALUES (?, 1, 0)"),
        {kWide});
    const CompactIds ids = connection().queryCompactIds(keyset(), {}, m_stored);
    const std::vector<qint64> expected = connection().queryIds(keyset());
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kRows) + 1);
    EXPECT_EQ(expected.back(), kWide);
    EXPECT_TRUE(ids.wide());
    EXPECT_EQ(all(ids), expected);
}

INSTANTIATE_TEST_SUITE_P(Backends, CompactKeysetTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendName);

}  // namespace
