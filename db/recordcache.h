#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "db/types.h"

// The records of a table read so far: pages of rows by id, and the keys
// its searches read.
namespace db {

// What a page's query selected: the hidden columns, then the stored fields
// that have been read from the table so far and the index's fields (or
// every stored field).
struct Projection {
    QString selectList;
    QList<FieldType> types;   // of the selected fields, in column order
    std::vector<int> column;  // per field, its column; -1 when not selected
};

// The rows of one read, made into field values when read; shared by the
// records of the read and their copies.
struct RecordPage {
    std::shared_ptr<const RowSet> rows;
    std::shared_ptr<const Projection> projection;
    // The same records read again with every field, once a field the
    // projection left out is read.
    std::shared_ptr<const RowSet> whole;
    std::vector<int> wholeRow;  // per row, its row in `whole`; -1 when gone
    // The page's ids with their rows, sorted by id; built when a record
    // stored by id first asks whether the page holds it.
    std::vector<std::pair<qint64, int>> idRows;
};

struct CachedRecord {
    qint64 id = 0;
    qint64 revision = 0;  // -1: the row is gone
    QVariantList values;  // program field order; calculated fields empty; unused with a page
    std::shared_ptr<RecordPage> page;
    int row = 0;
    QVariantList calculated;  // with a page: the calculated fields' values
};

// The records of the first `count` rows of a read (the hidden columns
// first), each reading its values from one shared page.
std::vector<CachedRecord> PageRecords(const std::shared_ptr<const RowSet>& rows,
                                      const std::shared_ptr<const Projection>& projection,
                                      int count);

// The sizes of the reads of a table's records and of what is kept of them.
struct CacheSizes {
    // Records read from either end of the order, or by id.
    int page = 256;
    // A page read on from the one before: long runs, fewer statements.
    int rangePage = 1024;
    // The window around a record a jump reaches (a search, a grid scrolled far).
    int jumpPage = 4;
    // Enough pages for a grid scrolled back and forth; a page holds its rows
    // as read, so the bound is on memory as well.
    std::size_t records = 16 * 256;
    // The keys searches read without their records.
    std::size_t keys = 20000;
};

// The record cache: records by id up to a bound, runs of positions read in
// order, and the keys (the index fields' values) of records that searches
// read without the records.
//
// A run holds a page as read for a range of the keyset's positions, with no
// bookkeeping per record: a scan stores a page in one step. A record stored
// by id takes the place of its row in a run.
//
// Eviction: past the bound the runs stored first go first, then the records
// stored first, whether they were read since or not (a record stored again
// keeps its place); past its bound the key cache is emptied whole before
// more keys come in.
class RecordCache {
  public:
    explicit RecordCache(const CacheSizes& sizes = CacheSizes());

    const CacheSizes& sizes() const { return m_sizes; }

    std::size_t size() const { return m_records.size() + m_runRows; }
    // Whether a record stored by id is there (not one of a run).
    bool contains(qint64 id) const { return m_records.find(id) != m_records.end(); }
    // The record of an id stored by id, or null.
    const CachedRecord* find(qint64 id) const;
    // The record of an id that is in the cache by id.
    const CachedRecord& at(qint64 id) const { return m_records.at(id); }
    // Stores the record under its id, in place of one stored before.
    void store(CachedRecord record);
    void erase(qint64 id);

    // The first `count` rows of a page as the records of the positions from
    // `start` on.
    void storeRun(int start, const std::shared_ptr<RecordPage>& page, int count);
    // The record of an id at a position, stored by id or in a run; null when
    // neither has it. Valid until the next call.
    const CachedRecord* findAt(int position, qint64 id) const;
    // The keyset took a record in at a position, or let one go: the runs'
    // later positions move with it.
    void positionInserted(int position);
    void positionErased(int position);

    std::size_t keyCount() const { return m_keys.size(); }
    // The key of an id, or null.
    const QVariantList* findKey(qint64 id) const;
    void storeKey(qint64 id, QVariantList key);
    void eraseKey(qint64 id);
    // Before `count` more keys are stored: forgets every key when they
    // would pass the bound.
    void makeRoomForKeys(std::size_t count);

    // Forgets every record and key.
    void clear();

  private:
    // Positions start..start+count-1 are the rows from `offset` of a page.
    struct Run {
        int start;
        int count;
        int offset;
        std::shared_ptr<RecordPage> page;
    };
    void evict();
    void dropFromRuns(qint64 id);
    void dropEmptyRuns();

    CacheSizes m_sizes;
    std::deque<Run> m_runs;  // oldest first
    std::size_t m_runRows = 0;
    mutable CachedRecord m_view;  // what findAt gives from a run
    std::unordered_map<qint64, CachedRecord> m_records;
    std::deque<qint64> m_order;  // the ids in the order they were first stored
    std::unordered_map<qint64, QVariantList> m_keys;
};

}  // namespace db
