// The keyset of a table and its records read by pages: by key range when
// read in order, else by id, carrying the fields read so far.

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "db/datasource.h"
#include "db/table.h"

namespace db {

using tablequery::PageQuery;

QueryTable Table::queryTable() const {
    return QueryTable{m_storedName, m_columns, m_order, &m_connection->dialect()};
}

QString Table::whereClause(QVariantList* params) {
    if (!m_filterSql.isEmpty()) *params << m_filterParams;
    QStringList linkColumns;
    bool noLinkedRecord = false;
    if (!m_masterFields.isEmpty() && m_master) {
        Table* master = m_master->table();
        if (masterHasNoRecord()) {
            noLinkedRecord = true;
        } else {
            for (qsizetype i = 0; i < m_detailFields.size(); ++i) {
                Field& detail = fieldByName(m_detailFields[i].trimmed());
                const QVariant value =
                    detail.coerce(master->fieldByName(m_masterFields[i].trimmed()).value());
                linkColumns << m_columns[detail.index()];
                *params << m_connection->dialect().toStorage(detail.type(), value);
            }
        }
    }
    return tablequery::where(m_filterSql, linkColumns, noLinkedRecord);
}

std::shared_ptr<const Projection> Table::makeProjection(bool whole) const {
    auto p = std::make_shared<Projection>();
    QStringList columns;
    std::vector<char> keyField(static_cast<std::size_t>(fieldCount()), 0);
    for (const OrderColumn& o : m_order) keyField[static_cast<std::size_t>(o.field)] = 1;
    p->column.assign(static_cast<std::size_t>(fieldCount()), -1);
    for (int i = 0; i < fieldCount(); ++i) {
        const auto f = static_cast<std::size_t>(i);
        if (m_columns[i].isEmpty()) continue;
        if (!whole && !keyField[f] && !(f < m_read.size() && m_read[f])) continue;
        p->column[f] = static_cast<int>(columns.size()) + 2;  // after the hidden columns
        columns << m_columns[i];
        p->types << m_fields[f]->type();
    }
    p->selectList = tablequery::selectList(columns);
    return p;
}

// Every field until one is read; then the fields read so far, so a scan
// reading two fields is not sent the rest.
std::shared_ptr<const Projection> Table::projection() {
    if (!m_anyRead) return m_wholeProjection;
    if (!m_projection || m_readGrew) {
        m_readGrew = false;
        m_projection = makeProjection(false);
        for (auto& statements : m_pageSql) statements.clear();
    }
    return m_projection;
}

void Table::loadKeyset() {
    // Without a master record the detail is empty: nothing to ask the
    // database, which may be gone with the master's closing.
    if (masterHasNoRecord()) {
        m_keys.clear();
        clearCache();
        return;
    }
    QVariantList params;
    const QString where = whereClause(&params);
    const QString sql = tablequery::keyset(queryTable(), where, !m_filterSql.isEmpty());
    const QString wholeTable = where.isEmpty() ? m_storedName : QString();
    clearCache();
    if (readFirstPage(where, params, sql, wholeTable)) return;
    m_keys.assign(m_connection->queryCompactIds(sql, params, wholeTable));
    loadSamples();
}

// The first page and the count of the rows, read before the keyset: a list
// shows its first rows and the right count after one pass (one round trip to
// a server), and the rest of the keyset is read when a position past the
// page, or the whole, is first wanted. False when the keyset is better read
// whole at once.
bool Table::readFirstPage(const QString& where, const QVariantList& params,
                          const QString& keysetSql, const QString& wholeTable) {
    const int pageSize = m_records.sizes().page;
    const std::shared_ptr<const Projection> selected = projection();
    const QString from = QStringLiteral(" FROM ") + Dialect::quote(m_storedName) + where;
    const QString countSql = QStringLiteral("SELECT COUNT(*)") + from;
    const auto pageSql = [&](bool sorted) -> QString {
        return QStringLiteral("SELECT ") + selected->selectList + from +
               tablequery::orderBy(queryTable(), sorted) +
               QStringLiteral(" LIMIT %1").arg(pageSize);
    };
    qint64 count = 0;
    std::shared_ptr<const RowSet> rows;
    if (where.isEmpty()) {
        // Both cheap: together, in one round trip.
        const std::vector<std::shared_ptr<const RowSet>> both = m_connection->queryRowSetsTogether(
            {{countSql, params, 1, {}}, {pageSql(false), params, 2, selected->types}});
        count = both[0]->integer(0, 0);
        rows = both[1];
    } else {
        // A condition is tested on every row for the count. The count then
        // says whether walking the index finds a page soon, whether the page
        // is every row (sorted apart from the index), or whether there is
        // no page to read at all: never a second pass over every row.
        count = m_connection->queryRowSet(countSql, params, 1, {})->integer(0, 0);
        if (count > pageSize && count < kWalkIndexFrom * pageSize) return false;
        if (count > 0)
            rows =
                m_connection->queryRowSet(pageSql(count <= pageSize), params, 2, selected->types);
    }
    const int read = rows ? rows->rowCount() : 0;
    CompactIds first;
    first.reserve(static_cast<std::size_t>(read));
    for (int i = 0; i < read; ++i) first.push_back(rows->integer(i, 0));
    // A short page holds every row.
    const int total =
        read < pageSize ? read : static_cast<int>(std::clamp<qint64>(count, read, INT_MAX));
    m_keys.assignFirst(std::move(first), total, [this, keysetSql, params, wholeTable, total] {
        readRestOfKeyset(keysetSql, params, wholeTable, total);
    });
    if (read > 0) storeRun(0, rows, selected, read);
    m_nextPage = read;
    m_pageStart = 0;
    if (m_keys.whole()) loadSamples();
    return true;
}

void Table::readRestOfKeyset(const QString& sql, const QVariantList& params,
                             const QString& wholeTable, int count) {
    CompactIds ids = m_connection->queryCompactIds(sql, params, wholeTable);
    // Positions up to the count were handed out: when another user's
    // deletes left fewer rows since, the last positions read as deleted
    // records (no row has id 0); rows added since are counted from now on.
    while (ids.size() < static_cast<std::size_t>(count)) ids.push_back(0);
    m_keys.assign(std::move(ids));
    loadSamples();
}

void Table::loadSamples() {
    m_keys.setSamples({});
    if (m_order.isEmpty() || !rangePaging() || !m_keys.wantsSamples()) return;
    auto keys = std::make_shared<Projection>();
    QStringList columns;
    keys->column.assign(static_cast<std::size_t>(fieldCount()), -1);
    for (const OrderColumn& o : m_order) {
        keys->column[static_cast<std::size_t>(o.field)] = static_cast<int>(keys->types.size()) + 2;
        columns << m_columns[o.field];
        keys->types << field(o.field).type();
    }
    keys->selectList = tablequery::selectList(columns);
    const std::vector<qint64> ids = m_keys.sampleIds();
    const std::shared_ptr<const RowSet> rows = queryByIds(ids, *keys);
    std::unordered_map<qint64, int> rowOf;
    for (int i = 0; i < rows->rowCount(); ++i) rowOf.emplace(rows->integer(i, 0), i);
    std::vector<KeySet::Sample> samples;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto it = rowOf.find(ids[i]);
        if (it == rowOf.end()) continue;  // deleted meanwhile
        KeySet::Sample sample{static_cast<int>(i) * m_keys.sampleEvery(), ids[i], {}};
        for (const OrderColumn& o : m_order)
            sample.key << rows->value(it->second, keys->column[static_cast<std::size_t>(o.field)]);
        samples.push_back(std::move(sample));
    }
    m_keys.setSamples(std::move(samples));
}

void Table::reloadKeyset(qint64 keepId) {
    const int old = m_position;
    loadKeyset();
    const int kept = keepId >= 0 ? m_keys.find(keepId) : -1;
    int position = -1;
    if (kept >= 0)
        position = kept;
    else if (!isEmpty())
        position = std::clamp(keepId >= 0 ? old : 0, 0, recordCount() - 1);
    placeCursor(position, position <= 0, isEmpty());
    notifyData();
    afterScrollEvent();
}

void Table::clearCache() {
    m_nextPage = 0;
    m_pageStart = -1;
    for (auto& statements : m_pageSql) statements.clear();
    m_projection.reset();  // it holds the index's fields
    m_records.clear();
}

CachedRecord Table::readRecord(const QVariantList& row) const {
    // The row comes decoded: id, revision, then the stored fields in order.
    CachedRecord r;
    r.id = row.value(0).toLongLong();
    r.revision = row.value(1).toLongLong();
    r.values = QVariantList(fieldCount());
    int column = 2;
    for (int i = 0; i < fieldCount(); ++i) {
        if (!m_columns[i].isEmpty()) r.values[i] = row.value(column++);
    }
    return r;
}

CachedRecord Table::blankRecord(qint64 id, qint64 revision) const {
    CachedRecord r;
    r.id = id;
    r.revision = revision;
    r.values = QVariantList(fieldCount());
    return r;
}

void Table::storePage(const std::shared_ptr<const RowSet>& rows,
                      const std::shared_ptr<const Projection>& projection, int count) {
    for (CachedRecord& r : PageRecords(rows, projection, count)) storeInCache(std::move(r));
}

void Table::storeRun(int start, const std::shared_ptr<const RowSet>& rows,
                     const std::shared_ptr<const Projection>& projection, int count) {
    // Calculated fields are worked out per record as it is stored.
    if (m_events.onCalcFields) {
        storePage(rows, projection, count);
        return;
    }
    auto page = std::make_shared<RecordPage>();
    page->rows = rows;
    page->projection = projection;
    m_records.storeRun(start, page, count);
}

const CachedRecord* Table::cachedAt(int position) const {
    return m_records.findAt(position, m_keys.idAt(position));
}

// A page's value is made each time it is read: a scan reads each once, and
// keeping what was made would cost more than making a text again.
QVariant Table::valueOf(const CachedRecord& record, int fieldIndex) const {
    if (!record.page) return record.values[fieldIndex];
    const auto f = static_cast<std::size_t>(fieldIndex);
    if (m_columns[fieldIndex].isEmpty())
        return fieldIndex < record.calculated.size() ? record.calculated[fieldIndex] : QVariant();
    if (!m_read[f]) {
        m_read[f] = 1;
        m_anyRead = true;
        m_readGrew = true;
    }
    RecordPage& page = *record.page;
    if (const int column = page.projection->column[f]; column >= 0)
        return page.rows->value(record.row, column);
    // Read whole now: the record as stored when this field was first wanted
    // (the same one unless another user changed it since).
    readWhole(page);
    const int row = page.wholeRow[static_cast<std::size_t>(record.row)];
    return row >= 0 ? page.whole->value(row, m_wholeProjection->column[f]) : QVariant();
}

void Table::readWhole(RecordPage& page) const {
    if (page.whole) return;
    std::vector<qint64> ids;
    const int count = page.rows->rowCount();
    for (int i = 0; i < count; ++i) ids.push_back(page.rows->integer(i, 0));
    page.whole = ids.empty() ? page.rows : queryByIds(ids, *m_wholeProjection);
    std::unordered_map<qint64, int> rowOf;
    for (int i = 0; i < page.whole->rowCount(); ++i) rowOf.emplace(page.whole->integer(i, 0), i);
    page.wholeRow.assign(static_cast<std::size_t>(count), -1);
    for (int i = 0; i < count; ++i) {
        const auto it = rowOf.find(ids[static_cast<std::size_t>(i)]);
        if (it != rowOf.end()) page.wholeRow[static_cast<std::size_t>(i)] = it->second;
    }
}

// Before a record's values are changed in place.
void Table::materialize(CachedRecord& record) const {
    if (!record.page) return;
    QVariantList values(fieldCount());
    for (int i = 0; i < fieldCount(); ++i) values[i] = valueOf(record, i);
    record.values = std::move(values);
    record.page.reset();
    record.calculated.clear();
}

void Table::storeInCache(CachedRecord record) {
    if (m_events.onCalcFields) {
        const CachedRecord saved = m_current;
        m_current = std::move(record);
        calcFields();
        record = std::move(m_current);
        m_current = saved;
    }
    m_records.store(std::move(record));
}

void Table::fetchPage(int position) {
    if (fetchRange(position)) return;
    // A jump (a search, a grid scrolled far) takes a small window around the
    // record.
    const CacheSizes& sizes = m_records.sizes();
    const int size = position == m_nextPage ? sizes.page : sizes.jumpPage;
    const int start = position - position % size;
    const int end = std::min(start + size, recordCount());
    fetchByIds(start, end);
    m_nextPage = end;
    m_pageStart = start;
}

// Sequential reading walks the index from where the last page ended: one
// descent per page instead of one per record. Without a condition on the
// rows only, for the filter and the master link would have the index walked
// past every row they leave out.
bool Table::rangePaging() const {
    if (!m_filterSql.isEmpty() || !m_masterFields.isEmpty()) return false;
    // Row comparisons run in one direction; the ids ascend.
    for (const OrderColumn& o : m_order) {
        if (o.descending) return false;
    }
    return true;
}

// The key and id of the cached record at a position as the range's bound;
// false when it has none to give (an empty key compares as unknown).
bool Table::rangeBound(int position, QVariantList* params) {
    const CachedRecord* record = cachedAt(position);
    if (!record || record->revision < 0) return false;
    for (const OrderColumn& o : m_order) {
        const QVariant& v = valueOf(*record, o.field);
        if (v.isNull()) return false;
        *params << m_connection->dialect().toStorage(field(o.field).type(), v);
    }
    *params << record->id;
    return true;
}

// A range page's statement, made once per kind and key level for the
// current index and projection.
const QString& Table::pageSql(PageQuery kind, int equal, const Projection& projection) {
    std::vector<QString>& statements = m_pageSql[static_cast<int>(kind)];
    const auto slot = static_cast<std::size_t>(equal + 1);
    if (statements.size() <= slot) statements.resize(slot + 1);
    QString& sql = statements[slot];
    if (sql.isEmpty()) {
        sql = tablequery::page(queryTable(), kind, equal, projection.selectList,
                               m_records.sizes().page, m_records.sizes().rangePage);
    }
    return sql;
}

namespace {
// The rows of several reads one after the other, as one page.
class JoinedRows final : public RowSet {
  public:
    explicit JoinedRows(std::vector<std::shared_ptr<const RowSet>> parts)
        : m_parts(std::move(parts)) {
        for (const auto& p : m_parts) {
            m_starts.push_back(m_count);
            m_count += p->rowCount();
        }
    }
    int rowCount() const override { return m_count; }
    qint64 integer(int row, int column) const override {
        const std::size_t p = part(row);
        return m_parts[p]->integer(row - m_starts[p], column);
    }
    QVariant value(int row, int column) const override {
        const std::size_t p = part(row);
        return m_parts[p]->value(row - m_starts[p], column);
    }

  private:
    std::size_t part(int row) const {
        std::size_t p = m_starts.size() - 1;
        while (p > 0 && m_starts[p] > row) --p;
        return p;
    }
    std::vector<std::shared_ptr<const RowSet>> m_parts;
    std::vector<int> m_starts;
    int m_count = 0;
};
}  // namespace

// The page past the bound (the key fields' values, then the id): one
// statement, or one per key level from the deepest until the page is full.
std::shared_ptr<const RowSet> Table::queryRange(PageQuery kind, const QVariantList& bound,
                                                const Projection& projection) {
    if (kind == PageQuery::First || kind == PageQuery::Last ||
        m_connection->dialect().seeksRowValues())
        return m_connection->queryRowSet(pageSql(kind, -1, projection), bound, 2, projection.types);
    return queryKeyLevels(kind, bound, projection, m_records.sizes().rangePage);
}

// Up to `limit` rows past the bound, one statement per key level from the
// deepest until there are enough.
std::shared_ptr<const RowSet> Table::queryKeyLevels(PageQuery kind, const QVariantList& bound,
                                                    const Projection& projection, int limit) {
    std::vector<std::shared_ptr<const RowSet>> parts;
    int rows = 0;
    for (auto equal = static_cast<int>(m_order.size()); equal >= 0 && rows < limit; --equal) {
        QVariantList params = bound.mid(0, equal + 1);
        params << limit - rows;
        parts.push_back(m_connection->queryRowSet(pageSql(kind, equal, projection), params, 2,
                                                  projection.types));
        rows += parts.back()->rowCount();
    }
    if (parts.size() == 1) return parts.front();
    return std::make_shared<JoinedRows>(std::move(parts));
}

// Reads the page a sequential read wants by key range: onwards from the
// record before it, back from the record after it, or from either end.
// False when the position is not such a read.
bool Table::fetchRange(int position) {
    if (!rangePaging()) return false;
    const int count = recordCount();
    const int pageSize = m_records.sizes().page;
    const int rangePageSize = m_records.sizes().rangePage;
    QVariantList params;
    PageQuery kind;
    int start = 0;
    int end = 0;
    if (position == 0) {
        kind = PageQuery::First;
        end = std::min(pageSize, count);
    } else if (position == m_nextPage && pageBound(position, true, &params)) {
        kind = PageQuery::After;
        start = position;
        end = std::min(position + rangePageSize, count);
    } else if (position == count - 1) {
        kind = PageQuery::Last;
        end = count;
        start = std::max(0, end - pageSize);
    } else if (position == m_pageStart - 1 && rangeBound(position + 1, &params)) {
        kind = PageQuery::Before;
        end = position + 1;
        start = std::max(0, end - rangePageSize);
    } else {
        return false;
    }
    const bool forward = kind == PageQuery::First || kind == PageQuery::After;
    const std::shared_ptr<const Projection> selected = projection();
    const std::shared_ptr<const RowSet> rows = queryRange(kind, params, *selected);
    // The rows stand where the keyset has them unless another user changed
    // the table since it was read: then the page is read by id.
    bool inPlace = rows->rowCount() >= end - start;
    for (int i = 0; inPlace && i < end - start; ++i) {
        const int at = forward ? start + i : end - 1 - i;
        inPlace = rows->integer(i, 0) == m_keys.idAt(at);
    }
    if (inPlace) {
        if (forward)
            storeRun(start, rows, selected, end - start);
        else
            storePage(rows, selected, end - start);
        // The next page in the same direction, asked for before this one is
        // read (where the backend can overlap them).
        QVariantList next;
        if (m_connection->dialect().seeksRowValues()) {
            if (forward) {
                readAhead(end, *selected);
            } else if (start > 0 && rangeBound(start, &next)) {
                m_connection->prefetch(pageSql(PageQuery::Before, -1, *selected), next, 2,
                                       selected->types);
            }
        }
    } else {
        fetchByIds(start, end);
    }
    m_nextPage = end;
    m_pageStart = start;
    return true;
}

// The bound of the forward range page from `start`: the keyset's sample
// there when it has one (its key, and the id just before its own, so that
// the page begins with it), else, with `orBefore`, the record before it.
// By the samples, pages further on are asked for before those before them
// are read.
bool Table::pageBound(int start, bool orBefore, QVariantList* params) {
    const std::vector<KeySet::Sample>& samples = m_keys.samples();
    const auto at = std::lower_bound(
        samples.begin(), samples.end(), start,
        [](const KeySet::Sample& s, int position) { return s.position < position; });
    if (at != samples.end() && at->position == start) {
        QVariantList bound;
        for (qsizetype i = 0; i < m_order.size(); ++i) {
            const QVariant& v = at->key.value(i);
            if (v.isNull()) return orBefore && rangeBound(start - 1, params);
            bound << m_connection->dialect().toStorage(field(m_order[i].field).type(), v);
        }
        *params << bound << at->id - 1;
        return true;
    }
    return orBefore && rangeBound(start - 1, params);
}

// The pages after a forward page, asked for before they are wanted: the
// next from the page's last record, those after it from the samples, so
// that several are on their way at once and a scan waits for about one
// round trip at its start rather than one per page.
void Table::readAhead(int from, const Projection& selected) {
    const int step = m_records.sizes().rangePage;
    for (int page = 0, start = from; page < kReadAhead && start < recordCount();
         ++page, start += step) {
        QVariantList bound;
        if (!pageBound(start, page == 0, &bound)) return;
        m_connection->prefetchBehind(pageSql(PageQuery::After, -1, selected), bound, 2,
                                     selected.types);
    }
}

void Table::fetchByIds(int start, int end) {
    const std::vector<qint64> ids = m_keys.idsBetween(start, end);
    const std::shared_ptr<const Projection> selected = projection();
    const std::shared_ptr<const RowSet> rows = queryByIds(ids, *selected);
    storePage(rows, selected, rows->rowCount());
    // Rows deleted by another user meanwhile read as empty records.
    for (qint64 id : ids) {
        if (!m_records.contains(id)) storeInCache(blankRecord(id, -1));
    }
}

std::shared_ptr<const RowSet> Table::queryByIds(const std::vector<qint64>& ids,
                                                const Projection& projection) const {
    const auto pageSize = static_cast<std::size_t>(m_records.sizes().page);
    if (ids.size() > pageSize) {
        std::vector<std::shared_ptr<const RowSet>> parts;
        for (std::size_t from = 0; from < ids.size(); from += pageSize) {
            const auto to = std::min(ids.size(), from + pageSize);
            parts.push_back(
                queryByIds(std::vector<qint64>(ids.begin() + static_cast<std::ptrdiff_t>(from),
                                               ids.begin() + static_cast<std::ptrdiff_t>(to)),
                           projection));
        }
        return std::make_shared<JoinedRows>(std::move(parts));
    }
    const tablequery::Statement statement =
        tablequery::byIds(m_storedName, projection.selectList, ids, m_records.sizes().jumpPage,
                          m_records.sizes().page);
    return m_connection->queryRowSet(statement.sql, statement.params, 2, projection.types);
}

const CachedRecord& Table::recordAtPosition(int position) {
    if (const CachedRecord* cached = cachedAt(position)) return *cached;
    fetchPage(position);
    return *cachedAt(position);
}

CachedRecord Table::fetchOne(qint64 id) {
    const Rows rows =
        m_connection->queryRecords(tablequery::byId(m_storedName, m_wholeProjection->selectList),
                                   {id}, 2, m_wholeProjection->types);
    if (rows.isEmpty()) return blankRecord(id, -1);
    return readRecord(rows.first());
}

void Table::loadCurrent() {
    if (m_position < 0 || isEmpty()) {
        m_current = blankRecord(0, 0);
        return;
    }
    m_current = recordAtPosition(m_position);
}

void Table::calcFields() {
    if (!m_events.onCalcFields) return;
    m_inCalcFields = true;
    try {
        m_events.onCalcFields(*this);
    } catch (...) {
        m_inCalcFields = false;
        throw;
    }
    m_inCalcFields = false;
}

QVariant Table::valueAt(int position, int fieldIndex) {
    if (!active() || position < 0 || position >= recordCount() || fieldIndex < 0 ||
        fieldIndex >= fieldCount()) {
        return QVariant();
    }
    if (position == m_position) return valueOf(m_current, fieldIndex);
    return valueOf(recordAtPosition(position), fieldIndex);
}

QVariant Table::bufferValue(int fieldIndex) const {
    if (fieldIndex < 0 || fieldIndex >= fieldCount()) return QVariant();
    return valueOf(m_current, fieldIndex);
}

}  // namespace db
