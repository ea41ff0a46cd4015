// Editing a table's records: the record buffer, inserts, posts and deletes,
// each written inside the transaction an afterWrite handler asks for.

#include <algorithm>
#include <utility>

#include "db/datasource.h"
#include "db/recordrules.h"
#include "db/table.h"

namespace db {
namespace {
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

// --- editing ------------------------------------------------------------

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
    if (f.readOnly())
        throw Error(QStringLiteral("Feltet ") + f.name() +
                    QStringLiteral(" kan ikke endres: brukeren har ikke rett til det på serveren"));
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

void Table::setState(TableState state) {
    m_state = state;
    notifyState();
}

void Table::edit() {
    requireActive();
    if (m_state == TableState::Edit || m_state == TableState::Insert) return;
    if (isEmpty()) {
        insert();
        return;
    }
    requireWritable();
    // Start from the record as it is now, so the revision is the newest.
    CachedRecord fresh = fetchOne(m_current.id);
    if (fresh.revision < 0) {
        reloadKeyset(-1);
        throw ConflictError(QStringLiteral("Posten er slettet av en annen bruker"));
    }
    storeInCache(fresh);
    m_current = m_records.at(fresh.id);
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

void Table::writeValues(QStringList* columns, QVariantList* values, bool onlySet) const {
    for (int i = 0; i < fieldCount(); ++i) {
        if (m_columns[i].isEmpty()) continue;
        const Field& f = *m_fields[static_cast<std::size_t>(i)];
        const QVariant value = valueOf(m_current, i);
        // An empty auto-increment column asks the backend for its number.
        if (onlySet && value.isNull() && f.type() != FieldType::AutoInc) continue;
        // A change writes only what changed: what another user changed
        // meanwhile in the other fields stays, and a column the role may
        // not touch is never named.
        if (!onlySet && m_state == TableState::Edit) {
            const QVariant before = valueOf(m_original, i);
            if (before.isNull() == value.isNull() && before == value) continue;
        }
        *columns << m_columns[i];
        *values << m_connection->dialect().toStorage(f.type(), value);
    }
}

bool Table::indexFieldsChanged() const {
    for (const OrderColumn& o : m_order) {
        const QVariant before = valueOf(m_original, o.field);
        const QVariant after = valueOf(m_current, o.field);
        if (before.isNull() != after.isNull() || before != after) return true;
    }
    return false;
}

bool Table::matchesConditions(qint64 id) {
    QVariantList params;
    const QString where = whereClause(&params);
    if (where.isEmpty()) return true;
    params << id;
    return !m_connection->query(tablequery::matches(m_storedName, where), params).isEmpty();
}

int Table::placeNew(qint64 id, const PlaceQuery& query, const Rows& answer) {
    m_records.eraseKey(id);
    const QVariantList row = answer.value(0);
    const bool meets =
        query.tests ? row.value(query.seeks ? 1 : 0).toBool() : matchesConditions(id);
    if (!meets) return isEmpty() ? -1 : std::clamp(m_position, 0, recordCount() - 1);
    int position = m_keys.insertionPlace(id);
    if (!m_order.isEmpty()) {
        const CachedRecord& record = m_records.at(id);
        const QVariantList key = keyOf(record);
        const int fields = static_cast<int>(m_order.size());
        // After every equal key unless one before has a higher id, or the
        // backend's number changed the key.
        const int known = query.known;
        position = known >= 0 && (known == 0 || m_keys.idAt(known - 1) < id) &&
                           compareIndexKeys(key, query.key, fields) == 0
                       ? known
                       : -1;
        if (position < 0 && query.seeks) {
            const QVariant after = row.value(0);
            position = m_keys.seekPosition(key, fields, id,
                                           after.isNull() ? -1 : after.toLongLong(), keyAccess());
        }
        if (position < 0) position = positionFor(id, record);
    }
    m_keys.insertAt(position, id);
    m_records.positionInserted(position);
    return position;
}

int Table::placeId(qint64 id, bool isNew) {
    if (!isNew) {
        // Near the cursor first: that is where an edited record stands.
        if (const int old = m_keys.find(id, m_position); old >= 0) eraseFromKeyset(old);
    }
    m_records.eraseKey(id);
    if (!matchesConditions(id))
        return isEmpty() ? -1 : std::clamp(m_position, 0, recordCount() - 1);
    const int position = positionFor(id, m_records.at(id));
    m_keys.insertAt(position, id);
    m_records.positionInserted(position);
    return position;
}

void Table::eraseFromKeyset(int position) {
    m_keys.eraseAt(position);
    m_records.positionErased(position);
}

int Table::keepPlace(qint64 id) {
    const int old = m_keys.find(id, m_position);
    if (old < 0) return placeId(id, false);
    // A filter or the master link may test the fields that changed.
    if (matchesConditions(id)) return old;
    eraseFromKeyset(old);
    m_records.eraseKey(id);
    return isEmpty() ? -1 : std::clamp(m_position, 0, recordCount() - 1);
}

qint64 Table::insertNumbered(QStringList columns, QVariantList values, const QString& autoColumn,
                             PlaceQuery* place, Rows* placeAnswer, qint64* autoNumber) {
    const auto onTaken = m_def->numberField ? Connection::OnTaken::Skip : Connection::OnTaken::Fail;
    // Each try gives a higher number, so the loop ends; the bound only keeps
    // a handler that does not from spinning.
    constexpr int kTries = 1000;
    for (int tries = 0;; ++tries) {
        const qint64 id =
            m_connection->insertReturning(m_storedName, columns, values, autoColumn, onTaken,
                                          autoNumber, place->sql, place->params,
                                          place->tests ? Connection::FollowingQuery::ReadsNewRow
                                                       : Connection::FollowingQuery::BesideNewRow,
                                          placeAnswer);
        if (id != Connection::kTaken) return id;
        if (tries >= kTries || !m_events.onNumberTaken || !m_events.onNumberTaken(*this))
            throw numberTaken();
        columns.clear();
        values.clear();
        writeValues(&columns, &values, true);
        // The new number may move the record's place.
        *place = placeQuery();
    }
}

Error Table::numberTaken() {
    const Field& number = fieldByName(QString::fromUtf8(m_def->numberField));
    return Error(QStringLiteral("%1 %2 finnes allerede i tabellen %3")
                     .arg(number.displayLabel(), number.displayText(), tableName()));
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
    const bool inserting = m_state == TableState::Insert;
    QStringList columns;
    QVariantList values;
    writeValues(&columns, &values, inserting);
    // An edit that leaves the index fields as they were keeps its place.
    const bool keepsPlace = !inserting && !indexFieldsChanged();
    WriteScope scope(*m_connection, static_cast<bool>(m_events.afterWrite));
    qint64 id = m_current.id;
    // The record as stored is the one just written, with the number the
    // backend gave (an edit that moved is read again as stored).
    bool readBack = !inserting && !keepsPlace;
    PlaceQuery place;
    Rows placeAnswer;
    int numbered = -1;  // the field the backend numbers
    qint64 number = 0;
    if (inserting) {
        QString autoColumn;
        for (const auto& f : m_fields) {
            if (f->type() == FieldType::AutoInc && !f->calculated()) {
                autoColumn = m_columns[f->index()];
                if (valueOf(m_current, f->index()).isNull()) numbered = f->index();
            }
        }
        place = placeQuery();
        id = insertNumbered(columns, values, autoColumn, &place, &placeAnswer, &number);
        // A backend that could not tell the number: read as stored.
        readBack = numbered >= 0 && number <= 0;
    } else {
        values << id << m_current.revision;
        qint64 changed = 0;
        try {
            changed = m_connection->execute(tablequery::update(m_storedName, columns), values);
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
        CachedRecord written = m_current;
        materialize(written);
        written.id = id;
        written.revision = inserting ? 1 : m_current.revision + 1;
        if (numbered >= 0)
            written.values[numbered] =
                m_connection->dialect().fromStorage(FieldType::AutoInc, QVariant(number));
        storeInCache(std::move(written));
    }
    const int position = keepsPlace  ? keepPlace(id)
                         : inserting ? placeNew(id, place, placeAnswer)
                                     : placeId(id, false);
    m_state = TableState::Browse;
    m_modified = false;
    placeCursor(position, position <= 0, isEmpty());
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
    if (isEmpty())
        throw Error(QStringLiteral("Tabellen ") + tableName() + QStringLiteral(" er tom"));
    if (m_events.beforeDelete) m_events.beforeDelete(*this);
    const qint64 id = m_current.id;
    WriteScope scope(*m_connection, static_cast<bool>(m_events.afterWrite));
    const qint64 changed =
        m_connection->execute(tablequery::remove(m_storedName), {id, m_current.revision});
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
    if (const int at = m_keys.find(id); at >= 0) eraseFromKeyset(at);
    m_records.erase(id);
    m_records.eraseKey(id);
    const int position = isEmpty() ? -1 : std::min(m_position, recordCount() - 1);
    placeCursor(position, position <= 0, isEmpty());
    notifyData();
    notifyRecord();
    if (m_events.afterDelete) m_events.afterDelete(*this);
    if (m_events.afterScroll) m_events.afterScroll(*this);
}

}  // namespace db
