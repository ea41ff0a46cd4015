/*
 * Gives record-by-record access to one database table: it loads the keys of the records that
 * match, in the order of an index, and moves a cursor over them. open() matches the declared
 * fields to stored columns, takes the opening, works out the order and then loads the keys, each
 * step resting on earlier ones. On an open table, moves and changes of filter, index or master
 * first settle a pending edit through checkBrowse(), then place the cursor and notify the bound
 * data sources. The column list, indexed like the fields, is shared by the filter and the order.
 */
#include "db/table.h"

#include <algorithm>
#include <utility>

#include "db/columnrights.h"
#include "db/datasource.h"
#include "db/filter.h"
#include "db/hiddencolumns.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "env/tableerror.h"
#include "env/textfil.h"

namespace db {

// Only a pointer to the definition is kept, so it must outlive the table. A definition with a
// filter text starts with filtering switched on; the text is not translated until open() resolves
// the columns.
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

// The opening goes with m_opening; the close only tells the bound controls.
Table::~Table() {
    close();
    // A data source may outlive the table, so its pointer back is cleared. This comes after
    // close(), whose notifications still go to the attached sources.
    for (DataSource* s : std::as_const(m_sources)) s->m_table = nullptr;
}

// Each field's index is its place in the definition. resolveColumns() builds m_columns in the same
// order, so a field's index also finds its column.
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

// Returns null for an unknown name; fieldByName() throws instead. The declared names are all tried
// before any second name, so a field's own name wins over the same second name on another field.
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

// Also has the key set read whatever it has not fetched yet, so that this is done before the write
// starts.
void Table::requireWritable() {
    if (m_readOnly)
        throw Error(QStringLiteral("Tabellen ") + tableName() +
                    QStringLiteral(" er skrivebeskyttet"));
    m_keys.readRest();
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

// Tests the pointer and not the state, because open() calls orderColumns() while the connection is
// set but the table is not yet in Browse.
Connection& Table::connection() {
    if (!m_connection) requireActive();
    return *m_connection;
}

// On a closed table the name is only stored, and an unknown index shows up at open(). On an open
// table the order is worked out before anything is changed, so an unknown name leaves the old
// index in force. The id of the current record, or -1 for none, goes to the reload.
void Table::setIndexName(const QString& name) {
    if (!active()) {
        m_indexName = name;
        return;
    }
    checkBrowse();
    const QList<OrderColumn> order = orderColumns(name);  // throws for an unknown index
    // Taken after checkBrowse(), since posting or cancelling an edit can change the current
    // record.
    const qint64 keep = m_position >= 0 ? m_keys.idAt(m_position) : -1;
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

// Fields are separated by semicolons and options by commas, the options without regard to case:
// "Unique,Descending" sets both. An unknown or calculated field is refused before the database is
// touched.
void Table::addIndex(const QString& name, const QString& fields, const QString& options) {
    requireActive();
    if (!m_opening || !m_opening->exclusive()) {
        throw Error(QStringLiteral("Tabellen ") + tableName() +
                    QStringLiteral(" må være åpnet eksklusivt for å lage en indeks"));
    }
    const QStringList opts = options.toLower().split(u',', Qt::SkipEmptyParts);
    QStringList columns;
    for (const QString& f : fields.split(u';', Qt::SkipEmptyParts)) {
        Field* field = findField(f.trimmed());
        if (!field || field->calculated())
            throw Error(QStringLiteral("Ukjent felt i indeks: ") + f.trimmed());
        // The index is made on the stored column name, which may differ from the field name in
        // letter case.
        columns << m_columns[field->index()];
    }
    AddIndex(connection(), m_storedName,
             IndexInfo{name, columns, opts.contains(QLatin1String("unique")),
                       opts.contains(QLatin1String("descending"))});
}

// Turns an index into positions in m_columns, so resolveColumns() must have run first. An index on
// the third and then the first column gives 2 and 0, both with the index's one direction. An empty
// name gives an empty order. open() passes the table names it has already read, which saves
// reading them again.
QList<OrderColumn> Table::orderColumns(const QString& index, const QStringList* tables) {
    QList<OrderColumn> order;
    if (index.isEmpty()) return order;
    const QList<IndexInfo> indexes = tables ? TableIndexes(connection(), m_storedName, *tables)
                                            : TableIndexes(connection(), m_storedName);
    for (const IndexInfo& info : indexes) {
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

// Parsing checks only the form of the text; its field names are looked up in resolveColumns(). On
// a closed or unfiltered table that happens later, when the table is opened or the filter is
// switched on.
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
            // resolveColumns() clears the filter SQL before it translates the new text, so a
            // failure leaves none. Restoring the text alone is not enough: the columns must be
            // resolved again to bring the old condition back.
            m_filterText = old;
            resolveColumns();
            throw;
        }
        reloadKeyset(-1);
        return;
    }
    m_filterText = text;
}

// The stored columns and the filter SQL depend on this flag through resolveColumns(), so an open
// table resolves them again and reloads from the start, with no record to keep. A failure puts the
// flag back and resolves once more, as in setFilterText().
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

// The two lists pair up by position: "A;B" with "C;D" links A to C and B to D, so their lengths
// must agree. A null master ends the link to the former one. Master fields can be checked only
// when the source already has a table.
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
    // The connections below belong to this object. Replacing it destroys the old one, and Qt then
    // drops the connections to the former master.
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
        // Logging and reporting can throw too, and an exception leaving a noexcept function ends
        // the program.
        try {
            env::WriteLog(QStringLiteral("DB: ") + tableName() + QStringLiteral(": ") +
                          QString::fromUtf8(e.what()));
            env::ReportTableError(0, QStringLiteral("Feil under oppdatering av tabellen"),
                                  tableName());
        } catch (...) {
        }
    }
}

// Settles an edit in this table first, while the old records are still loaded. The new keys are
// then fetched for the master's present record, and the cursor goes to the first of them.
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
    placeAtFirst();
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
    QSet<QString> unreadable;
    const QStringList stored = m_connection->columnNamesWithRights(m_storedName, &unreadable);
    if (!stored.contains(kRowIdColumn) || !stored.contains(kRevisionColumn)) {
        throw Error(QStringLiteral("Tabellen ") + tableName() +
                        QStringLiteral(" mangler programmets skjulte kolonner"),
                    env::TableError::TableCannotOpen);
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
        // A calculated field adds an empty name, which keeps the list in step with the field
        // indexes. Other methods take an empty name to mean that there is no stored column.
        columns << column;
    }
    if (!missing.isEmpty()) {
        throw Error(QStringLiteral("Tabellen ") + tableName() +
                        QStringLiteral(" mangler feltene ") + missing.join(QStringLiteral(", ")),
                    env::TableError::TableCannotOpen);
    }
    // Runs on the local list before it is stored, so that the projection and the filter lookup
    // below see its result.
    ApplyColumnRights(unreadable, m_fields, columns);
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
            // A field without a stored column is reported as unknown, because SQL has nothing to
            // compare for it.
            if (!f || m_columns[f->index()].isEmpty()) return std::nullopt;
            return filter::FieldInfo{m_columns[f->index()], f->type()};
        };
        const filter::Condition c =
            filter::translate(m_filterText, lookup, m_connection->dialect());
        m_filterSql = c.sql;
        m_filterParams = c.params;
    }
}

// Does nothing on an open table. A failure up to and including the loading of the keys gives back
// the opening and the connection and leaves the table closed. The cursor is placed and the sources
// are told before afterOpen runs, so the handler finds a table ready for use.
void Table::open() {
    if (active()) return;
    if (m_databaseName.isEmpty()) {
        throw Error(QStringLiteral("Tabellen ") + tableName() +
                        QStringLiteral(" har ikke noe databasenavn"),
                    env::TableError::DatabaseMissing);
    }
    m_connection = m_session->connection(m_databaseName);
    try {
        // Read once for the table and the catalogue of its indexes.
        const QStringList tables = m_connection->tableNames();
        m_storedName = StoredTableName(tables, tableName());
        if (m_storedName.isEmpty()) {
            throw Error(QStringLiteral("Tabellen ") + tableName() +
                            QStringLiteral(" finnes ikke i databasen ") + m_databaseName,
                        env::TableError::TableCannotOpen);
        }
        resolveColumns();
        const QString busy = m_exclusive ? QStringLiteral(" er i bruk og kan ikke åpnes eksklusivt")
                                         : QStringLiteral(" er åpnet eksklusivt av en annen");
        m_opening = std::make_unique<TableOpening>(
            *m_session, *m_connection, m_databaseName, m_storedName, m_exclusive,
            QStringLiteral("Tabellen ") + tableName() + busy);
        m_connection->setTimeout(m_timeoutMs);
        // Needs the columns resolved above, because the order is kept as positions among them.
        m_order = orderColumns(m_indexName, &tables);
        m_state = TableState::Browse;
        loadKeyset();
    } catch (...) {
        m_state = TableState::Inactive;
        // The opening was built on the connection, so it is released first; close() keeps the same
        // order.
        m_opening.reset();
        m_connection.reset();
        throw;
    }
    placeAtFirst();
    notifyState();
    notifyData();
    if (m_events.afterOpen) m_events.afterOpen(*this);
    afterScrollEvent();
}

// A pending edit is dropped, not posted: call checkBrowse() first to keep it. The state changes
// before the sources are notified, so they see a closed table.
void Table::close() {
    if (!active()) return;
    m_state = TableState::Inactive;
    m_modified = false;
    m_opening.reset();
    m_connection.reset();
    clearRecords();
    notifyState();
    notifyData();
}

// Position -1 with both end flags set is how an empty table looks as well; see placeAtFirst().
void Table::clearRecords() {
    m_keys.clear();
    clearCache();
    placeCursor(-1, true, true);
}

void Table::refresh() {
    requireActive();
    checkBrowse();
    reloadKeyset(m_position >= 0 ? m_keys.idAt(m_position) : -1);
}

// --- navigation ---------------------------------------------------------

void Table::updateRecordFromControls() {
    if (m_state != TableState::Edit && m_state != TableState::Insert) return;
    // Controls write their pending text even while their display is disabled.
    bool refused = false;
    const QList<DataSource*> sources = m_sources;
    for (DataSource* s : sources) {
        emit s->updateRecord();
        // The exchange stands before the || so that it runs for each source. The other way round,
        // a first refusal would skip it and leave later flags set for the next call.
        refused = std::exchange(s->m_updateRefused, false) || refused;
    }
    if (refused) throw Abort();
}

// Leaves edit mode before the cursor or the key set changes. The controls go first because their
// text can set m_modified, which decides between post() and cancel(). Callers must expect it to
// throw, for instance Abort from a refusing control.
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

// Without loadRecord only the position and the flags change and the loaded record stays; moveBy()
// uses this when the cursor does not move.
void Table::placeCursor(int position, bool bof, bool eof, bool loadRecord) {
    m_position = position;
    m_bof = bof;
    m_eof = eof;
    if (loadRecord) loadCurrent();
}

void Table::placeAtFirst() {
    placeCursor(isEmpty() ? -1 : 0, true, isEmpty());
}

void Table::first() {
    requireActive();
    checkBrowse();
    placeAtFirst();
    afterScrollEvent();
}

// In an empty table the position becomes -1 and both flags are set. With records only the end flag
// is set, even when there is just one.
void Table::last() {
    requireActive();
    checkBrowse();
    placeCursor(recordCount() - 1, isEmpty(), true);
    afterScrollEvent();
}

// Returns the distance really moved, which is shorter at the ends. With 10 records and the cursor
// at 7, a move of 5 aims at 12, stops at 9, returns 2 and sets the end flag.
int Table::moveBy(int distance) {
    requireActive();
    checkBrowse();
    if (isEmpty()) {
        placeCursor(m_position, true, true, false);
        return 0;
    }
    const int target = m_position + distance;
    const int clamped = std::clamp(target, 0, recordCount() - 1);
    const int moved = clamped - m_position;
    // A flag is set only by trying to pass an end, not by landing on it: going from 1 to 0 leaves
    // bof false, and one more step back sets it. Loops that run next() until the end therefore
    // still see the last record.
    bool bof = distance < 0 && target < 0;
    bool eof = distance > 0 && target > recordCount() - 1;
    if (distance != 0 && moved == 0) {
        // At the end already: only the flag changes.
        placeCursor(m_position, bof, eof, false);
        return 0;
    }
    if (moved != 0) {
        if (distance > 0) bof = false;
        if (distance < 0) eof = false;
    }
    placeCursor(clamped, bof, eof);
    afterScrollEvent();
    return moved;
}

void Table::next() {
    moveBy(1);
}
void Table::prior() {
    moveBy(-1);
}

// Positions count from 0, and one out of range goes to the nearest end. Position 0 sets the start
// flag, but the last position does not set the end flag.
void Table::setRecNo(int position) {
    requireActive();
    checkBrowse();
    if (isEmpty()) return;
    const int at = std::clamp(position, 0, recordCount() - 1);
    placeCursor(at, at == 0, false);
    afterScrollEvent();
}

// The query gets only the table and the column, so neither the filter nor the master link limits
// it. The result is null when the table has no rows or the column holds only nulls.
QVariant Table::storedMaximum(const QString& fieldName) {
    requireActive();
    const Field& f = fieldByName(fieldName);
    const QString column = m_columns.value(f.index());
    if (column.isEmpty())
        throw Error(QStringLiteral("Feltet ") + f.name() + QStringLiteral(" er beregnet"));
    const Rows rows = m_connection->query(tablequery::maximum(m_storedName, column));
    if (rows.isEmpty() || rows.first().value(0).isNull()) return QVariant();
    return m_connection->dialect().fromStorage(f.type(), rows.first().value(0));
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

// Calls nest: after two disableControls() only the second call here notifies. A call without a
// matching disable is ignored, so the count cannot go below zero.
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
        // A disabled source is passed over and nothing is remembered for it, unlike the table-wide
        // disabling above.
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
