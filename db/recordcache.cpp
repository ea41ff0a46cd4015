#include "db/recordcache.h"

#include <utility>

namespace db {

std::vector<CachedRecord> PageRecords(const std::shared_ptr<const RowSet>& rows,
                                      const std::shared_ptr<const Projection>& projection,
                                      int count) {
    auto page = std::make_shared<RecordPage>();
    page->rows = rows;
    page->projection = projection;
    std::vector<CachedRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        CachedRecord r;
        r.id = rows->integer(i, 0);
        r.revision = rows->integer(i, 1);
        r.page = page;
        r.row = i;
        records.push_back(std::move(r));
    }
    return records;
}

RecordCache::RecordCache(const CacheSizes& sizes) : m_sizes(sizes) {}

const CachedRecord* RecordCache::find(qint64 id) const {
    const auto it = m_records.find(id);
    return it == m_records.end() ? nullptr : &it->second;
}

void RecordCache::store(CachedRecord record) {
    const qint64 id = record.id;
    if (m_records.find(id) == m_records.end()) m_order.push_back(id);
    m_records[id] = std::move(record);
    while (m_records.size() > m_sizes.records && !m_order.empty()) {
        m_records.erase(m_order.front());
        m_order.pop_front();
    }
}

void RecordCache::erase(qint64 id) {
    // Its place in the order goes when it comes to the front.
    m_records.erase(id);
}

const QVariantList* RecordCache::findKey(qint64 id) const {
    const auto it = m_keys.find(id);
    return it == m_keys.end() ? nullptr : &it->second;
}

void RecordCache::storeKey(qint64 id, QVariantList key) {
    m_keys[id] = std::move(key);
}

void RecordCache::eraseKey(qint64 id) {
    m_keys.erase(id);
}

void RecordCache::makeRoomForKeys(std::size_t count) {
    if (m_keys.size() + count > m_sizes.keys) m_keys.clear();
}

void RecordCache::clear() {
    m_records.clear();
    m_order.clear();
    m_keys.clear();
}

}  // namespace db
