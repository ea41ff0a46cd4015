#include "db/connection.h"

namespace db {

QString Dialect::quote(const QString& identifier) {
    QString inner = identifier;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

Rows Connection::queryRecords(const QString& sql, const QVariantList& params, int leading,
                              const QList<FieldType>& types) {
    Rows rows = query(sql, params);
    for (QVariantList& row : rows) {
        for (qsizetype i = 0; i < types.size() && leading + i < row.size(); ++i) {
            row[leading + i] = dialect().fromStorage(types[i], row[leading + i]);
        }
    }
    return rows;
}

}  // namespace db
