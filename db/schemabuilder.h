#pragma once

#include <QString>
#include <QStringList>

#include "db/connection.h"
#include "db/tabledef.h"

// Creating stored tables from their declarations, and the catalogue of the
// logical indexes ("PROSJEKTNR" exists on several tables; the stored names
// are made unique per database).
namespace db {

inline constexpr const char* kIndexCatalog = "_varorer_indexes";

// The stored name of a table, matched without regard to letter case; empty
// when the database has no such table.
QString StoredTableName(Connection& connection, const QString& tableName);
// The same among the stored tables given (Connection::tableNames).
QString StoredTableName(const QStringList& tables, const QString& tableName);

// Creates the table with its hidden row id and revision, its stored fields
// in stored order and its declared indexes. Throws db::Error when it exists.
void CreateTable(Connection& connection, const TableDef& def);
// The same within the caller's open transaction.
void CreateTableWithin(Connection& connection, const TableDef& def,
                       RowIds ids = RowIds::NeverReused);

// The stored name of the index that keeps the table's number field unique.
QString NumberGuardName(const QString& storedTable, const QString& field);
// Adds that index; throws db::Error when stored numbers are not unique.
void AddNumberGuard(Connection& connection, const QString& storedTable, const QString& field);

struct IndexInfo {
    QString name;
    QStringList fields;
    bool unique = false;
    bool descending = false;
};
// The logical indexes of a stored table.
QList<IndexInfo> TableIndexes(Connection& connection, const QString& storedTable);
// The same, the stored tables known (Connection::tableNames): one read less.
QList<IndexInfo> TableIndexes(Connection& connection, const QString& storedTable,
                              const QStringList& tables);
// Adds an index: its fields are stored column names. Throws db::Error when
// a field is unknown or an index of that name exists.
void AddIndex(Connection& connection, const QString& storedTable, const IndexInfo& index);

// What differs between the stored table and its declaration, one line each
// naming the difference; empty when they agree. Compared: the fields (name,
// stored order, column type as the dialect declares it; the hidden row id
// and revision are present), and each index both as its catalogue row (fields, options,
// stored name) and as the backend's index (fields and the row id in order,
// direction, collation, unique, no WHERE); indexes that are not declared
// are named too.
QStringList CheckTable(Connection& connection, const TableDef& def);

// Whether a stored table lacks what UpgradeTables gives it: text fields in
// the byte order of older versions (and their indexes), or the number
// guard. False for a table that does not exist. Indexes that hold nulls
// last (older PostgreSQL databases) cost speed only and do not count here.
bool NeedsUpgrade(Connection& connection, const TableDef& def);
// Brings the stored tables of the declarations up to them, all in one
// transaction: text fields get the Norwegian order and their indexes are
// rebuilt, a missing number guard is added, indexes that hold nulls last
// are made again with nulls first. One line per change; empty when
// there was nothing to do. Throws db::Error, changing nothing, when it
// cannot (stored numbers a guard would refuse are named).
QStringList UpgradeTables(Connection& connection, const QList<const TableDef*>& defs);

}  // namespace db
