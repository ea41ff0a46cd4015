/*
 * Finds deleted employees in the change history and makes one of them again from the values its
 * delete rows hold. Both the listing and the restore go through readDeletes, which gathers the
 * "slettet" rows into one entry per record and drops records that exist or were restored before. A
 * restore posts a new record in the personnel table, and its write handler adds the
 * "gjenopprettet" row naming the old record. That row is what keeps the same delete from being
 * listed or restored a second time.
 */
#include "data/historyrestore.h"

#include <QHash>
#include <QSet>

#include "data/history.h"
#include "data/schema.h"
#include "db/field.h"
#include "db/hiddencolumns.h"
#include "db/schemabuilder.h"
#include "db/table.h"
#include "db/types.h"

namespace data {
namespace {

using db::Dialect;

QString column(const char* name) {
    return Dialect::quote(QString::fromLatin1(name));
}

QSet<qint64> currentRecords(db::Connection& c, const QString& people) {
    QSet<qint64> ids;
    for (qint64 id : c.queryIds(QStringLiteral("SELECT ") + db::kRowIdSql +
                                QStringLiteral(" FROM ") + Dialect::quote(people)))
        ids.insert(id);
    return ids;
}

// The deleted records' last values, field by field, and who deleted them.
struct DeleteRows {
    DeletedEmployee who;
    // Field name to last value, as the display text the recorder stored.
    QHash<QString, QString> values;
};

// With onlyId 0 every delete is read; any other value limits the rows to that record, so the list
// has at most one entry.
QList<DeleteRows> readDeletes(db::Connection& c, qint64 onlyId = 0) {
    QList<DeleteRows> found;
    const QString history = db::StoredTableName(c, QString::fromLatin1(kHistoryTable));
    const QString people = db::StoredTableName(c, QStringLiteral("Ansatt"));
    if (history.isEmpty() || people.isEmpty()) return found;

    QSet<qint64> restored;
    // RecordRestore puts the deleted record's id in FRA as text, so "42" there means record 42 is
    // already back under a new id.
    for (const QVariantList& row :
         c.query(QStringLiteral("SELECT ") + column("FRA") + QStringLiteral(" FROM ") +
                     Dialect::quote(history) + QStringLiteral(" WHERE ") + column("HENDELSE") +
                     QStringLiteral(" = ?"),
                 {QString::fromLatin1(kRestoredAction)}))
        restored.insert(row.value(0).toString().toLongLong());
    const QSet<qint64> present = currentRecords(c, people);

    QString sql = QStringLiteral("SELECT ") + column("POSTID") + u',' + column("INITIALER") + u',' +
                  column("FELT") + u',' + column("FRA") + u',' + column("TIDSPUNKT") + u',' +
                  column("BRUKER") + QStringLiteral(" FROM ") + Dialect::quote(history) +
                  QStringLiteral(" WHERE ") + column("HENDELSE") + QStringLiteral(" = ?");
    QVariantList params{QStringLiteral("slettet")};
    if (onlyId) {
        sql += QStringLiteral(" AND ") + column("POSTID") + QStringLiteral(" = ?");
        params << onlyId;
    }
    // The order of the writes decides the order of the entries, and lets a later row for the same
    // field replace an earlier value.
    sql += QStringLiteral(" ORDER BY ") + column("LOPENR");
    // Record id to position in found. A position stays right when append moves the entries in
    // memory, which a pointer would not.
    QHash<qint64, qsizetype> at;
    const Dialect& d = c.dialect();
    for (const QVariantList& row : c.query(sql, params)) {
        const qint64 id = row.value(0).toLongLong();
        if (present.contains(id) || restored.contains(id)) continue;
        auto it = at.find(id);
        if (it == at.end()) {
            it = at.insert(id, found.size());
            found.append(
                {.who = {.recordId = id,
                         .initials = row.value(1).toString(),
                         .name = QString(),
                         .deletedAt =
                             d.fromStorage(db::FieldType::DateTime, row.value(4)).toDateTime(),
                         .deletedBy = row.value(5).toString()},
                 .values = {}});
        }
        DeleteRows& rows = found[*it];
        // A null FRA, as for the never-stored fields, becomes an empty text here, and the restore
        // passes over it.
        rows.values.insert(row.value(2).toString(), row.value(3).toString());
        if (row.value(2).toString() == QLatin1String("NAVN"))
            rows.who.name = row.value(3).toString();
    }
    return found;
}

}  // namespace

QList<DeletedEmployee> DeletedEmployees(db::Connection& connection) {
    QList<DeletedEmployee> list;
    // The entries come oldest first; prepending turns them round, so the latest delete heads the
    // list.
    for (const DeleteRows& rows : readDeletes(connection)) list.prepend(rows.who);
    return list;
}

// For record 42 this gives POSTID=42. A restored employee's earlier rows stay under the deleted
// id, not the new one.
QString HistoryFilterForRecord(qint64 recordId) {
    return QStringLiteral("POSTID=") + QString::number(recordId);
}

RestoredEmployee RestoreDeletedEmployee(db::Session& session, const QString& database,
                                        qint64 deletedId) {
    auto connection = session.connection(database);
    const QList<DeleteRows> deletes = readDeletes(*connection, deletedId);
    if (deletes.isEmpty())
        throw db::Error(
            QStringLiteral("Den ansatte finnes ikke blant de slettede i endringsloggen "
                           "(post %1): den er allerede gjenopprettet, eller ble aldri slettet.")
                .arg(deletedId));
    const DeleteRows& rows = deletes.constFirst();
    const QString initials = rows.values.value(QStringLiteral("INITIALER"));
    const QString people = db::StoredTableName(*connection, QStringLiteral("Ansatt"));
    const db::Rows taken =
        connection->query(QStringLiteral("SELECT ") + column("NAVN") + QStringLiteral(" FROM ") +
                              Dialect::quote(people) + QStringLiteral(" WHERE ") +
                              column("INITIALER") + QStringLiteral(" = ?"),
                          {initials});
    // The arg call with three values fills both places of %1 in one pass, so a percent sign within
    // a name is left alone.
    if (!taken.isEmpty())
        throw db::Error(
            QStringLiteral("Kan ikke gjenopprette %1 (%2): initialene %1 brukes nå av %3. "
                           "Endre initialene hos den ansatte først.")
                .arg(initials, rows.who.name, taken.value(0).value(0).toString()));

    RestoredEmployee restored{.initials = initials, .fields = {}};
    db::Table table(session, *FindTable(QStringLiteral("Ansatt")));
    table.setDatabaseName(database);
    // Must be set before post, which triggers it. It fills in the new record's id and writes the
    // history row on the connection of that same write, so both belong to one transaction.
    // ArmHistory is not called on this table object, so no "ny" row comes from it.
    table.events().afterWrite = [&](db::Table&, const db::RecordWrite& write) {
        restored.recordId = write.id;
        RecordRestore(write.connection, write.id, deletedId, initials);
    };
    table.open();
    table.append();
    for (auto it = rows.values.constBegin(); it != rows.values.constEnd(); ++it) {
        // A field the table no longer has gives null and is skipped, so an old delete can still be
        // restored.
        db::Field* f = table.findField(it.key());
        // A photo's history value is only the word "(BILDE)".
        if (!f || f->calculated() || HistoryValueNeverStored(it.key()) || it.value().isEmpty() ||
            f->type() == db::FieldType::Picture)
            continue;
        f->setAsString(it.value());
        restored.fields << f->name();
    }
    table.post();
    table.close();
    // The hash gives its fields in no fixed order; sorting makes the returned list the same each
    // time.
    restored.fields.sort();
    return restored;
}

}  // namespace data
