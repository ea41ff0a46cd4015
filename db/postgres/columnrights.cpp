#include "db/postgres/columnrights.h"

namespace db {

ColumnRights ReadColumnRights(Connection& connection, const QString& storedName) {
    ColumnRights rights;
    if (connection.dialect().name() != QLatin1String("postgresql")) return rights;
    // The rights of the role in force: after SET ROLE those of the role set.
    const Rows rows = connection.query(
        QStringLiteral(
            "SELECT a.attname, has_column_privilege(a.attrelid, a.attnum, 'SELECT'), "
            "has_column_privilege(a.attrelid, a.attnum, 'UPDATE') FROM pg_catalog.pg_attribute a "
            "WHERE a.attrelid = to_regclass(quote_ident(current_schema()) || '.' || "
            "quote_ident(?)) AND a.attnum > 0 AND NOT a.attisdropped"),
        {storedName});
    for (const QVariantList& row : rows) {
        const QString column = row.value(0).toString();
        if (!row.value(1).toBool()) rights.unreadable.insert(column);
        if (!row.value(1).toBool() || !row.value(2).toBool()) rights.unwritable.insert(column);
    }
    return rights;
}

void ApplyColumnRights(const ColumnRights& rights, std::vector<std::unique_ptr<Field>>& fields,
                       QStringList& columns) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const QString column = columns.value(static_cast<qsizetype>(i));
        const bool calculated = column.isEmpty();
        fields[i]->setReadOnly(!calculated && rights.unwritable.contains(column));
        if (!calculated && rights.unreadable.contains(column))
            columns[static_cast<qsizetype>(i)].clear();
    }
}

}  // namespace db
