#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

#include "db/connection.h"
#include "db/table.h"
#include "db/tabledef.h"

// The change history of the employee records, written in the transaction of
// the change itself: one row for a new record (its values are in the
// record), one per changed field of a change, and one per filled field of a
// delete, holding its last value. The rows live in a table of the database layer's
// own, beside the index catalogue: not one of the suite's tables, so it is
// never listed, exported or shown as one.
namespace data {

inline constexpr const char* kHistoryTable = "_varorer_history";

// The history table: the stored row fields and, calculated, the field's
// display label and the old and new values as the viewer may see them
// (FELTNAVN, GAMMEL, NY). Its one index, "LOPENR", puts the newest first.
const db::TableDef& HistoryTableDef();

// The salary fields and PERSONNR: their values are shown only in
// administrator mode. PASSORD and PASSKRYPT: their values are never stored.
bool HistoryValueCovered(const QString& field);
bool HistoryValueNeverStored(const QString& field);
// What stands in place of a value the viewer may not see.
QString HiddenHistoryValue();
// The stored old or new value as a viewer sees it.
QString ShownHistoryValue(const QString& field, const QString& stored, bool administratorMode);
// The field's display label in the personnel table ("personnr."), else its name.
QString HistoryFieldLabel(const QString& field);
// The action of the row a restored record gets: no field, the deleted
// record's id as the old value.
inline constexpr const char* kRestoredAction = "gjenopprettet";

// What the viewer sees in the field column: the label, or for the row of a
// new record ("ny", no field) "opprettet", of a restored one "gjenopprettet".
QString ShownHistoryField(const QString& action, const QString& field);

// Makes every write of the personnel table record its changes (the
// table's afterWrite event). The history table is created on the first
// change a database gets.
void ArmHistory(db::Table& personTable);

// The history table of the connection's database; created (in a
// transaction of its own) when it is missing, an older one's action column
// widened when the connection's role owns it.
void EnsureHistoryTable(db::Connection& connection);

// Writes the "gjenopprettet" row of a record restored as newId from the
// deleted deletedId, numbered after every row before it, in the caller's
// transaction. Throws db::Error when the action column is too narrow and
// the role may not widen it.
void RecordRestore(db::Connection& connection, qint64 newId, qint64 deletedId,
                   const QString& initials);

// The filter of the history table that holds the rows of the personnel
// records with these initials; empty when there are none.
QString HistoryFilterForInitials(db::Connection& connection, const QString& initials);

struct HistoryEntry {
    QDateTime time;
    QString user;
    QString hostUser;
    qint64 recordId = 0;
    QString initials;
    QString action;    // "ny", "endret", "slettet", "gjenopprettet"
    QString field;     // empty for "ny" and "gjenopprettet"
    QString oldValue;  // stored display forms; empty for never-stored fields
    QString newValue;
};
// The rows, oldest first; all employees when initials is empty. Empty when
// the database has no history yet.
QList<HistoryEntry> ReadHistory(db::Connection& connection, const QString& initials = QString());

// The calculated fields of a table over the history table: the field as
// shown (ShownHistoryField) and the values as shown, covered ones hidden unless the mode says
// otherwise.
void ArmHistoryView(db::Table& historyTable, std::function<bool()> administratorMode);

}  // namespace data
