/*
 * Asks PostgreSQL which columns of a table the role in force may not select, and cuts those
 * columns off from the table's fields: the set the first function returns is what the second works
 * from.
 */
#include "db/postgres/columnrights.h"

namespace db {

QSet<QString> UnreadableColumns(Connection& connection, const QString& storedName) {
    QSet<QString> unreadable;
    if (connection.dialect().name() != QLatin1String("postgresql")) return unreadable;
    // The rights of the role in force: after SET ROLE those of the role set.
    const Rows rows = connection.query(
        QStringLiteral(
            "SELECT a.attname FROM pg_catalog.pg_attribute a WHERE a.attrelid = "
            "to_regclass(quote_ident(current_schema()) || '.' || quote_ident(?)) AND a.attnum > 0 "
            "AND NOT a.attisdropped AND NOT has_column_privilege(a.attrelid, a.attnum, 'SELECT')"),
        {storedName});
    for (const QVariantList& row : rows) unreadable.insert(row.value(0).toString());
    return unreadable;
}

void ApplyColumnRights(const QSet<QString>& unreadable, std::vector<std::unique_ptr<Field>>& fields,
                       QStringList& columns) {
    // The two lists run in parallel, so columns needs at least as many entries as fields. A field
    // with an empty column name has no stored column and is not denied.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        QString& column = columns[static_cast<qsizetype>(i)];
        const bool denied = !column.isEmpty() && unreadable.contains(column);
        fields[i]->setReadOnly(denied);
        if (denied) column.clear();
    }
}

}  // namespace db
