#pragma once

#include <QVariant>
#include <QVariantList>

#include "db/types.h"

// The rules every new or changed record follows on its way into a table,
// whichever way it goes: a Table's post (db/table.h) or a bulk insert
// (db/bulkinsert.h). Held here once, so that both fill in the same
// defaults, refuse an empty required field in the same words and call the
// history hook (the table's afterWrite event) with the same record.
namespace db {

class Connection;
class Field;
class Table;

// The declared default of a field (FieldDef::defaultValue, written in the
// field's display form) as the field holds it; null when it declares none.
QVariant DefaultValue(const Field& field);

// Whether a post must refuse the field while it has no value: a stored
// field declared required.
bool MustHaveValue(const Field& field);
// The refusal of such a field left empty: "Feltet <label> må ha en verdi".
Error MissingValue(const Field& field);

// Whether the table has a write hook (the employees' history), which wants
// each written record whole, as the fields hold its values.
bool HasWriteHook(Table& table);
// Calls the table's write hook, when it has one, for the record just
// written with that row id: `before` as read (nullptr for a new record),
// `after` as stored, both in the table's field order. It runs inside the
// write's transaction; a throw undoes the write.
void RunWriteHook(Table& table, Connection& connection, qint64 id, const QVariantList* before,
                  const QVariantList* after);

}  // namespace db
