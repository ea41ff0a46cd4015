// The keyset without a database: the ids in order, their samples, and the
// searches over them, with the keys held here.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "db/keyset.h"

namespace {

using db::KeySet;

// Records keyed by one number each, in key order; the id is the record's
// place in insertion order.
class KeySetTest : public ::testing::Test {
  protected:
    void fill(KeySet& set, const std::vector<std::pair<qint64, int>>& records) {
        std::vector<qint64> ids;
        for (const auto& [id, key] : records) {
            ids.push_back(id);
            m_keys[id] = key;
        }
        set.assign(ids);
    }
    void sample(KeySet& set) {
        std::vector<KeySet::Sample> samples;
        int position = 0;
        for (qint64 id : set.sampleIds()) {
            samples.push_back({position, id, {m_keys[id]}});
            position += set.sampleEvery();
        }
        set.setSamples(std::move(samples));
    }
    db::KeyAccess access(const KeySet& set) {
        return db::KeyAccess{
            [this](const std::vector<int>& positions) {
                ++m_loads;
                m_loaded += static_cast<int>(positions.size());
            },
            [this, &set](int position) { return QVariantList{m_keys[set.idAt(position)]}; },
            [](const QVariantList& a, const QVariantList& b, int fields) {
                for (int i = 0; i < fields; ++i) {
                    const int x = a.value(i).toInt();
                    const int y = b.value(i).toInt();
                    if (x != y) return x < y ? -1 : 1;
                }
                return 0;
            }};
    }
    std::map<qint64, int> m_keys;
    int m_loads = 0;
    int m_loaded = 0;
};

TEST_F(KeySetTest, IdsAreInsertedAndErasedAtPositions) {
    KeySet set;
    EXPECT_TRUE(set.empty());
    set.assign({10, 20, 30});
    set.insertAt(1, 15);
    set.insertAt(4, 40);
    EXPECT_EQ(set.ids(), (std::vector<qint64>{10, 15, 20, 30, 40}));
    set.eraseAt(0);
    EXPECT_EQ(set.ids(), (std::vector<qint64>{15, 20, 30, 40}));
    EXPECT_EQ(set.size(), 4);
    EXPECT_EQ(set.idAt(2), 30);
    EXPECT_EQ(set.idsBetween(1, 3), (std::vector<qint64>{20, 30}));
    EXPECT_EQ(set.find(30), 2);
    EXPECT_EQ(set.find(30, 2), 2);
    EXPECT_EQ(set.find(30, 0), 2);  // a wrong hint is only a first look
    EXPECT_EQ(set.find(99), -1);
    set.clear();
    EXPECT_TRUE(set.empty());
}

TEST_F(KeySetTest, SamplesFollowInsertsAndErases) {
    KeySet set(2);
    std::vector<std::pair<qint64, int>> records;
    for (int i = 0; i < 6; ++i) records.push_back({i + 1, i * 10});
    fill(set, records);
    EXPECT_TRUE(set.wantsSamples());
    EXPECT_EQ(set.sampleIds(), (std::vector<qint64>{1, 3, 5}));
    sample(set);
    set.insertAt(3, 99);  // after the sample at 2
    set.eraseAt(0);       // the first sample goes with its record
    std::vector<std::pair<int, qint64>> samples;
    for (const KeySet::Sample& s : set.samples()) samples.push_back({s.position, s.id});
    EXPECT_EQ(samples, (std::vector<std::pair<int, qint64>>{{1, 3}, {4, 5}}));
    EXPECT_EQ(set.idAt(1), 3);
    EXPECT_EQ(set.idAt(4), 5);
    set.assign({1, 2});
    EXPECT_TRUE(set.samples().empty());
    EXPECT_FALSE(set.wantsSamples());
}

TEST_F(KeySetTest, LowerBoundFindsTheFirstPositionNotBelowTheKey) {
    KeySet set;
    std::vector<std::pair<qint64, int>> records;
    // Keys 0, 0, 2, 2, 4, ...; the ids ascend.
    for (int i = 0; i < 100; ++i) records.push_back({i + 1, (i / 2) * 2});
    fill(set, records);
    const db::KeyAccess keys = access(set);
    EXPECT_EQ(set.lowerBound({0}, 1, -1, keys), 0);
    EXPECT_EQ(set.lowerBound({1}, 1, -1, keys), 2);
    EXPECT_EQ(set.lowerBound({2}, 1, -1, keys), 2);
    EXPECT_EQ(set.lowerBound({97}, 1, -1, keys), 98);
    EXPECT_EQ(set.lowerBound({98}, 1, -1, keys), 98);
    EXPECT_EQ(set.lowerBound({99}, 1, -1, keys), 100);
    EXPECT_EQ(set.lowerBound({-5}, 1, -1, keys), 0);
    // With an id: equal keys order by it.
    EXPECT_EQ(set.lowerBound({50}, 1, 51, keys), 50);
    EXPECT_EQ(set.lowerBound({50}, 1, 52, keys), 51);
    EXPECT_EQ(set.lowerBound({50}, 1, 53, keys), 52);
    // Over no fields every key is equal.
    EXPECT_EQ(set.lowerBound({}, 0, -1, keys), 0);
    EXPECT_TRUE(KeySet().lowerBound({1}, 1, -1, keys) == 0);
}

TEST_F(KeySetTest, LowerBoundReadsTheKeysInBatches) {
    KeySet set;
    std::vector<std::pair<qint64, int>> records;
    for (int i = 0; i < 10000; ++i) records.push_back({i + 1, i});
    fill(set, records);
    EXPECT_EQ(set.lowerBound({4321}, 1, -1, access(set)), 4321);
    // Each round narrows the range to one of kKeyBatch + 1 gaps.
    EXPECT_LE(m_loads, 5);
    EXPECT_LE(m_loaded, 5 * KeySet::kKeyBatch);
}

TEST_F(KeySetTest, SeekPositionPlacesAFoundRecordBetweenTheSamples) {
    KeySet set(4);
    std::vector<std::pair<qint64, int>> records;
    for (int i = 0; i < 16; ++i) records.push_back({100 + i, i * 10});
    fill(set, records);
    sample(set);  // at 0, 4, 8, 12: keys 0, 40, 80, 120
    const db::KeyAccess keys = access(set);
    EXPECT_TRUE(set.placeable());
    // The key 55 lies between the samples at 4 and 8: the found record is
    // looked for at positions 5 to 8.
    EXPECT_EQ(set.seekPosition({55}, 1, -1, 106, keys), 6);
    EXPECT_EQ(set.seekPosition({55}, 1, -1, 108, keys), 8);
    EXPECT_EQ(set.seekPosition({55}, 1, -1, 104, keys), -1);  // not where the key lies
    EXPECT_EQ(set.seekPosition({55}, 1, -1, 999, keys), -1);  // not in the keyset
    EXPECT_EQ(set.seekPosition({0}, 1, -1, 100, keys), 0);
    // Nothing at or after the key: the end, when the key is past the last sample.
    EXPECT_EQ(set.seekPosition({500}, 1, -1, -1, keys), 16);
    EXPECT_EQ(set.seekPosition({55}, 1, -1, -1, keys), -1);
    // With an id, a sample of the same key and a lower id is below.
    EXPECT_EQ(set.seekPosition({80}, 1, 109, 110, keys), 10);
    EXPECT_EQ(set.seekPosition({40}, 1, 103, 104, keys), 4);
    EXPECT_EQ(m_loads, 0);  // the samples hold the keys
}

TEST_F(KeySetTest, WithoutSamplesOnlyASmallKeysetIsPlaceable) {
    KeySet small(4, 16);
    std::vector<std::pair<qint64, int>> records;
    for (int i = 0; i < 16; ++i) records.push_back({i + 1, i});
    fill(small, records);
    EXPECT_TRUE(small.placeable());
    EXPECT_EQ(small.seekPosition({7}, 1, -1, 8, access(small)), 7);
    small.insertAt(16, 17);
    EXPECT_FALSE(small.placeable());
    sample(small);
    EXPECT_TRUE(small.placeable());
}

// Ids that fit 32 bits are held so; a larger one turns the whole keyset to
// 64 bits, and no id is ever taken for another by its lower half.
TEST_F(KeySetTest, IdsOfThirtyTwoAndSixtyFourBits) {
    constexpr qint64 kWide = (qint64(1) << 32) + 20;  // lower half 20
    struct Case {
        const char* name;
        std::vector<qint64> ids;
        bool wide;
    };
    const Case cases[] = {
        {"narrow", {10, 20, 30, 0xFFFFFFFFLL}, false},
        {"wide", {10, 20, kWide, kWide + 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::CompactIds compact;
        for (qint64 id : c.ids) compact.push_back(id);
        EXPECT_EQ(compact.wide(), c.wide);
        KeySet set;
        set.assign(std::move(compact));
        EXPECT_EQ(set.ids(), c.ids);
        EXPECT_EQ(set.idAt(3), c.ids[3]);
        EXPECT_EQ(set.find(c.ids[3]), 3);
        EXPECT_EQ(set.find(c.wide ? 0xFFFFFFFFLL : kWide), -1);
        EXPECT_EQ(set.insertionPlace(15), 1);
        EXPECT_EQ(set.insertionPlace(c.ids[3] + 1), 4);
    }
    // A narrow keyset takes a wide id in: every id stays what it was.
    KeySet set;
    set.assign(std::vector<qint64>{5, 20, 40});
    EXPECT_EQ(set.find(kWide), -1);
    EXPECT_EQ(set.insertionPlace(kWide), 3);
    set.insertAt(2, kWide);
    set.insertAt(0, 1);
    EXPECT_EQ(set.ids(), (std::vector<qint64>{1, 5, 20, kWide, 40}));
    EXPECT_EQ(set.find(kWide), 3);
    EXPECT_EQ(set.find(20), 2);
    set.eraseAt(3);
    EXPECT_EQ(set.ids(), (std::vector<qint64>{1, 5, 20, 40}));
    EXPECT_EQ(set.idsBetween(1, 3), (std::vector<qint64>{5, 20}));
}

}  // namespace

namespace {

// A keyset of which only the first ids are known: its count stands, the
// known part answers alone, and the rest is read once, when a position past
// it, a search beyond it or a change is first wanted.
TEST_F(KeySetTest, TheRestOfAKeysetIsReadWhenFirstWanted) {
    std::vector<std::pair<qint64, int>> records;
    for (int i = 0; i < 1000; ++i) records.emplace_back(i + 1, i * 2);
    KeySet whole;
    fill(whole, records);
    const std::vector<qint64> all = whole.ids();

    const struct {
        const char* what;
        std::function<void(KeySet&)> use;
        bool readsRest;
    } cases[] = {
        {"a known position", [](KeySet& s) { EXPECT_EQ(s.idAt(99), 100); }, false},
        {"a known id", [](KeySet& s) { EXPECT_EQ(s.find(50, 3), 49); }, false},
        {"a search among the known keys",
         [this](KeySet& s) { EXPECT_EQ(s.lowerBound({101}, 1, -1, access(s)), 51); }, false},
        {"a position past them", [](KeySet& s) { EXPECT_EQ(s.idAt(100), 101); }, true},
        {"an id past them", [](KeySet& s) { EXPECT_EQ(s.find(700), 699); }, true},
        {"a search past them",
         [this](KeySet& s) { EXPECT_EQ(s.lowerBound({1001}, 1, -1, access(s)), 501); }, true},
        {"an insert", [](KeySet& s) { s.insertAt(5, 5000); }, true},
        {"the ids between the ends", [](KeySet& s) { EXPECT_EQ(s.idsBetween(98, 102).size(), 4u); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeySet set;
        int reads = 0;
        db::CompactIds first;
        for (std::size_t i = 0; i < 100; ++i) first.push_back(all[i]);
        set.assignFirst(std::move(first), 1000, [&] {
            ++reads;
            set.assign(all);
        });
        EXPECT_EQ(set.size(), 1000);
        EXPECT_FALSE(set.whole());
        c.use(set);
        EXPECT_EQ(reads, c.readsRest ? 1 : 0);
        EXPECT_EQ(set.whole(), c.readsRest);
        set.readRest();
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(set.size(), c.what == std::string("an insert") ? 1001 : 1000);
    }
}

}  // namespace
