#include "db/keyset.h"

#include <algorithm>
#include <iterator>

namespace db {

KeySet::KeySet(int sampleEvery, int unsampled)
    : m_sampleEvery(sampleEvery), m_unsampled(unsampled) {}

std::vector<qint64> KeySet::idsBetween(int start, int end) const {
    return std::vector<qint64>(m_ids.begin() + start, m_ids.begin() + end);
}

int KeySet::find(qint64 id, int hint) const {
    if (hint >= 0 && hint < size() && idAt(hint) == id) return hint;
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : static_cast<int>(it - m_ids.begin());
}

void KeySet::assign(std::vector<qint64> ids) {
    m_ids = std::move(ids);
    m_samples.clear();
}

void KeySet::clear() {
    m_ids.clear();
    m_samples.clear();
}

void KeySet::insertAt(int position, qint64 id) {
    m_ids.insert(m_ids.begin() + position, id);
    for (Sample& s : m_samples) {
        if (s.position >= position) ++s.position;
    }
}

void KeySet::eraseAt(int position) {
    m_ids.erase(m_ids.begin() + position);
    std::erase_if(m_samples, [&](const Sample& s) { return s.position == position; });
    for (Sample& s : m_samples) {
        if (s.position > position) --s.position;
    }
}

std::vector<qint64> KeySet::sampleIds() const {
    std::vector<qint64> ids;
    for (int p = 0; p < size(); p += m_sampleEvery) ids.push_back(idAt(p));
    return ids;
}

int KeySet::seekPosition(const QVariantList& key, int keyFields, qint64 id, qint64 found,
                         const KeyAccess& keys) const {
    const auto below = [&](const Sample& s) {
        const int c = keys.compare(s.key, key, keyFields);
        return c < 0 || (c == 0 && id >= 0 && s.id < id);
    };
    const auto after = std::partition_point(m_samples.begin(), m_samples.end(), below);
    if (found < 0) return after == m_samples.end() ? size() : -1;
    const int lo = after == m_samples.begin() ? 0 : std::prev(after)->position + 1;
    const int hi = after == m_samples.end() ? size() : after->position + 1;
    const auto begin = m_ids.begin() + lo;
    const auto end = m_ids.begin() + std::min(hi, size());
    const auto at = std::find(begin, end, found);
    if (at == end) return -1;
    return static_cast<int>(at - m_ids.begin());
}

int KeySet::lowerBound(const QVariantList& key, int keyFields, qint64 id,
                       const KeyAccess& keys) const {
    const auto below = [&](int position) {
        const int c = keys.compare(keys.keyAt(position), key, keyFields);
        return c < 0 || (c == 0 && id >= 0 && idAt(position) < id);
    };
    int lo = 0;
    int hi = size();
    // Many probes per round trip: the keys of evenly spaced records are read
    // together and narrow the range to one gap between them.
    while (hi - lo > kKeyBatch) {
        std::vector<int> probes;
        for (int j = 1; j <= kKeyBatch; ++j) {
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
                newHi = p;
                break;
            }
        }
        lo = newLo;
        hi = newHi;
    }
    std::vector<int> rest;
    for (int p = lo; p < hi; ++p) rest.push_back(p);
    keys.load(rest);
    while (lo < hi && below(lo)) ++lo;
    return lo;
}

}  // namespace db
