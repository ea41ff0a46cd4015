/*
 * Adds many records to one table through a single prepared insert statement. The setters address a
 * column by its place in the list given to the constructor and bind straight into the statement;
 * insert then gives the columns left out their defaults, checks required values, stores the record
 * and clears the marks for the next one. insertRecord instead takes a full record by field index.
 * When the table has a write hook, the record's values are handed to it after the insert.
 */
#include "db/bulkinsert.h"

#include <QScopeGuard>
#include <stdexcept>

#include "db/connection.h"
#include "db/field.h"
#include "db/recordrules.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/table.h"

namespace db {

// Nothing here hands out numbers, so a table with a number field or a stored AutoInc field does
// not qualify.
bool BulkInsert::fits(const TableDef& def) {
    if (def.numberField) return false;
    for (const FieldDef& f : def.fields) {
        if (f.type == FieldType::AutoInc && !f.calculated) return false;
    }
    return true;
}

BulkInsert::BulkInsert(Table& table, const QList<Field*>& columns)
    : m_table(&table),
      m_connection(table.session().connection(table.databaseName())),
      m_storedOf(static_cast<std::size_t>(columns.size()), -1) {
    const Dialect& dialect = m_connection->dialect();
    const QString storedTable = StoredTableName(*m_connection, table.tableName());
    const QStringList stored = m_connection->columnNames(storedTable);
    QStringList names;
    for (Field* f : table.fields()) {
        if (f->calculated()) continue;
        const qsizetype at = columns.indexOf(f);
        // The place in m_stored is also the place of the parameter in the statement, because names
        // grows in step with it.
        if (at >= 0) m_storedOf[static_cast<std::size_t>(at)] = static_cast<int>(m_stored.size());
        Column column;
        column.field = f;
        column.value = DefaultValue(*f);
        column.stored = dialect.toStorage(f->type(), column.value);
        m_stored.push_back(std::move(column));
        // The stored column, matched without regard to letter case as the
        // table matches it.
        QString name;
        for (const QString& s : stored) {
            if (s.compare(f->name(), Qt::CaseInsensitive) == 0) name = s;
        }
        if (name.isEmpty()) throw Error(QStringLiteral("Ukjent felt: ") + f->name());
        names << name;
    }
    // Besides calculated fields and fields of other tables, this catches a field listed twice:
    // indexOf finds only its first place, so the second stays -1.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (m_storedOf[static_cast<std::size_t>(i)] < 0)
            throw std::logic_error("BulkInsert: a column is no stored field of the table");
    }
    m_insert = m_connection->prepareInsert(storedTable, names);
    m_hook = HasWriteHook(table);
}

BulkInsert::~BulkInsert() = default;

BulkInsert::Column& BulkInsert::column(int at) {
    return m_stored[static_cast<std::size_t>(m_storedOf[static_cast<std::size_t>(at)])];
}

BulkInsert::Column& BulkInsert::plain(int at) {
    Column& c = column(at);
    c.set = true;
    c.empty = false;
    return c;
}

// The hook gets field values, not stored ones, so the bound form is converted back. The list has a
// place for each field of the table, and calculated ones stay null.
void BulkInsert::keepForHook(const Column& c, const QVariant& stored) {
    if (!m_hook) return;
    if (m_after.isEmpty()) m_after = QVariantList(m_table->fieldCount());
    m_after[c.field->index()] = m_connection->dialect().fromStorage(c.field->type(), stored);
}

void BulkInsert::setValue(int at, const QVariant& input) {
    Column& c = column(at);
    const QVariant value = c.field->coerce(input);  // a refusal leaves the column as it was
    const int place = m_storedOf[static_cast<std::size_t>(at)];
    // A null given here is stored as null; only a column that was not set at all gets its default.
    if (value.isNull())
        m_insert->bindNull(place);
    else
        m_insert->bindValue(place, m_connection->dialect().toStorage(c.field->type(), value));
    c.set = true;
    c.empty = value.isNull();
    if (m_hook) {
        if (m_after.isEmpty()) m_after = QVariantList(m_table->fieldCount());
        m_after[c.field->index()] = value;
    }
}

// Takes text already in its stored form, so neither coerce nor toStorage runs; the other typed
// setters work the same way. Testing m_hook here spares the conversion to QString when there is no
// hook.
void BulkInsert::setText(int at, QByteArrayView utf8) {
    const Column& c = plain(at);
    m_insert->bindText(m_storedOf[static_cast<std::size_t>(at)], utf8.data(), utf8.size());
    if (m_hook) keepForHook(c, QString::fromUtf8(utf8));
}

void BulkInsert::setInteger(int at, qint64 value) {
    const Column& c = plain(at);
    m_insert->bindInteger(m_storedOf[static_cast<std::size_t>(at)], value);
    if (m_hook) keepForHook(c, value);
}

void BulkInsert::setReal(int at, double value) {
    const Column& c = plain(at);
    m_insert->bindReal(m_storedOf[static_cast<std::size_t>(at)], value);
    if (m_hook) keepForHook(c, value);
}

void BulkInsert::setBlob(int at, QByteArrayView bytes) {
    const Column& c = plain(at);
    m_insert->bindBlob(m_storedOf[static_cast<std::size_t>(at)], bytes.data(), bytes.size());
    if (m_hook) keepForHook(c, bytes.toByteArray());
}

qint64 BulkInsert::insert() {
    // Whatever happens, the next record starts afresh.
    const auto next = qScopeGuard([this] {
        for (Column& c : m_stored) c.set = false;
    });
    // Taken out of the member before the checks can throw, so a refused record leaves nothing
    // behind for the next one's hook.
    QVariantList after;
    after.swap(m_after);
    // In the table's field order, as a post checks them.
    for (const Column& c : m_stored) {
        if (MustHaveValue(*c.field) && (c.set ? c.empty : c.value.isNull()))
            throw MissingValue(*c.field);
    }
    if (m_hook && after.isEmpty()) after = QVariantList(m_table->fieldCount());
    for (std::size_t i = 0; i < m_stored.size(); ++i) {
        const Column& c = m_stored[i];
        if (c.set) continue;
        // Bound anew for each record that leaves the column out, so that it does not depend on
        // what an earlier record bound.
        m_insert->bindValue(static_cast<int>(i), c.stored);
        if (m_hook) after[c.field->index()] = c.value;
    }
    const qint64 id = m_insert->insert();
    if (m_hook) RunWriteHook(*m_table, *m_connection, id, nullptr, &after);
    return id;
}

// A list that is too short reads as null at the missing places. Unlike in insert, a null is stored
// as null and not replaced by the default, and a required field then throws before anything is
// bound.
qint64 BulkInsert::insertRecord(const QVariantList& values) {
    for (const Column& c : m_stored) {
        if (MustHaveValue(*c.field) && values.value(c.field->index()).isNull())
            throw MissingValue(*c.field);
    }
    const Dialect& dialect = m_connection->dialect();
    for (std::size_t i = 0; i < m_stored.size(); ++i) {
        const Field& f = *m_stored[i].field;
        const QVariant& value = values.value(f.index());
        if (value.isNull())
            m_insert->bindNull(static_cast<int>(i));
        else
            m_insert->bindValue(static_cast<int>(i), dialect.toStorage(f.type(), value));
    }
    const qint64 id = m_insert->insert();
    if (m_hook) RunWriteHook(*m_table, *m_connection, id, nullptr, &values);
    return id;
}

}  // namespace db
