#pragma once

#include <QVariant>
#include <QtGlobal>
#include <functional>
#include <vector>

// The keyset of a table: the ids of the matching rows in the order of the
// current index, and samples of their keys.
namespace db {

// Ids in order, each in 32 bits while every one fits there (a table's row
// ids mostly do), else all in 64: a keyset of ten million ids in 40 MB.
// Full, it grows by a quarter, not by doubling: while it copies it holds
// the old ids and the new room together.
class CompactIds {
  public:
    std::size_t size() const { return m_wide ? m_ids64.size() : m_ids32.size(); }
    std::size_t capacity() const { return m_wide ? m_ids64.capacity() : m_ids32.capacity(); }
    bool empty() const { return size() == 0; }
    bool wide() const { return m_wide; }
    qint64 operator[](std::size_t at) const { return m_wide ? m_ids64[at] : m_ids32[at]; }
    void reserve(std::size_t count);
    // Room for every id from lowest to highest, the bounds of a table's row
    // ids, when the span is one a keyset can hold; none otherwise.
    void reserveSpan(qint64 lowest, qint64 highest);
    void push_back(qint64 id);
    void insert(std::size_t at, qint64 id);
    void erase(std::size_t at);
    void clear();
    // The place of an id from `from` up to `to`; `to` when it is not there.
    std::size_t find(qint64 id, std::size_t from, std::size_t to) const;
    // The first place whose id is not below the given one (ascending ids).
    std::size_t lowerBound(qint64 id) const;
    std::vector<qint64> slice(std::size_t from, std::size_t to) const;

  private:
    static bool fits(qint64 id) { return id >= 0 && id <= 0xFFFFFFFFLL; }
    void widen();
    bool m_wide = false;
    std::vector<quint32> m_ids32;
    std::vector<qint64> m_ids64;
};

// What a search over the keyset needs of the keys, which the owner of the
// keyset reads from its table.
struct KeyAccess {
    // Makes the keys of the positions known, in as few reads as it can.
    std::function<void(const std::vector<int>& positions)> load;
    // The key of the record at a position.
    std::function<QVariantList(int position)> keyAt;
    // Two keys in the index's order over their first `fields` fields
    // (negative, 0 or positive).
    std::function<int(const QVariantList& a, const QVariantList& b, int fields)> compare;
};

class KeySet {
  public:
    // Every sampleEvery-th record of the keyset with its key: a key search
    // sought in the index is placed among the positions by these, without
    // reading the keys in between.
    struct Sample {
        int position;
        qint64 id;
        QVariantList key;
    };
    static constexpr int kSampleEvery = 256;
    // Without samples (a keyset that grew since it was sampled) a found
    // record is looked for among all positions while that is quick.
    static constexpr int kUnsampled = 1 << 16;
    // The keys a binary search reads in one round trip.
    static constexpr int kKeyBatch = 15;

    explicit KeySet(int sampleEvery = kSampleEvery, int unsampled = kUnsampled);

    // The count of a keyset not read whole yet is the one it was given.
    int size() const { return m_readRest ? m_count : static_cast<int>(m_ids.size()); }
    bool empty() const { return size() == 0; }
    qint64 idAt(int position) const {
        if (m_readRest && position >= known()) readRest();
        return m_ids[static_cast<std::size_t>(position)];
    }
    // A copy of every id, in 64 bits.
    std::vector<qint64> ids() const {
        readRest();
        return m_ids.slice(0, m_ids.size());
    }
    // The ids from `start` up to `end`.
    std::vector<qint64> idsBetween(int start, int end) const;
    // The position of an id, looked for at `hint` first; -1 when absent.
    int find(qint64 id, int hint = -1) const;
    // Where an id goes in a keyset in insertion order (ascending ids).
    int insertionPlace(qint64 id) const {
        readRest();
        return static_cast<int>(m_ids.lowerBound(id));
    }

    // A new keyset; its samples are gone until setSamples.
    void assign(const std::vector<qint64>& ids);
    void assign(CompactIds ids);
    // A keyset of `count` ids of which only the first are known (the first
    // page, read before the rest): `readRest` assigns the whole keyset, and
    // runs when a position past the known ones, or the whole, is first
    // wanted. The count stands meanwhile.
    void assignFirst(CompactIds first, int count, std::function<void()> readRest);
    // Whether every id is known.
    bool whole() const { return !m_readRest; }
    // The ids known so far, from the first.
    int known() const { return static_cast<int>(m_ids.size()); }
    // Makes the keyset whole (a write changes it in place).
    void readRest() const;
    void clear();
    void insertAt(int position, qint64 id);
    void eraseAt(int position);

    int sampleEvery() const { return m_sampleEvery; }
    // Whether the keyset is large enough to be sampled.
    bool wantsSamples() const { return size() >= 2 * m_sampleEvery; }
    // The ids to sample: every sampleEvery-th from the first.
    std::vector<qint64> sampleIds() const;
    // The samples in order of position; one whose record is gone is left out.
    void setSamples(std::vector<Sample> samples) { m_samples = std::move(samples); }
    const std::vector<Sample>& samples() const { return m_samples; }
    // Whether a found record can be placed by seekPosition at all.
    bool placeable() const {
        readRest();
        return !m_samples.empty() || size() <= m_unsampled;
    }

    // The position of `found`, the record the index gives first at or after
    // the key (after the key and id, with an id >= 0), looked for only among
    // the positions between the two samples around the key (or among all,
    // without samples). `found` < 0: the index has no such record. -1 when
    // it is not there (the table changed since the keyset was read).
    int seekPosition(const QVariantList& key, int keyFields, qint64 id, qint64 found,
                     const KeyAccess& keys) const;
    // The first position whose key is not below the given one (the first
    // keyFields fields; with an id, equal keys order by id), by a binary
    // search reading kKeyBatch keys a round. A key at or before the last
    // known one is looked for among the known positions alone.
    int lowerBound(const QVariantList& key, int keyFields, qint64 id, const KeyAccess& keys) const;

  private:
    int search(const QVariantList& key, int keyFields, qint64 id, const KeyAccess& keys,
               int hi) const;

    int m_sampleEvery;
    int m_unsampled;
    CompactIds m_ids;
    std::vector<Sample> m_samples;
    int m_count = 0;                   // while not whole
    std::function<void()> m_readRest;  // while not whole
};

}  // namespace db
