// The record cache without a database: records by id up to a bound, the
// oldest stored going first, and the key cache.

#include <gtest/gtest.h>

#include "db/recordcache.h"

namespace {

using db::CachedRecord;
using db::CacheSizes;
using db::RecordCache;

CachedRecord record(qint64 id, qint64 revision = 1) {
    CachedRecord r;
    r.id = id;
    r.revision = revision;
    return r;
}

// Rows of the hidden columns only: id and revision.
class HiddenRows final : public db::RowSet {
  public:
    explicit HiddenRows(std::vector<std::pair<qint64, qint64>> rows) : m_rows(std::move(rows)) {}
    int rowCount() const override { return static_cast<int>(m_rows.size()); }
    qint64 integer(int row, int column) const override {
        const auto& r = m_rows[static_cast<std::size_t>(row)];
        return column == 0 ? r.first : r.second;
    }
    QVariant value(int row, int column) const override { return integer(row, column); }

  private:
    std::vector<std::pair<qint64, qint64>> m_rows;
};

TEST(RecordCache, TheSizesAreTheTablesUnlessGiven) {
    const RecordCache standard;
    EXPECT_EQ(standard.sizes().page, 256);
    EXPECT_EQ(standard.sizes().rangePage, 1024);
    EXPECT_EQ(standard.sizes().jumpPage, 4);
    EXPECT_EQ(standard.sizes().records, 16u * 256u);
    EXPECT_EQ(standard.sizes().keys, 20000u);
    const RecordCache small(CacheSizes{.page = 2, .records = 3});
    EXPECT_EQ(small.sizes().page, 2);
    EXPECT_EQ(small.sizes().records, 3u);
    EXPECT_EQ(small.sizes().keys, 20000u);
}

TEST(RecordCache, RecordsAreFoundByIdAndReplaced) {
    RecordCache cache;
    EXPECT_EQ(cache.find(1), nullptr);
    cache.store(record(1));
    cache.store(record(2, 5));
    ASSERT_NE(cache.find(2), nullptr);
    EXPECT_EQ(cache.find(2)->revision, 5);
    cache.store(record(2, 6));
    EXPECT_EQ(cache.at(2).revision, 6);
    EXPECT_EQ(cache.size(), 2u);
    cache.erase(1);
    EXPECT_FALSE(cache.contains(1));
    EXPECT_TRUE(cache.contains(2));
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
}

TEST(RecordCache, PastTheBoundTheRecordsStoredFirstGoFirst) {
    RecordCache cache(CacheSizes{.records = 3});
    for (qint64 id : {1, 2, 3}) cache.store(record(id));
    cache.store(record(1, 2));  // stored again: it keeps its place
    cache.store(record(4));
    EXPECT_FALSE(cache.contains(1));
    for (qint64 id : {2, 3, 4}) EXPECT_TRUE(cache.contains(id)) << id;
    cache.store(record(5));
    cache.store(record(6));
    EXPECT_EQ(cache.size(), 3u);
    for (qint64 id : {4, 5, 6}) EXPECT_TRUE(cache.contains(id)) << id;
}

TEST(RecordCache, KeysAreForgottenWholeBeforeTheyPassTheBound) {
    RecordCache cache(CacheSizes{.keys = 4});
    for (qint64 id : {1, 2, 3}) {
        cache.makeRoomForKeys(1);
        cache.storeKey(id, {QVariant(id * 10)});
    }
    ASSERT_NE(cache.findKey(2), nullptr);
    EXPECT_EQ(cache.findKey(2)->value(0).toInt(), 20);
    cache.makeRoomForKeys(1);  // 4 keys fit
    EXPECT_EQ(cache.keyCount(), 3u);
    cache.makeRoomForKeys(2);  // 5 do not
    EXPECT_EQ(cache.keyCount(), 0u);
    cache.storeKey(7, {});
    cache.eraseKey(7);
    EXPECT_EQ(cache.findKey(7), nullptr);
    cache.storeKey(8, {});
    cache.store(record(8));
    cache.clear();
    EXPECT_EQ(cache.findKey(8), nullptr);
    EXPECT_FALSE(cache.contains(8));
}

TEST(RecordCache, APagesRecordsShareItsRows) {
    const auto rows = std::make_shared<HiddenRows>(
        std::vector<std::pair<qint64, qint64>>{{7, 1}, {9, 3}, {4, 2}});
    const auto projection = std::make_shared<db::Projection>();
    const std::vector<CachedRecord> records = db::PageRecords(rows, projection, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, 7);
    EXPECT_EQ(records[1].id, 9);
    EXPECT_EQ(records[1].revision, 3);
    EXPECT_EQ(records[1].row, 1);
    ASSERT_TRUE(records[0].page);
    EXPECT_EQ(records[0].page, records[1].page);
    EXPECT_EQ(records[0].page->rows, rows);
    EXPECT_EQ(records[0].page->projection, projection);
    EXPECT_FALSE(records[0].page->whole);
}

// A page read in order is stored as a run of positions: found by position
// and id, moved when the keyset takes a record in or lets one go, and given
// up for a record stored by id.
TEST(RecordCache, RunsFollowTheKeysetsPositions) {
    auto page = std::make_shared<db::RecordPage>();
    page->rows = std::make_shared<HiddenRows>(
        std::vector<std::pair<qint64, qint64>>{{11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 9}});
    page->projection = std::make_shared<db::Projection>();
    RecordCache cache;
    cache.storeRun(100, page, 4);  // positions 100..103; the fifth row is not stored
    EXPECT_EQ(cache.size(), 4u);
    ASSERT_NE(cache.findAt(101, 12), nullptr);
    EXPECT_EQ(cache.findAt(101, 12)->row, 1);
    EXPECT_EQ(cache.findAt(101, 12)->page, page);
    EXPECT_EQ(cache.findAt(101, 13), nullptr);  // another id at the position
    EXPECT_EQ(cache.findAt(104, 15), nullptr);
    EXPECT_FALSE(cache.contains(12));

    // Positions as (position, id) pairs that the cache must find, then miss.
    const auto found = [&](std::initializer_list<std::pair<int, qint64>> at) {
        for (const auto& [position, id] : at) {
            const db::CachedRecord* r = cache.findAt(position, id);
            EXPECT_TRUE(r && r->id == id) << position << " " << id;
        }
    };
    cache.positionInserted(102);  // 11 12 | new | 13 14
    found({{100, 11}, {101, 12}, {103, 13}, {104, 14}});
    EXPECT_EQ(cache.findAt(102, 13), nullptr);
    cache.positionErased(100);  // 12 | new | 13 14
    found({{100, 12}, {102, 13}, {103, 14}});
    EXPECT_EQ(cache.size(), 3u);
    cache.positionInserted(50);  // before the run: all move on
    found({{101, 12}, {103, 13}, {104, 14}});

    // A record stored by id is newer than its row in the run.
    db::CachedRecord newer = record(13, 2);
    cache.store(newer);
    ASSERT_NE(cache.findAt(103, 13), nullptr);
    EXPECT_EQ(cache.findAt(103, 13)->revision, 2);
    EXPECT_FALSE(cache.findAt(103, 13)->page);
    cache.erase(13);
    EXPECT_EQ(cache.findAt(103, 13), nullptr);
    found({{101, 12}, {104, 14}});
    cache.clear();
    EXPECT_EQ(cache.findAt(101, 12), nullptr);
    EXPECT_EQ(cache.size(), 0u);
}

// Runs count toward the bound; the oldest go first, never the newest.
TEST(RecordCache, PastTheBoundTheOldestRunsGoFirst) {
    const auto run = [](qint64 first) {
        auto page = std::make_shared<db::RecordPage>();
        page->rows = std::make_shared<HiddenRows>(
            std::vector<std::pair<qint64, qint64>>{{first, 1}, {first + 1, 1}});
        page->projection = std::make_shared<db::Projection>();
        return page;
    };
    RecordCache cache(CacheSizes{.records = 3});
    cache.storeRun(0, run(1), 2);
    cache.storeRun(2, run(3), 2);
    EXPECT_EQ(cache.findAt(0, 1), nullptr);
    EXPECT_NE(cache.findAt(2, 3), nullptr);
    EXPECT_EQ(cache.size(), 2u);
    cache.store(record(9));
    cache.store(record(10));  // past the bound: the newest run stays
    EXPECT_NE(cache.findAt(3, 4), nullptr);
    EXPECT_FALSE(cache.contains(9));
    EXPECT_TRUE(cache.contains(10));
}

}  // namespace
