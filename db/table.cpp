#include "db/table.h"

#include <algorithm>
#include <utility>

#include "db/datasource.h"
#include "db/filter.h"
#include "db/recordrules.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "env/tableerror.h"
#include "env/textfil.h"

namespace db {
namespace {
// Enough pages for a grid scrolled back and forth; a page holds its rows as
// read, so the bound is on memory as well.
constexpr std::size_t kMaxCachedRecords = 16 * 256;
QString q(const QString& identifier) {
    return Dialect::quote(identifier);
}

// The transaction around a write that an afterWrite handler follows: the
// table's own when none is open, else a savepoint in the open one (an import
// runs in one transaction). Undone unless committed.
class WriteScope {
  public:
    WriteScope(Connection& connection, bool wanted) : m_connection(wanted ? &connection : nullptr) {
        if (!m_connection) return;
        m_nested = m_connection->inTransaction();
        if (m_nested)
            m_connection->execute(QStringLiteral("SAVEPOINT \"_varorer_write\""));
        else
            m_connection->begin();
    }
    ~WriteScope() {
        if (!m_connection || m_done) return;
        try {
            if (m_nested) {
                m_connection->execute(QStringLiteral("ROLLBACK TO SAVEPOINT \"_varorer_write\""));
                m_connection->execute(QStringLiteral("RELEASE SAVEPOINT \"_varorer_write\""));
            } else {
                m_connection->rollback();
            }
        } catch (...) {
            // The failure of the write itself is the one the caller sees.
        }
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    void commit() {
        if (!m_connection) return;
        if (m_nested)
            m_connection->execute(QStringLiteral("RELEASE SAVEPOINT \"_varorer_write\""));
        else
            m_connection->commit();
        m_done = true;
    }

  private:
    Connection* m_connection;
    bool m_nested = false;
    bool m_done = false;
};
}  // namespace

Table::Table(Session& session, const TableDef& def)
    : m_session(&session),
      m_def(&def),
      m_databaseName(def.storedDatabase ? QString::fromUtf8(def.storedDatabase) : QString()),
      m_timeoutMs(def.timeoutMs),
      m_indexName(def.indexName ? QString::fromUtf8(def.indexName) : QString()),
      m_filterText(def.filter ? QString::fromUtf8(def.filter) : QString()),
      m_filtered(def.filter != nullptr) {
    buildFields();
    m_current.values = QVariantList(fieldCount());
}

Table::~Table() {
    try {
        close();
    } catch (...) {
        dropLocks();
    }
    for (DataSource* s : std::as_const(m_sources)) s->m_table = nullptr;
}

void Table::buildFields() {
    int i = 0;
    for (const FieldDef& f : m_def->fields)
        m_fields.push_back(std::make_unique<Field>(*this, f, i++));
}

QList<Field*> Table::fields() {
    QList<Field*> list;
    for (auto& f : m_fields) list << f.get();
    return list;
}

Field* Table::findField(const QString& name) {
    for (auto& f : m_fields) {
        if (f->name().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    }
    // The second name some rules use for a declared field.
    for (auto& f : m_fields) {
        if (f->def().otherName &&
            QString::fromUtf8(f->def().otherName).compare(name, Qt::CaseInsensitive) == 0) {
            return f.get();
        }
    }
    return nullptr;
}

Field& Table::fieldByName(const QString& name) {
    if (Field* f = findField(name)) return *f;
    throw Error(QStringLiteral("Tabellen ") + tableName() + QStringLiteral(" har ikke feltet ") +
                name);
}

// --- properties ---------------------------------------------------------

void Table::requireInactive(const char* what) const {
    if (active()) {
        throw Error(
            QStringLiteral("Kan ikke endre %1 for den åpne tabellen ").arg(QLatin1String(what)) +
            tableName());
    }
}

void Table::requireActive() const {
    if (!active())
        throw Error(QStringLiteral("Tabellen ") + tableName() + QStringLiteral(" er ikke åpen"));
}

void Table::requireWritable() const {
    if (m_readOnly)
        throw Error(QStringLiteral("Tabellen ") + tableName() +
                    QStringLiteral(" er skrivebeskyttet"));
}

void Table::setDatabaseName(const QString& name) {
    requireInactive("databasenavnet");
    m_databaseName = name;
}

// Takes effect at the next opening: the lock in force stays until the close.
void Table::setExclusive(bool exclusive) {
    m_exclusive = exclusive;
}

void Table::setReadOnly(bool readOnly) {
    requireInactive("skrivebeskyttelsen");
    m_readOnly = readOnly;
}

Connection& Table::connection() {
    if (!m_connection) requireActive();
    return *m_connection;
}

void Table::setIndexName(const QString& name) {
    if (!active()) {
        m_indexName = name;
        return;
    }
    checkBrowse();
    const QList<OrderColumn> order = orderColumns(name);  // throws for an unknown index
    const qint64 keep = m_position >= 0 ? m_ids[static_cast<std::size_t>(m_position)] : -1;
    m_indexName = name;
    m_order = order;
    reloadKeyset(keep);
}

QStringList Table::indexNames() {
    requireActive();
    QStringList names;
    for (const IndexInfo& i : TableIndexes(connection(), m_storedName)) names << i.name;
    return names;
}

void Table::addIndex(const QString& name, const QString& fields, const QString& options) {
    requireActive();
    if (!m_exclusiveHeld || !m_openingHeld) {
        throw Error(QStringLiteral("Tabellen ") + tableName() +
                    QStringLiteral(" må være åpnet eksklusivt for å lage en indeks"));
    }
    const QStringList opts = options.toLower().split(u',', Qt::SkipEmptyParts);
    QStringList columns;
    for (const QString& f : fields.split(u';', Qt::SkipEmptyParts)) {
        Field* field = findField(f.trimmed());
        if (!field || field->calculated())
            throw Error(QStringLiteral("Ukjent felt i indeks: ") + f.trimmed());
        columns << m_columns[field->index()];
    }
    AddIndex(connection(), m_storedName,
             IndexInfo{name, columns, opts.contains(QLatin1String("unique")),
                       opts.contains(QLatin1String("descending"))});
}

QList<Table::OrderColumn> Table::orderColumns(const QString& index) {
    QList<OrderColumn> order;
    if (index.isEmpty()) return order;
    for (const IndexInfo& info : TableIndexes(connection(), m_storedName)) {
        if (info.name.compare(index, Qt::CaseInsensitive) != 0) continue;
        for (const QString& column : info.fields) {
            const auto it = std::find_if(m_columns.begin(), m_columns.end(), [&](const QString& c) {
                return c.compare(column, Qt::CaseInsensitive) == 0;
            });
            if (it == m_columns.end())
                throw Error(QStringLiteral("Indeksen ") + index +
                            QStringLiteral(" viser til et ukjent felt"));
            order.append(OrderColumn{static_cast<int>(it - m_columns.begin()), info.descending});
        }
        return order;
    }
    throw Error(QStringLiteral("Indeksen ") + index + QStringLiteral(" finnes ikke i tabellen ") +
                tableName());
}

void Table::setFilterText(const QString& text) {
    if (text == m_filterText) return;
    // A text that does not parse is refused at once, and the old one stays.
    if (!text.trimmed().isEmpty()) filter::parse(text);
    if (active() && m_filtered) {
        checkBrowse();
        const QString old = m_filterText;
        m_filterText = text;
        try {
            resolveColumns();
        } catch (...) {
            m_filterText = old;
            resolveColumns();
            throw;
        }
        reloadKeyset(-1);
        return;
    }
    m_filterText = text;
}

void Table::setFiltered(bool filtered) {
    if (filtered == m_filtered) return;
    m_filtered = filtered;
    if (!active()) return;
    checkBrowse();
    try {
        resolveColumns();
    } catch (...) {
        m_filtered = !filtered;
        resolveColumns();
        throw;
    }
    reloadKeyset(-1);
}

void Table::setMasterSource(DataSource* master, const QString& masterFields,
                            const QString& detailFields) {
    // A link that does not fit is refused before it is installed: the table
    // keeps the link it had.
    const QStringList masters = masterFields.split(u';', Qt::SkipEmptyParts);
    const QStringList details = detailFields.split(u';', Qt::SkipEmptyParts);
    if (masters.size() != details.size())
        throw Error(QStringLiteral("Feil i koblingen mellom tabellene"));
    for (const QString& f : details) fieldByName(f.trimmed());
    if (master && master->table()) {
        for (const QString& f : masters) master->table()->fieldByName(f.trimmed());
    }
    m_master = master;
    m_masterFields = masters;
    m_detailFields = details;
    m_masterContext = std::make_unique<QObject>();
    if (master) {
        QObject::connect(master, &DataSource::recordChanged, m_masterContext.get(),
                         [this] { followMaster(); });
        QObject::connect(master, &DataSource::dataChanged, m_masterContext.get(),
                         [this] { followMaster(); });
    }
    if (active()) masterMoved();
}

// Runs inside the master's signals, which no exception may cross: a
// failure is reported here, and the master's operation goes on.
void Table::followMaster() noexcept {
    try {
        masterMoved();
    } catch (const Abort&) {
        // A bound control refused its text and has told the user.
    } catch (const std::exception& e) {
        try {
            env::WriteLog(QStringLiteral("DB: ") + tableName() + QStringLiteral(": ") +
                          QString::fromUtf8(e.what()));
            env::ReportTableError(0, QStringLiteral("Feil under oppdatering av tabellen"),
                                  tableName());
        } catch (...) {
        }
    }
}

void Table::masterMoved() {
    if (!active()) return;
    checkBrowse();
    try {
        loadKeyset();
    } catch (...) {
        // Records of another master must not stay in view.
        clearRecords();
        notifyData();
        notifyRecord();
        throw;
    }
    m_position = m_ids.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_ids.empty();
    loadCurrent();
    notifyData();
    afterScrollEvent();
}

// A record being inserted is the master's current record although it is not
// stored yet: its details are those with its key values, even in an empty
// table (lines stored ahead of their claim, by an import or a deleted claim).
bool Table::masterHasNoRecord() const {
    if (m_masterFields.isEmpty() || !m_master) return false;
    const Table* master = m_master->table();
    if (!master || !master->active()) return true;
    return master->isEmpty() && master->state() != TableState::Insert;
}

// --- opening and closing ----------------------------------------------

void Table::resolveColumns() {
    // Fields are matched to stored columns without regard to letter case.
    const QStringList stored = m_connection->columnNames(m_storedName);
    if (!stored.contains(QLatin1String("_rid")) || !stored.contains(QLatin1String("_rev"))) {
        throw Error(QStringLiteral("Tabellen ") + tableName() +
                        QStringLiteral(" mangler programmets skjulte kolonner"),
                    4100);
    }
    QStringList columns;
    QStringList missing;
    for (const auto& f : m_fields) {
        QString column;
        if (!f->calculated()) {
            for (const QString& s : stored) {
                if (s.compare(f->name(), Qt::CaseInsensitive) == 0) column = s;
            }
            if (column.isEmpty()) missing << f->name();
        }
        columns << column;
    }
    if (!missing.isEmpty()) {
        throw Error(QStringLiteral("Tabellen ") + tableName() +
                        QStringLiteral(" mangler feltene ") + missing.join(QStringLiteral(", ")),
                    4100);
    }
    m_columns = columns;
    m_wholeProjection = makeProjection(true);
    m_projection.reset();
    m_read.assign(static_cast<std::size_t>(fieldCount()), 0);
    m_anyRead = false;
    m_filterSql.clear();
    m_filterParams.clear();
    if (m_filtered && !m_filterText.trimmed().isEmpty()) {
        const filter::FieldLookup lookup =
            [this](const QString& name) -> std::optional<filter::FieldInfo> {
            Field* f = findField(name);
            if (!f || f->calculated()) return std::nullopt;
            return filter::FieldInfo{m_columns[f->index()], f->type()};
        };
        const filter::Condition c =
            filter::translate(m_filterText, lookup, m_connection->dialect());
        m_filterSql = c.sql;
        m_filterParams = c.params;
    }
}

void Table::open() {
    if (active()) return;
    if (m_databaseName.isEmpty()) {
        throw Error(QStringLiteral("Tabellen ") + tableName() +
                        QStringLiteral(" har ikke noe databasenavn"),
                    4101);
    }
    m_connection = m_session->connection(m_databaseName);
    try {
        m_storedName = StoredTableName(*m_connection, tableName());
        if (m_storedName.isEmpty()) {
            throw Error(QStringLiteral("Tabellen ") + tableName() +
                            QStringLiteral(" finnes ikke i databasen ") + m_databaseName,
                        4100);
        }
        resolveColumns();
        const QString busy = m_exclusive ? QStringLiteral(" er i bruk og kan ikke åpnes eksklusivt")
                                         : QStringLiteral(" er åpnet eksklusivt av en annen");
        if (!m_session->acquireOpening(m_databaseName, m_storedName, m_exclusive)) {
            throw Error(QStringLiteral("Tabellen ") + tableName() + busy);
        }
        m_openingHeld = true;
        m_exclusiveHeld = m_exclusive;
        m_lock = m_connection->tryLock(m_storedName, m_exclusive);
        if (!m_lock) throw Error(QStringLiteral("Tabellen ") + tableName() + busy);
        m_connection->setTimeout(m_timeoutMs);
        m_order = orderColumns(m_indexName);
        m_state = TableState::Browse;
        loadKeyset();
    } catch (...) {
        m_state = TableState::Inactive;
        dropLocks();
        m_connection.reset();
        throw;
    }
    m_position = m_ids.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_ids.empty();
    loadCurrent();
    notifyState();
    notifyData();
    if (m_events.afterOpen) m_events.afterOpen(*this);
    afterScrollEvent();
}

void Table::dropLocks() {
    m_lock.reset();
    if (m_openingHeld) m_session->releaseOpening(m_databaseName, m_storedName, m_exclusiveHeld);
    m_openingHeld = false;
}

void Table::close() {
    if (!active()) return;
    m_state = TableState::Inactive;
    m_modified = false;
    dropLocks();
    m_connection.reset();
    clearRecords();
    notifyState();
    notifyData();
}

void Table::clearRecords() {
    m_ids.clear();
    m_samples.clear();
    clearCache();
    m_position = -1;
    m_bof = m_eof = true;
    m_current = blankRecord(0, 0);
}

void Table::refresh() {
    requireActive();
    checkBrowse();
    reloadKeyset(m_position >= 0 ? m_ids[static_cast<std::size_t>(m_position)] : -1);
}

// --- the keyset and the record cache -----------------------------------

QString Table::whereClause(QVariantList* params) {
    QStringList parts;
    if (!m_filterSql.isEmpty()) {
        parts << u'(' + m_filterSql + u')';
        *params << m_filterParams;
    }
    if (!m_masterFields.isEmpty() && m_master) {
        Table* master = m_master->table();
        if (masterHasNoRecord()) {
            parts << QStringLiteral("1 = 0");
        } else {
            for (qsizetype i = 0; i < m_detailFields.size(); ++i) {
                Field& detail = fieldByName(m_detailFields[i].trimmed());
                const QVariant value =
                    detail.coerce(master->fieldByName(m_masterFields[i].trimmed()).value());
                parts << q(m_columns[detail.index()]) + QStringLiteral(" = ?");
                *params << m_connection->dialect().toStorage(detail.type(), value);
            }
        }
    }
    return parts.isEmpty() ? QString()
                           : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QString Table::orderClause() const {
    QStringList terms;
    // With a filter the index order would cost a row lookup per indexed row.
    const QString prefix =
        m_filterSql.isEmpty() ? QString() : m_connection->dialect().sortOutsideIndex();
    for (const OrderColumn& o : m_order) {
        terms << prefix + q(m_columns[o.field]) +
                     (o.descending ? QStringLiteral(" DESC") : QString()) +
                     m_connection->dialect().nullsFirst();
    }
    terms << QStringLiteral("\"_rid\"");
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

std::shared_ptr<const Table::Projection> Table::makeProjection(bool whole) const {
    auto p = std::make_shared<Projection>();
    QStringList columns{QStringLiteral("\"_rid\""), QStringLiteral("\"_rev\"")};
    std::vector<char> keyField(static_cast<std::size_t>(fieldCount()), 0);
    for (const OrderColumn& o : m_order) keyField[static_cast<std::size_t>(o.field)] = 1;
    p->column.assign(static_cast<std::size_t>(fieldCount()), -1);
    for (int i = 0; i < fieldCount(); ++i) {
        const auto f = static_cast<std::size_t>(i);
        if (m_columns[i].isEmpty()) continue;
        if (!whole && !keyField[f] && !(f < m_read.size() && m_read[f])) continue;
        p->column[f] = static_cast<int>(columns.size());
        columns << q(m_columns[i]);
        p->types << m_fields[f]->type();
    }
    p->selectList = columns.join(QStringLiteral(", "));
    return p;
}

// Every field until one is read; then the fields read so far, so a scan
// reading two fields is not sent the rest.
std::shared_ptr<const Table::Projection> Table::projection() {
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
        m_ids.clear();
        m_samples.clear();
        clearCache();
        return;
    }
    QVariantList params;
    const QString where = whereClause(&params);
    m_ids = m_connection->queryIds(
        QStringLiteral("SELECT \"_rid\" FROM ") + q(m_storedName) + where + orderClause(), params);
    clearCache();
    loadSamples();
}

void Table::loadSamples() {
    m_samples.clear();
    if (m_order.isEmpty() || !rangePaging() || recordCount() < 2 * kSampleEvery) return;
    auto keys = std::make_shared<Projection>();
    keys->selectList = QStringLiteral("\"_rid\", \"_rev\"");
    keys->column.assign(static_cast<std::size_t>(fieldCount()), -1);
    for (const OrderColumn& o : m_order) {
        keys->column[static_cast<std::size_t>(o.field)] = static_cast<int>(keys->types.size()) + 2;
        keys->selectList += QStringLiteral(", ") + q(m_columns[o.field]);
        keys->types << field(o.field).type();
    }
    std::vector<qint64> ids;
    for (int p = 0; p < recordCount(); p += kSampleEvery)
        ids.push_back(m_ids[static_cast<std::size_t>(p)]);
    const std::shared_ptr<const RowSet> rows = queryByIds(ids, *keys);
    std::unordered_map<qint64, int> rowOf;
    for (int i = 0; i < rows->rowCount(); ++i) rowOf.emplace(rows->integer(i, 0), i);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto it = rowOf.find(ids[i]);
        if (it == rowOf.end()) continue;  // deleted meanwhile
        Sample sample{static_cast<int>(i) * kSampleEvery, ids[i], {}};
        for (const OrderColumn& o : m_order)
            sample.key << rows->value(it->second, keys->column[static_cast<std::size_t>(o.field)]);
        m_samples.push_back(std::move(sample));
    }
}

void Table::eraseIdAt(int position) {
    m_ids.erase(m_ids.begin() + position);
    std::erase_if(m_samples, [&](const Sample& s) { return s.position == position; });
    for (Sample& s : m_samples) {
        if (s.position > position) --s.position;
    }
}

void Table::insertIdAt(int position, qint64 id) {
    m_ids.insert(m_ids.begin() + position, id);
    for (Sample& s : m_samples) {
        if (s.position >= position) ++s.position;
    }
}

void Table::reloadKeyset(qint64 keepId) {
    const int old = m_position;
    loadKeyset();
    const auto it = keepId >= 0 ? std::find(m_ids.begin(), m_ids.end(), keepId) : m_ids.end();
    if (it != m_ids.end())
        m_position = static_cast<int>(it - m_ids.begin());
    else if (m_ids.empty())
        m_position = -1;
    else
        m_position = std::clamp(keepId >= 0 ? old : 0, 0, recordCount() - 1);
    m_bof = m_position <= 0;
    m_eof = m_ids.empty();
    loadCurrent();
    notifyData();
    afterScrollEvent();
}

void Table::clearCache() {
    m_nextPage = 0;
    m_pageStart = -1;
    for (auto& statements : m_pageSql) statements.clear();
    m_projection.reset();  // it holds the index's fields
    m_cache.clear();
    m_cacheOrder.clear();
    m_keyCache.clear();
}

Table::Record Table::readRecord(const QVariantList& row) const {
    // The row comes decoded: id, revision, then the stored fields in order.
    Record r;
    r.id = row.value(0).toLongLong();
    r.revision = row.value(1).toLongLong();
    r.values = QVariantList(fieldCount());
    int column = 2;
    for (int i = 0; i < fieldCount(); ++i) {
        if (!m_columns[i].isEmpty()) r.values[i] = row.value(column++);
    }
    return r;
}

Table::Record Table::blankRecord(qint64 id, qint64 revision) const {
    Record r;
    r.id = id;
    r.revision = revision;
    r.values = QVariantList(fieldCount());
    return r;
}

void Table::storePage(const std::shared_ptr<const RowSet>& rows,
                      const std::shared_ptr<const Projection>& projection, int count) {
    auto page = std::make_shared<Page>();
    page->rows = rows;
    page->projection = projection;
    for (int i = 0; i < count; ++i) {
        Record r;
        r.id = rows->integer(i, 0);
        r.revision = rows->integer(i, 1);
        r.page = page;
        r.row = i;
        storeInCache(std::move(r));
    }
}

// A page's value is made each time it is read: a scan reads each once, and
// keeping what was made would cost more than making a text again.
QVariant Table::valueOf(const Record& record, int fieldIndex) const {
    if (!record.page) return record.values[fieldIndex];
    const auto f = static_cast<std::size_t>(fieldIndex);
    if (m_columns[fieldIndex].isEmpty())
        return fieldIndex < record.calculated.size() ? record.calculated[fieldIndex] : QVariant();
    if (!m_read[f]) {
        m_read[f] = 1;
        m_anyRead = true;
        m_readGrew = true;
    }
    Page& page = *record.page;
    if (const int column = page.projection->column[f]; column >= 0)
        return page.rows->value(record.row, column);
    // Read whole now: the record as stored when this field was first wanted
    // (the same one unless another user changed it since).
    readWhole(page);
    const int row = page.wholeRow[static_cast<std::size_t>(record.row)];
    return row >= 0 ? page.whole->value(row, m_wholeProjection->column[f]) : QVariant();
}

void Table::readWhole(Page& page) const {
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
void Table::materialize(Record& record) const {
    if (!record.page) return;
    QVariantList values(fieldCount());
    for (int i = 0; i < fieldCount(); ++i) values[i] = valueOf(record, i);
    record.values = std::move(values);
    record.page.reset();
    record.calculated.clear();
}

void Table::storeInCache(Record record) {
    const qint64 id = record.id;
    if (m_events.onCalcFields) {
        const Record saved = m_current;
        m_current = std::move(record);
        calcFields();
        record = std::move(m_current);
        m_current = saved;
    }
    if (m_cache.find(id) == m_cache.end()) m_cacheOrder.push_back(id);
    m_cache[id] = std::move(record);
    while (m_cache.size() > kMaxCachedRecords && !m_cacheOrder.empty()) {
        m_cache.erase(m_cacheOrder.front());
        m_cacheOrder.pop_front();
    }
}

void Table::fetchPage(int position) {
    if (fetchRange(position)) return;
    // A jump (a search, a grid scrolled far) takes a small window around the
    // record.
    const int size = position == m_nextPage ? kPageSize : kJumpPageSize;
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
    const auto it = m_cache.find(m_ids[static_cast<std::size_t>(position)]);
    if (it == m_cache.end() || it->second.revision < 0) return false;
    for (const OrderColumn& o : m_order) {
        const QVariant& v = valueOf(it->second, o.field);
        if (v.isNull()) return false;
        *params << m_connection->dialect().toStorage(field(o.field).type(), v);
    }
    *params << it->first;
    return true;
}

// A range page's statement: from either end, or past a bound. With
// `equal` < 0 the bound is one row value; else the first `equal` key fields
// equal the bound's and the next term (the id after the last key field) lies
// past it, so every term is sought in the index.
const QString& Table::pageSql(PageQuery kind, int equal, const Projection& projection) {
    std::vector<QString>& statements = m_pageSql[static_cast<int>(kind)];
    const auto slot = static_cast<std::size_t>(equal + 1);
    if (statements.size() <= slot) statements.resize(slot + 1);
    QString& sql = statements[slot];
    if (!sql.isEmpty()) return sql;
    const bool forward = kind == PageQuery::First || kind == PageQuery::After;
    QStringList keys;
    QStringList terms;
    // The order of orderClause, or its reverse.
    for (const OrderColumn& o : m_order) {
        keys << q(m_columns[o.field]);
        terms << keys.last() +
                     (forward ? m_connection->dialect().nullsFirst()
                              : QStringLiteral(" DESC") + m_connection->dialect().nullsLast());
    }
    keys << QStringLiteral("\"_rid\"");
    terms << (forward ? keys.last() : keys.last() + QStringLiteral(" DESC"));
    const QString past = forward ? QStringLiteral(" > ") : QStringLiteral(" < ");
    sql = QStringLiteral("SELECT ") + projection.selectList + QStringLiteral(" FROM ") +
          q(m_storedName);
    QString limit = QStringLiteral(" LIMIT %1")
                        .arg(kind == PageQuery::After || kind == PageQuery::Before ? kRangePageSize
                                                                                   : kPageSize);
    if (kind == PageQuery::After || kind == PageQuery::Before) {
        QStringList conditions;
        if (equal < 0) {
            QStringList marks;
            for (qsizetype i = 0; i < keys.size(); ++i) marks << QStringLiteral("?");
            conditions << u'(' + keys.join(QStringLiteral(", ")) + u')' + past + u'(' +
                              marks.join(QStringLiteral(", ")) + u')';
        } else {
            for (int i = 0; i < equal; ++i) conditions << keys[i] + QStringLiteral(" = ?");
            conditions << keys[equal] + past + u'?';
            limit = QStringLiteral(" LIMIT ?");
        }
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    }
    sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", ")) + limit;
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
    return queryKeyLevels(kind, bound, projection, kRangePageSize);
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
    QVariantList params;
    PageQuery kind;
    int start = 0;
    int end = 0;
    if (position == 0) {
        kind = PageQuery::First;
        end = std::min(kPageSize, count);
    } else if (position == m_nextPage && rangeBound(position - 1, &params)) {
        kind = PageQuery::After;
        start = position;
        end = std::min(position + kRangePageSize, count);
    } else if (position == count - 1) {
        kind = PageQuery::Last;
        end = count;
        start = std::max(0, end - kPageSize);
    } else if (position == m_pageStart - 1 && rangeBound(position + 1, &params)) {
        kind = PageQuery::Before;
        end = position + 1;
        start = std::max(0, end - kRangePageSize);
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
        inPlace = rows->integer(i, 0) == m_ids[static_cast<std::size_t>(at)];
    }
    if (inPlace) {
        storePage(rows, selected, end - start);
        // The next page in the same direction, asked for before this one is
        // read (where the backend can overlap them).
        QVariantList next;
        if (m_connection->dialect().seeksRowValues()) {
            if (forward && end < count && rangeBound(end - 1, &next)) {
                m_connection->prefetch(pageSql(PageQuery::After, -1, *selected), next, 2,
                                       selected->types);
            } else if (!forward && start > 0 && rangeBound(start, &next)) {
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

void Table::fetchByIds(int start, int end) {
    const std::vector<qint64> ids(m_ids.begin() + start, m_ids.begin() + end);
    const std::shared_ptr<const Projection> selected = projection();
    const std::shared_ptr<const RowSet> rows = queryByIds(ids, *selected);
    storePage(rows, selected, rows->rowCount());
    // Rows deleted by another user meanwhile read as empty records.
    for (qint64 id : ids) {
        if (m_cache.find(id) == m_cache.end()) storeInCache(blankRecord(id, -1));
    }
}

std::shared_ptr<const RowSet> Table::queryByIds(const std::vector<qint64>& ids,
                                                const Projection& projection) const {
    if (ids.size() > static_cast<std::size_t>(kPageSize)) {
        std::vector<std::shared_ptr<const RowSet>> parts;
        for (std::size_t from = 0; from < ids.size(); from += kPageSize) {
            const auto to = std::min(ids.size(), from + kPageSize);
            parts.push_back(
                queryByIds(std::vector<qint64>(ids.begin() + static_cast<std::ptrdiff_t>(from),
                                               ids.begin() + static_cast<std::ptrdiff_t>(to)),
                           projection));
        }
        return std::make_shared<JoinedRows>(std::move(parts));
    }
    const qint64 first = ids.front();
    const qint64 lastId = ids.back();
    const auto count = static_cast<qint64>(ids.size());
    QString sql = QStringLiteral("SELECT ") + projection.selectList + QStringLiteral(" FROM ") +
                  q(m_storedName);
    QVariantList params;
    bool contiguous = lastId - first == count - 1;
    for (std::size_t i = 1; contiguous && i < ids.size(); ++i)
        contiguous = ids[i] == ids[i - 1] + 1;
    if (contiguous) {
        // The ids of insertion order are mostly consecutive: one range.
        sql += QStringLiteral(" WHERE \"_rid\" BETWEEN ? AND ?");
        params << first << lastId;
    } else {
        // Always the same number of marks, so the statement is prepared once.
        const int size = count <= kJumpPageSize ? kJumpPageSize : kPageSize;
        QStringList marks;
        for (int i = 0; i < size; ++i) {
            marks << QStringLiteral("?");
            params << ids[static_cast<std::size_t>(std::min<qint64>(i, count - 1))];
        }
        sql += QStringLiteral(" WHERE \"_rid\" IN (") + marks.join(u',') + u')';
    }
    return m_connection->queryRowSet(sql, params, 2, projection.types);
}

const Table::Record& Table::recordAtPosition(int position) {
    const qint64 id = m_ids[static_cast<std::size_t>(position)];
    auto it = m_cache.find(id);
    if (it == m_cache.end()) {
        fetchPage(position);
        it = m_cache.find(id);
    }
    return it->second;
}

Table::Record Table::fetchOne(qint64 id) {
    const Rows rows = m_connection->queryRecords(
        QStringLiteral("SELECT ") + m_wholeProjection->selectList + QStringLiteral(" FROM ") +
            q(m_storedName) + QStringLiteral(" WHERE \"_rid\" = ?"),
        {id}, 2, m_wholeProjection->types);
    if (rows.isEmpty()) return blankRecord(id, -1);
    return readRecord(rows.first());
}

void Table::loadCurrent() {
    if (m_position < 0 || m_ids.empty()) {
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

void Table::setBufferValue(int fieldIndex, const QVariant& value) {
    Field& f = field(fieldIndex);
    if (m_inCalcFields) {
        if (!f.calculated())
            throw Error(QStringLiteral("Bare beregnede felt kan settes her: ") + f.name());
        QVariantList& values = m_current.page ? m_current.calculated : m_current.values;
        if (values.size() < fieldCount()) values.resize(fieldCount());
        values[fieldIndex] = value;
        return;
    }
    if (m_state != TableState::Edit && m_state != TableState::Insert) {
        throw Error(QStringLiteral("Tabellen ") + tableName() +
                    QStringLiteral(" er ikke i redigerings- eller innsettingsmodus"));
    }
    if (f.calculated())
        throw Error(QStringLiteral("Feltet ") + f.name() +
                    QStringLiteral(" er beregnet og kan ikke endres"));
    materialize(m_current);
    if (m_current.values[fieldIndex] == value &&
        m_current.values[fieldIndex].isNull() == value.isNull())
        return;
    m_current.values[fieldIndex] = value;
    m_modified = true;
    if (m_events.onFieldChange) m_events.onFieldChange(*this, f);
    calcFields();
    for (DataSource* s : std::as_const(m_sources)) {
        if (s->enabled() && !controlsDisabled()) emit s->fieldChanged(fieldIndex);
    }
}

// --- navigation ---------------------------------------------------------

void Table::updateRecordFromControls() {
    if (m_state != TableState::Edit && m_state != TableState::Insert) return;
    // Controls write their pending text even while their display is disabled.
    bool refused = false;
    const QList<DataSource*> sources = m_sources;
    for (DataSource* s : sources) {
        emit s->updateRecord();
        refused = std::exchange(s->m_updateRefused, false) || refused;
    }
    if (refused) throw Abort();
}

void Table::checkBrowse() {
    updateRecordFromControls();
    if (m_state == TableState::Edit || m_state == TableState::Insert) {
        if (m_modified)
            post();
        else
            cancel();
    }
}

void Table::afterScrollEvent() {
    notifyRecord();
    if (m_events.afterScroll) m_events.afterScroll(*this);
}

void Table::first() {
    requireActive();
    checkBrowse();
    m_position = m_ids.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_ids.empty();
    loadCurrent();
    afterScrollEvent();
}

void Table::last() {
    requireActive();
    checkBrowse();
    m_position = recordCount() - 1;
    m_eof = true;
    m_bof = m_ids.empty();
    loadCurrent();
    afterScrollEvent();
}

int Table::moveBy(int distance) {
    requireActive();
    checkBrowse();
    if (m_ids.empty()) {
        m_bof = m_eof = true;
        return 0;
    }
    const int target = m_position + distance;
    const int clamped = std::clamp(target, 0, recordCount() - 1);
    const int moved = clamped - m_position;
    m_bof = distance < 0 && target < 0;
    m_eof = distance > 0 && target > recordCount() - 1;
    if (distance != 0 && moved == 0) {
        // At the end already: only the flag changes.
        return 0;
    }
    m_position = clamped;
    if (moved != 0) {
        if (distance > 0) m_bof = false;
        if (distance < 0) m_eof = false;
    }
    loadCurrent();
    afterScrollEvent();
    return moved;
}

void Table::next() {
    moveBy(1);
}
void Table::prior() {
    moveBy(-1);
}

void Table::setRecNo(int position) {
    requireActive();
    checkBrowse();
    if (m_ids.empty()) return;
    m_position = std::clamp(position, 0, recordCount() - 1);
    m_bof = m_position == 0;
    m_eof = false;
    loadCurrent();
    afterScrollEvent();
}

// --- editing ------------------------------------------------------------

void Table::setState(TableState state) {
    m_state = state;
    notifyState();
}

void Table::edit() {
    requireActive();
    if (m_state == TableState::Edit || m_state == TableState::Insert) return;
    if (m_ids.empty()) {
        insert();
        return;
    }
    requireWritable();
    // Start from the record as it is now, so the revision is the newest.
    Record fresh = fetchOne(m_current.id);
    if (fresh.revision < 0) {
        reloadKeyset(-1);
        throw ConflictError(QStringLiteral("Posten er slettet av en annen bruker"));
    }
    storeInCache(fresh);
    m_current = m_cache[fresh.id];
    m_original = m_current;
    m_modified = false;
    setState(TableState::Edit);
    notifyRecord();
}

void Table::insert() {
    requireActive();
    checkBrowse();
    requireWritable();
    if (m_events.beforeInsert) m_events.beforeInsert(*this);
    m_original = m_current;
    m_insertPosition = m_position < 0 ? 0 : m_position;
    m_current = blankRecord(0, 0);
    for (auto& f : m_fields) {
        if (f->def().defaultValue) m_current.values[f->index()] = DefaultValue(*f);
    }
    m_state = TableState::Insert;
    try {
        if (m_events.onNewRecord) m_events.onNewRecord(*this);
        calcFields();
    } catch (...) {
        m_current = m_original;
        m_state = TableState::Browse;
        throw;
    }
    // What the new-record rule set is the record's start, not a change.
    m_modified = false;
    notifyState();
    notifyRecord();
    if (m_events.afterInsert) m_events.afterInsert(*this);
}

void Table::append() {
    insert();
    m_insertPosition = recordCount();
}

void Table::writeValues(QStringList* columns, QVariantList* values) const {
    for (int i = 0; i < fieldCount(); ++i) {
        if (m_columns[i].isEmpty()) continue;
        *columns << m_columns[i];
        *values << m_connection->dialect().toStorage(m_fields[static_cast<std::size_t>(i)]->type(),
                                                     valueOf(m_current, i));
    }
}

bool Table::matchesConditions(qint64 id) {
    QVariantList params;
    const QString where = whereClause(&params);
    if (where.isEmpty()) return true;
    params << id;
    return !m_connection
                ->query(QStringLiteral("SELECT 1 FROM ") + q(m_storedName) + where +
                            QStringLiteral(" AND \"_rid\" = ?"),
                        params)
                .isEmpty();
}

void Table::placeId(qint64 id, bool isNew) {
    if (!isNew) {
        // Near the cursor first: that is where an edited record stands.
        auto old = m_ids.end();
        if (m_position >= 0 && m_position < recordCount() &&
            m_ids[static_cast<std::size_t>(m_position)] == id) {
            old = m_ids.begin() + m_position;
        } else {
            old = std::find(m_ids.begin(), m_ids.end(), id);
        }
        if (old != m_ids.end()) eraseIdAt(static_cast<int>(old - m_ids.begin()));
    }
    m_keyCache.erase(id);
    if (!matchesConditions(id)) {
        m_position = m_ids.empty() ? -1 : std::clamp(m_position, 0, recordCount() - 1);
        return;
    }
    const int position = positionFor(id, m_cache[id]);
    insertIdAt(position, id);
    m_position = position;
}

qint64 Table::insertNumbered(QStringList columns, QVariantList values, const QString& autoColumn) {
    if (!m_def->numberField) return m_connection->insert(m_storedName, columns, values, autoColumn);
    // Each try gives a higher number, so the loop ends; the bound only keeps
    // a handler that does not from spinning.
    constexpr int kTries = 1000;
    for (int tries = 0;; ++tries) {
        const qint64 id = m_connection->insert(m_storedName, columns, values, autoColumn,
                                               Connection::OnTaken::Skip);
        if (id != Connection::kTaken) return id;
        if (tries >= kTries || !m_events.onNumberTaken || !m_events.onNumberTaken(*this))
            throw numberTaken();
        columns.clear();
        values.clear();
        writeValues(&columns, &values);
    }
}

Error Table::numberTaken() {
    const Field& number = fieldByName(QString::fromUtf8(m_def->numberField));
    return Error(QStringLiteral("%1 %2 finnes allerede i tabellen %3")
                     .arg(number.displayLabel(), number.displayText(), tableName()));
}

QVariant Table::storedMaximum(const QString& fieldName) {
    requireActive();
    const Field& f = fieldByName(fieldName);
    const QString column = m_columns.value(f.index());
    if (column.isEmpty())
        throw Error(QStringLiteral("Feltet ") + f.name() + QStringLiteral(" er beregnet"));
    const Rows rows = m_connection->query(QStringLiteral("SELECT MAX(") + q(column) +
                                          QStringLiteral(") FROM ") + q(m_storedName));
    if (rows.isEmpty() || rows.first().value(0).isNull()) return QVariant();
    return m_connection->dialect().fromStorage(f.type(), rows.first().value(0));
}

void Table::post() {
    requireActive();
    if (m_state == TableState::Browse) return;
    requireWritable();
    updateRecordFromControls();
    if (m_events.beforePost) m_events.beforePost(*this);
    for (const auto& f : m_fields) {
        if (MustHaveValue(*f) && valueOf(m_current, f->index()).isNull()) throw MissingValue(*f);
    }
    QStringList columns;
    QVariantList values;
    writeValues(&columns, &values);
    WriteScope scope(*m_connection, static_cast<bool>(m_events.afterWrite));
    qint64 id = m_current.id;
    const bool inserting = m_state == TableState::Insert;
    // The record as stored is the one just written, unless the backend gave
    // a field its number.
    bool readBack = !inserting;
    if (inserting) {
        QString autoColumn;
        for (const auto& f : m_fields) {
            if (f->type() == FieldType::AutoInc && !f->calculated())
                autoColumn = m_columns[f->index()];
        }
        id = insertNumbered(columns, values, autoColumn);
        readBack = !autoColumn.isEmpty();
    } else {
        QStringList sets;
        for (const QString& c : columns) sets << q(c) + QStringLiteral(" = ?");
        sets << QStringLiteral("\"_rev\" = \"_rev\" + 1");
        values << id << m_current.revision;
        qint64 changed = 0;
        try {
            changed = m_connection->execute(
                QStringLiteral("UPDATE ") + q(m_storedName) + QStringLiteral(" SET ") +
                    sets.join(QStringLiteral(", ")) +
                    QStringLiteral(" WHERE \"_rid\" = ? AND \"_rev\" = ?"),
                values);
        } catch (const UniqueViolationError&) {
            // The number guard is the one unique index of a numbered table.
            if (m_def->numberField) throw numberTaken();
            throw;
        }
        if (changed == 0) {
            const bool gone = fetchOne(id).revision < 0;
            throw ConflictError(
                gone ? QStringLiteral("Posten er slettet av en annen bruker siden den ble lest")
                     : QStringLiteral("Posten er endret av en annen bruker siden den ble lest"));
        }
    }
    if (m_events.afterWrite) {
        // The handler reads the values whole, not through a page.
        materialize(m_original);
        materialize(m_current);
        RunWriteHook(*this, *m_connection, id, inserting ? nullptr : &m_original.values,
                     &m_current.values);
    }
    scope.commit();
    if (readBack) {
        storeInCache(fetchOne(id));
    } else {
        Record written = m_current;
        materialize(written);
        written.id = id;
        written.revision = 1;
        storeInCache(std::move(written));
    }
    placeId(id, inserting);
    m_state = TableState::Browse;
    m_modified = false;
    m_bof = m_position <= 0;
    m_eof = m_ids.empty();
    loadCurrent();
    notifyState();
    notifyData();
    notifyRecord();
    if (m_events.afterPost) m_events.afterPost(*this);
}

void Table::cancel() {
    if (m_state != TableState::Edit && m_state != TableState::Insert) return;
    if (m_events.beforeCancel) m_events.beforeCancel(*this);
    const bool editing = m_state == TableState::Edit;
    m_state = TableState::Browse;
    m_modified = false;
    if (editing)
        m_current = m_original;
    else
        loadCurrent();
    notifyState();
    notifyRecord();
}

void Table::remove() {
    requireActive();
    if (m_state == TableState::Insert) {
        cancel();
        return;
    }
    checkBrowse();
    requireWritable();
    if (m_ids.empty())
        throw Error(QStringLiteral("Tabellen ") + tableName() + QStringLiteral(" er tom"));
    if (m_events.beforeDelete) m_events.beforeDelete(*this);
    const qint64 id = m_current.id;
    WriteScope scope(*m_connection, static_cast<bool>(m_events.afterWrite));
    const qint64 changed =
        m_connection->execute(QStringLiteral("DELETE FROM ") + q(m_storedName) +
                                  QStringLiteral(" WHERE \"_rid\" = ? AND \"_rev\" = ?"),
                              {id, m_current.revision});
    // A record another user deleted is gone as wanted; one they changed is not.
    if (changed == 0 && fetchOne(id).revision >= 0) {
        throw ConflictError(
            QStringLiteral("Posten er endret av en annen bruker siden den ble lest"));
    }
    if (changed > 0 && m_events.afterWrite) {
        materialize(m_current);
        m_events.afterWrite(*this, RecordWrite{*m_connection, id, &m_current.values, nullptr});
    }
    scope.commit();
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    if (it != m_ids.end()) eraseIdAt(static_cast<int>(it - m_ids.begin()));
    m_cache.erase(id);
    m_keyCache.erase(id);
    m_position = m_ids.empty() ? -1 : std::min(m_position, recordCount() - 1);
    m_eof = m_ids.empty();
    m_bof = m_position <= 0;
    loadCurrent();
    notifyData();
    notifyRecord();
    if (m_events.afterDelete) m_events.afterDelete(*this);
    if (m_events.afterScroll) m_events.afterScroll(*this);
}

// --- observers ----------------------------------------------------------

void Table::attach(DataSource* source) {
    if (!m_sources.contains(source)) m_sources.append(source);
}

void Table::detach(DataSource* source) {
    m_sources.removeAll(source);
}

void Table::disableControls() {
    ++m_disabled;
}

void Table::enableControls() {
    if (m_disabled == 0) return;
    if (--m_disabled == 0 && m_changedWhileDisabled) {
        m_changedWhileDisabled = false;
        notifyData();
        notifyRecord();
    }
}

// Tells the bound controls, unless they are disabled: then one dataChanged
// follows when they are enabled again.
void Table::notify(void (DataSource::*signal)()) {
    if (controlsDisabled()) {
        m_changedWhileDisabled = true;
        return;
    }
    for (DataSource* s : std::as_const(m_sources)) {
        if (s->enabled()) emit(s->*signal)();
    }
}

void Table::notifyData() {
    notify(&DataSource::dataChanged);
}
void Table::notifyRecord() {
    notify(&DataSource::recordChanged);
}
void Table::notifyState() {
    notify(&DataSource::stateChanged);
}

}  // namespace db
