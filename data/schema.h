#pragma once

#include <QString>
#include <span>

#include "db/tabledef.h"

// The declarations of the suite's 31 shared tables: the personnel table and
// the tables of work, goods, companies, accounts, travel and sales that the
// data module holds. Stored tables, grids, listings and SQL text are derived
// from them.
namespace data {

// All tables, in the order in which the data module lists its table objects.
std::span<const db::TableDef> SuiteTables();
// By table name ("Ansatt", "VAREUTAK") without regard to letter case;
// nullptr when the suite has no such table.
const db::TableDef* FindTable(const QString& tableName);
// By the data module's table object ("PersonTable"), likewise.
const db::TableDef* FindTableObject(const QString& objectName);

}  // namespace data
