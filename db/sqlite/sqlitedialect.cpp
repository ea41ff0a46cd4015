// How SQLite stores the layer's field types: column types, the collation
// of text, the row id column, and the values' stored forms.

#include <QByteArray>
#include <QDateTime>

#include "db/collation.h"
#include "db/datetime.h"
#include "db/hiddencolumns.h"
#include "db/sqlite/sqliteconnection.h"
#include "db/types.h"

namespace db {

// Text columns carry the collation in their definition, so SQLite uses it for comparisons and
// indexes on them without its being named again. Dates and times are REAL because toStorage()
// turns them into day numbers. Boolean falls under the default and is stored as INTEGER.
QString SqliteDialect::columnType(const FieldDef& field) const {
    switch (field.type) {
        case FieldType::Text:
        case FieldType::Memo:
            return QStringLiteral("TEXT") + textCollation();
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
            return QStringLiteral("REAL");
        case FieldType::Picture:
            return QStringLiteral("BLOB");
        default:
            return QStringLiteral("INTEGER");
    }
}

// The leading space lets the clause follow a type directly, as in columnType().
QString SqliteDialect::textCollation() const {
    return QStringLiteral(" COLLATE ") + QString::fromLatin1(collation::kName);
}

// A fragment of a column list: it ends without a comma, so whatever follows must bring its own.
// Without AUTOINCREMENT, SQLite may give a new row the id of a deleted last row.
QString SqliteDialect::rowIdColumnDefinition(RowIds ids) const {
    // AUTOINCREMENT: ids are never reused, so insertion order stays true.
    return kRowIdSql +
           (ids == RowIds::NeverReused ? QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT, ")
                                       : QStringLiteral(" INTEGER PRIMARY KEY, ")) +
           kRevisionSql + QStringLiteral(" INTEGER NOT NULL DEFAULT 1");
}

QVariant SqliteDialect::toStorage(FieldType type, const QVariant& value) const {
    if (!value.isValid() || value.isNull()) return QVariant();
    if (isDateType(type)) {
        const QDateTime when = toDateTime(value);
        // A value that does not convert to a valid date and time is passed on unchanged.
        return when.isValid() ? QVariant(toDayNumber(when)) : value;
    }
    if (type == FieldType::Boolean) return value.toBool() ? 1 : 0;
    return value;
}

QVariant SqliteDialect::fromStorage(FieldType type, const QVariant& stored) const {
    if (!stored.isValid() || stored.isNull()) return QVariant();
    switch (type) {
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
            return fromDayNumber(stored.toDouble());
        case FieldType::Boolean:
            // Any number but 0 reads as true, although toStorage() writes only 0 and 1.
            return stored.toLongLong() != 0;
        default:
            return fromStoredValue(type, stored);
    }
}

}  // namespace db
