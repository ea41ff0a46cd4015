#include "tools/toolcontext.h"

#include <unistd.h>

#include "data/schema.h"
#include "db/types.h"

namespace tools {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}
QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

const db::TableDef& tableDef(const QString& name) {
    const db::TableDef* def = data::FindTable(name);
    if (!def) throw db::Error(QStringLiteral("Ukjent tabell: ") + name);
    return *def;
}

bool onTerminal(int fd) {
    return isatty(fd) == 1;
}

// The stored column of each field, matched without regard to letter case
// as the table matches them.
QStringList storedColumns(db::Connection& c, const QString& storedTable,
                          const QList<db::Field*>& fields) {
    const QStringList stored = c.columnNames(storedTable);
    QStringList columns;
    for (const db::Field* f : fields) {
        QString column;
        for (const QString& s : stored) {
            if (s.compare(f->name(), Qt::CaseInsensitive) == 0) column = s;
        }
        if (column.isEmpty()) throw db::Error(QStringLiteral("Ukjent felt: ") + f->name());
        columns << column;
    }
    return columns;
}

}  // namespace tools
