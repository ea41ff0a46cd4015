/*
 * Keeps the row ids of an ordered set of records and finds positions in it by id or by key.
 * CompactIds stores them in 32 bits each until one does not fit, then moves them all to 64. KeySet
 * may start with only the first ids and a callback that fetches the rest; its methods call
 * readRest before work that needs the whole set. Key samples narrow seekPosition to a stretch of
 * ids, while lowerBound compares keys loaded in batches through KeyAccess.
 */
#include "db/keyset.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace db {

void CompactIds::reserve(std::size_t count) {
    if (m_wide)
        m_ids64.reserve(count);
    else
        m_ids32.reserve(count);
}

void CompactIds::reserveSpan(qint64 lowest, qint64 highest) {
    const qint64 span = highest - lowest;
    if (lowest > highest || span >= (qint64(1) << 31)) return;
    // Only room: ids far apart may ask more than the memory there is, and
    // the array then grows as it fills instead.
    try {
        // Both ends count: ids 10 to 14 have a span of 4 and need room for 5.
        reserve(static_cast<std::size_t>(span) + 1);
    } catch (const std::bad_alloc&) {
    }
}

namespace {

// Grows a full array by a quarter, and by at least 1024: 1000 ids get room for 2024, 8000 for
// 10000. This leaves less unused memory than doubling, yet appending stays cheap on average.
template <typename T>
void makeRoom(std::vector<T>& ids) {
    if (ids.size() < ids.capacity()) return;
    ids.reserve(ids.size() + std::max<std::size_t>(ids.size() / 4, 1024));
}

}  // namespace

void CompactIds::widen() {
    // Room reserved earlier is carried over, with at least one place for the id that caused the
    // change. m_wide is set last, so if this allocation fails the narrow array is still whole and
    // in use.
    m_ids64.reserve(std::max(m_ids32.capacity(), m_ids32.size() + 1));
    m_ids64.assign(m_ids32.begin(), m_ids32.end());
    // Assigning a new vector gives the memory back; clear() would keep the capacity.
    m_ids32 = std::vector<quint32>();
    m_wide = true;
}

void CompactIds::push_back(qint64 id) {
    if (!m_wide && !fits(id)) widen();
    if (m_wide) {
        makeRoom(m_ids64);
        m_ids64.push_back(id);
    } else {
        makeRoom(m_ids32);
        m_ids32.push_back(static_cast<quint32>(id));
    }
}

void CompactIds::insert(std::size_t at, qint64 id) {
    if (!m_wide && !fits(id)) widen();
    const auto offset = static_cast<std::ptrdiff_t>(at);
    if (m_wide) {
        makeRoom(m_ids64);
        m_ids64.insert(m_ids64.begin() + offset, id);
    } else {
        makeRoom(m_ids32);
        m_ids32.insert(m_ids32.begin() + offset, static_cast<quint32>(id));
    }
}

// Erasing the last id that needed 64 bits does not make the array narrow again; only clear() does.
void CompactIds::erase(std::size_t at) {
    const auto offset = static_cast<std::ptrdiff_t>(at);
    if (m_wide)
        m_ids64.erase(m_ids64.begin() + offset);
    else
        m_ids32.erase(m_ids32.begin() + offset);
}

void CompactIds::clear() {
    m_ids32 = std::vector<quint32>();
    m_ids64 = std::vector<qint64>();
    m_wide = false;
}

// Searches from up to but not including to, and returns to when the id is not there. The scan is
// linear because the ids need not be in ascending order.
std::size_t CompactIds::find(qint64 id, std::size_t from, std::size_t to) const {
    const auto begin = static_cast<std::ptrdiff_t>(from);
    const auto end = static_cast<std::ptrdiff_t>(to);
    if (m_wide)
        return static_cast<std::size_t>(
            std::find(m_ids64.begin() + begin, m_ids64.begin() + end, id) - m_ids64.begin());
    // An id outside 32 bits is in no narrow array.
    if (!fits(id)) return to;
    return static_cast<std::size_t>(
        std::find(m_ids32.begin() + begin, m_ids32.begin() + end, static_cast<quint32>(id)) -
        m_ids32.begin());
}

// A binary search, so unlike find it needs the ids in ascending order.
std::size_t CompactIds::lowerBound(qint64 id) const {
    if (m_wide)
        return static_cast<std::size_t>(std::lower_bound(m_ids64.begin(), m_ids64.end(), id) -
                                        m_ids64.begin());
    // The narrow array holds no negative ids, so a negative one sorts before them all. Cast to
    // quint32, -1 would become 4294967295 and land at the other end.
    if (id < 0) return 0;
    if (!fits(id)) return m_ids32.size();
    return static_cast<std::size_t>(
        std::lower_bound(m_ids32.begin(), m_ids32.end(), static_cast<quint32>(id)) -
        m_ids32.begin());
}

std::vector<qint64> CompactIds::slice(std::size_t from, std::size_t to) const {
    std::vector<qint64> ids;
    ids.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) ids.push_back((*this)[i]);
    return ids;
}

KeySet::KeySet(int sampleEvery, int unsampled)
    : m_sampleEvery(sampleEvery), m_unsampled(unsampled) {}

std::vector<qint64> KeySet::idsBetween(int start, int end) const {
    // end is exclusive, so a range inside the part already read does not fetch the rest.
    if (end > known()) readRest();
    return m_ids.slice(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
}

int KeySet::find(qint64 id, int hint) const {
    // A right hint saves the scan; a wrong or outdated one costs a single comparison.
    if (hint >= 0 && hint < known() && idAt(hint) == id) return hint;
    std::size_t at = m_ids.find(id, 0, m_ids.size());
    if (at == m_ids.size() && m_readRest) {
        readRest();
        // Starts again from 0, since the read replaces the ids and does not just append to them.
        at = m_ids.find(id, 0, m_ids.size());
    }
    return at == m_ids.size() ? -1 : static_cast<int>(at);
}

void KeySet::assign(const std::vector<qint64>& ids) {
    CompactIds compact;
    compact.reserve(ids.size());
    for (qint64 id : ids) compact.push_back(id);
    assign(std::move(compact));
}

void KeySet::assign(CompactIds ids) {
    m_ids = std::move(ids);
    // The samples and the pending read belong to the old ids and would give wrong positions for
    // the new.
    m_samples.clear();
    m_readRest = nullptr;
}

void KeySet::assignFirst(CompactIds first, int count, std::function<void()> readRest) {
    assign(std::move(first));
    // The first ids are already the whole set, so the callback is dropped. Otherwise it must be
    // stored after assign, which clears m_readRest.
    if (count <= known()) return;
    m_count = count;
    m_readRest = std::move(readRest);
}

// Does nothing when no read is pending. Assigning the keyset clears m_readRest, so the read runs
// once; if it throws before that, it stays pending and the next call tries again.
void KeySet::readRest() const {
    if (!m_readRest) return;
    // A copy: the read assigns the keyset, and this with it.
    const std::function<void()> read = m_readRest;
    read();
}

void KeySet::clear() {
    m_ids.clear();
    m_samples.clear();
    m_readRest = nullptr;
}

void KeySet::insertAt(int position, qint64 id) {
    readRest();
    m_ids.insert(static_cast<std::size_t>(position), id);
    // Samples at or after the new record move with their records: inserting at 3 turns a sample at
    // 3 into 4 and leaves one at 2.
    for (Sample& s : m_samples) {
        if (s.position >= position) ++s.position;
    }
}

void KeySet::eraseAt(int position) {
    readRest();
    m_ids.erase(static_cast<std::size_t>(position));
    // The erased record's sample must go before the others shift, or the one at position + 1 would
    // move down onto position and be removed too.
    std::erase_if(m_samples, [&](const Sample& s) { return s.position == position; });
    for (Sample& s : m_samples) {
        if (s.position > position) --s.position;
    }
}

std::vector<qint64> KeySet::sampleIds() const {
    readRest();
    std::vector<qint64> ids;
    // With m_sampleEvery 100 and 250 records this takes positions 0, 100 and 200. A step of 0
    // would never end.
    for (int p = 0; p < size(); p += m_sampleEvery) ids.push_back(idAt(p));
    return ids;
}

int KeySet::seekPosition(const QVariantList& key, int keyFields, qint64 id, qint64 found,
                         const KeyAccess& keys) const {
    readRest();
    const auto below = [&](const Sample& s) {
        const int c = keys.compare(s.key, key, keyFields);
        return c < 0 || (c == 0 && id >= 0 && s.id < id);
    };
    // Needs the samples in the order of the records; after is the first one not below the key.
    const auto after = std::partition_point(m_samples.begin(), m_samples.end(), below);
    // Without a found record the answer can only be the end. A sample at or after the key
    // contradicts that, and -1 says the samples cannot settle it.
    if (found < 0) return after == m_samples.end() ? size() : -1;
    // The record lies after the last sample below the key and no later than the next sample, which
    // is itself included. With samples at 0, 100 and 200 and the first two below, positions 101 to
    // 200 are scanned.
    const int lo = after == m_samples.begin() ? 0 : std::prev(after)->position + 1;
    const int hi = after == m_samples.end() ? size() : after->position + 1;
    const auto end = static_cast<std::size_t>(std::min(hi, size()));
    const std::size_t at = m_ids.find(found, static_cast<std::size_t>(lo), end);
    return at == end ? -1 : static_cast<int>(at);
}

int KeySet::lowerBound(const QVariantList& key, int keyFields, qint64 id,
                       const KeyAccess& keys) const {
    if (m_readRest && known() > 0) {
        const int last = known() - 1;
        const int c = keys.compare(keys.keyAt(last), key, keyFields);
        // If the last known record is not below the key, the answer is in the part already read
        // and the rest need not be fetched.
        if (c > 0 || (c == 0 && (id < 0 || idAt(last) >= id)))
            return search(key, keyFields, id, keys, known());
    }
    readRest();
    return search(key, keyFields, id, keys, size());
}

int KeySet::search(const QVariantList& key, int keyFields, qint64 id, const KeyAccess& keys,
                   int hi) const {
    // Equal keys are told apart by id. A negative id leaves that out, so the search stops at the
    // first record with the key.
    const auto below = [&](int position) {
        const int c = keys.compare(keys.keyAt(position), key, keyFields);
        return c < 0 || (c == 0 && id >= 0 && idAt(position) < id);
    };
    int lo = 0;
    // Many probes per round trip: the keys of evenly spaced records are read
    // together and narrow the range to one gap between them.
    while (hi - lo > kKeyBatch) {
        std::vector<int> probes;
        for (int j = 1; j <= kKeyBatch; ++j) {
            // Were kKeyBatch 9, a range of 1000 would be probed at lo + 100, 200 and so on to 900.
            // The product is taken in 64 bits because it can exceed an int.
            probes.push_back(lo + static_cast<int>((static_cast<qint64>(hi - lo) * j) /
                                                   static_cast<qint64>(kKeyBatch + 1)));
        }
        keys.load(probes);
        int newLo = lo;
        int newHi = hi;
        for (int p : probes) {
            if (below(p)) {
                newLo = p + 1;
            } else {
                // The first probe not below may itself be the answer. It becomes the exclusive
                // end, which is still returned if everything before it is below.
                newHi = p;
                break;
            }
        }
        lo = newLo;
        hi = newHi;
    }
    // At most kKeyBatch positions are left, so one load covers them and a plain scan finishes. If
    // all are below, the result is hi.
    std::vector<int> rest;
    for (int p = lo; p < hi; ++p) rest.push_back(p);
    keys.load(rest);
    while (lo < hi && below(lo)) ++lo;
    return lo;
}

}  // namespace db
