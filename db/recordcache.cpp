/*
 * Keeps table records in two ways, singly by id and as runs of positions that point into shared
 * pages, and evicts once both together pass a bound. findAt asks the records stored by id before
 * the runs, so a newer copy wins over a page's row. Runs know only positions, so positionInserted
 * and positionErased have to be called when the keyset changes. m_runRows must follow each change
 * of a run's count, because size() and with it evict() rely on it.
 */
#include "db/recordcache.h"

#include <algorithm>
#include <utility>

namespace db {

// The records share one page, which keeps the row set alive as long as one of them is. Columns 0
// and 1 are id and revision, and `count` must not exceed the rows read.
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
    dropFromRuns(id);
    if (m_records.find(id) == m_records.end()) m_order.push_back(id);
    m_records[id] = std::move(record);
    evict();
}

void RecordCache::erase(qint64 id) {
    dropFromRuns(id);
    // Its place in the order goes when it comes to the front.
    m_records.erase(id);
}

void RecordCache::evict() {
    // The newest run stays: it is the page being read.
    while (size() > m_sizes.records && m_runs.size() > 1) {
        m_runRows -= static_cast<std::size_t>(m_runs.front().count);
        m_runs.pop_front();
    }
    while (size() > m_sizes.records && !m_order.empty()) {
        m_records.erase(m_order.front());
        m_order.pop_front();
    }
}

void RecordCache::storeRun(int start, const std::shared_ptr<RecordPage>& page, int count) {
    if (count <= 0) return;
    // Older runs over the same positions are left in place; findAt meets this one first.
    m_runs.push_back(Run{start, count, 0, page});
    m_runRows += static_cast<std::size_t>(count);
    evict();
}

const CachedRecord* RecordCache::findAt(int position, qint64 id) const {
    if (const CachedRecord* stored = find(id)) return stored;
    // The newest first: a position read again holds what was read last.
    for (auto run = m_runs.rbegin(); run != m_runs.rend(); ++run) {
        if (position < run->start || position >= run->start + run->count) continue;
        // In a run from position 100 with offset 20, position 130 is row 20 + 130 - 100 = 50.
        const int row = run->offset + position - run->start;
        const RowSet& rows = *run->page->rows;
        // The run may hold another record at this position; an older run then gets its turn.
        if (rows.integer(row, 0) != id) continue;
        // m_view is reused for each hit in a run, and holds on to its page even after the run is
        // evicted.
        if (m_view.page != run->page) m_view.page = run->page;
        m_view.id = id;
        m_view.revision = rows.integer(row, 1);
        m_view.row = row;
        return &m_view;
    }
    return nullptr;
}

// A record stored by id is newer than its row in a run: the row goes, the
// run split around it. Each page is searched by its sorted ids, not row by
// row: a search stores its record among pages of a thousand rows.
void RecordCache::dropFromRuns(qint64 id) {
    bool dropped = false;
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        RecordPage& page = *m_runs[i].page;
        // Built once per page and shared by the runs split from it.
        if (page.idRows.empty() && page.rows->rowCount() > 0) {
            const int rowCount = page.rows->rowCount();
            page.idRows.reserve(static_cast<std::size_t>(rowCount));
            for (int r = 0; r < rowCount; ++r)
                page.idRows.emplace_back(page.rows->integer(r, 0), r);
            std::sort(page.idRows.begin(), page.idRows.end());
        }
        const Run& run = m_runs[i];
        // Row -1 sorts before the real rows, so the search lands on the id's first one.
        for (auto it = std::lower_bound(page.idRows.begin(), page.idRows.end(),
                                        std::pair<qint64, int>(id, -1));
             it != page.idRows.end() && it->first == id; ++it) {
            const int k = it->second - run.offset;
            if (k < 0 || k >= run.count) continue;
            // Positions 10..14 at offset 0 that lose row 2 become 10..11 and 13..14 at offset 3.
            // Later positions don't move, as the record still has its place. `after` is built
            // before the insert, which invalidates `run`.
            Run after{run.start + k + 1, run.count - k - 1, run.offset + k + 1, run.page};
            m_runs[i].count = k;
            --m_runRows;
            dropped = true;
            if (after.count > 0)
                m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, after);
            break;
        }
    }
    if (dropped) dropEmptyRuns();
}

// An insertion at 12 splits a run 10..14 into 10..11 and 13..15; no row is lost, so m_runRows
// stays.
void RecordCache::positionInserted(int position) {
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        Run& run = m_runs[i];
        if (run.start >= position) {
            ++run.start;
        } else if (position < run.start + run.count) {
            const int before = position - run.start;
            Run after{position + 1, run.count - before, run.offset + before, run.page};
            run.count = before;
            m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, after);
            // Steps over the second half, whose start already allows for the insertion.
            ++i;
        }
    }
}

// Erasing 12 from a run 10..14 leaves 10..11 and a second run 12..13, which skips the erased row
// by its offset.
void RecordCache::positionErased(int position) {
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        Run& run = m_runs[i];
        if (run.start > position) {
            --run.start;
        } else if (position < run.start + run.count) {
            const int before = position - run.start;
            Run after{position, run.count - before - 1, run.offset + before + 1, run.page};
            run.count = before;
            --m_runRows;
            if (after.count > 0) {
                m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, after);
                ++i;
            }
        }
    }
    dropEmptyRuns();
}

// Empty runs count no rows, so m_runRows needs no change.
void RecordCache::dropEmptyRuns() {
    std::erase_if(m_runs, [](const Run& run) { return run.count == 0; });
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

// storeKey checks no bound, so this has to come first. With 19990 keys and a bound of 20000, room
// for 20 more empties the map.
void RecordCache::makeRoomForKeys(std::size_t count) {
    if (m_keys.size() + count > m_sizes.keys) m_keys.clear();
}

void RecordCache::clear() {
    m_runs.clear();
    m_runRows = 0;
    m_view = CachedRecord();
    m_records.clear();
    m_order.clear();
    m_keys.clear();
}

}  // namespace db
