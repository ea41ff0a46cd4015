#include "db/schemabuilder.h"

#include <QCryptographicHash>

#include "db/types.h"

namespace db {
namespace {

QString catalog() { return Dialect::quote(QString::fromLatin1(kIndexCatalog)); }

void ensureCatalog(Connection& c) {
    if (!StoredTableName(c, QString::fromLatin1(kIndexCatalog)).isEmpty()) return;
    c.execute(QStringLiteral("CREATE TABLE ") + catalog() +
              QStringLiteral(" (\"table_name\" TEXT NOT NULL, \"index_name\" TEXT NOT NULL, \"fields\" TEXT NOT NULL,"
                             " \"options\" TEXT NOT NULL, \"stored_name\" TEXT NOT NULL)"));
}

// Unique in the database and within PostgreSQL's 63 bytes.
QString storedIndexName(const QString& table, const QString& index) {
    QString name = table + QStringLiteral("__") + index;
    if (name.toUtf8().size() > 60) {
        const QByteArray hash = QCryptographicHash::hash(name.toLower().toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
        name = table.left(20) + QStringLiteral("__") + index.left(20) + u'_' + QString::fromLatin1(hash);
    }
    return name;
}

QString columnDefinition(const Dialect& d, const FieldDef& f) {
    return Dialect::quote(QString::fromUtf8(f.name)) + u' ' + d.columnType(f);
}

}  // namespace

QString StoredTableName(Connection& connection, const QString& tableName) {
    for (const QString& name : connection.tableNames()) {
        if (name.compare(tableName, Qt::CaseInsensitive) == 0) return name;
    }
    return QString();
}

void CreateTable(Connection& c, const TableDef& def) {
    const QString name = QString::fromUtf8(def.tableName);
    if (!StoredTableName(c, name).isEmpty()) throw Error(QStringLiteral("Tabellen finnes allerede: ") + name);
    QStringList columns{c.dialect().rowIdColumnDefinition()};
    for (const FieldDef* f : def.storedFields()) columns << columnDefinition(c.dialect(), *f);
    c.begin();
    try {
        c.execute(QStringLiteral("CREATE TABLE ") + Dialect::quote(name) + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + u')');
        for (const IndexDef& ix : def.indexes) {
            IndexInfo info{QString::fromUtf8(ix.name), QString::fromUtf8(ix.fields).split(u';'), ix.unique, ix.descending};
            AddIndex(c, name, info);
        }
        c.commit();
    } catch (...) {
        c.rollback();
        throw;
    }
}

QList<IndexInfo> TableIndexes(Connection& c, const QString& storedTable) {
    QList<IndexInfo> result;
    if (StoredTableName(c, QString::fromLatin1(kIndexCatalog)).isEmpty()) return result;
    const Rows rows = c.query(QStringLiteral("SELECT \"index_name\", \"fields\", \"options\" FROM ") + catalog() +
                                  QStringLiteral(" WHERE lower(\"table_name\") = lower(?)"),
                              {storedTable});
    for (const QVariantList& row : rows) {
        const QStringList options = row.value(2).toString().split(u',', Qt::SkipEmptyParts);
        result.append(IndexInfo{row.value(0).toString(), row.value(1).toString().split(u';', Qt::SkipEmptyParts),
                                options.contains(QLatin1String("unique")), options.contains(QLatin1String("descending"))});
    }
    return result;
}

void AddIndex(Connection& c, const QString& storedTable, const IndexInfo& index) {
    if (index.name.trimmed().isEmpty()) throw Error(QStringLiteral("En indeks må ha et navn"));
    ensureCatalog(c);
    for (const IndexInfo& existing : TableIndexes(c, storedTable)) {
        if (existing.name.compare(index.name, Qt::CaseInsensitive) == 0) {
            throw Error(QStringLiteral("Indeksen finnes allerede: ") + index.name);
        }
    }
    const QStringList stored = c.columnNames(storedTable);
    QStringList columns;
    QStringList terms;
    for (const QString& field : index.fields) {
        QString column;
        for (const QString& s : stored) {
            if (s.compare(field.trimmed(), Qt::CaseInsensitive) == 0) column = s;
        }
        if (column.isEmpty() || column.startsWith(u'_')) throw Error(QStringLiteral("Ukjent felt i indeks: ") + field);
        columns << column;
        terms << Dialect::quote(column) + (index.descending ? QStringLiteral(" DESC") : QString());
    }
    if (columns.isEmpty()) throw Error(QStringLiteral("Indeksen ") + index.name + QStringLiteral(" har ingen felt"));
    const QString name = storedIndexName(storedTable, index.name);
    c.execute(QStringLiteral("CREATE ") + (index.unique ? QStringLiteral("UNIQUE ") : QString()) + QStringLiteral("INDEX ") +
              Dialect::quote(name) + QStringLiteral(" ON ") + Dialect::quote(storedTable) + QStringLiteral(" (") +
              terms.join(QStringLiteral(", ")) + QStringLiteral(", \"_rid\")"));
    QStringList options;
    if (index.unique) options << QStringLiteral("unique");
    if (index.descending) options << QStringLiteral("descending");
    c.execute(QStringLiteral("INSERT INTO ") + catalog() +
                  QStringLiteral(" (\"table_name\", \"index_name\", \"fields\", \"options\", \"stored_name\") VALUES (?, ?, ?, ?, ?)"),
              {storedTable, index.name, columns.join(u';'), options.join(u','), name});
}

QStringList CheckTable(Connection& c, const TableDef& def) {
    const QString name = QString::fromUtf8(def.tableName);
    const QString stored = StoredTableName(c, name);
    if (stored.isEmpty()) return {name + QStringLiteral(": tabellen finnes ikke")};
    QStringList problems;
    QStringList columns = c.columnNames(stored);
    for (const char* hidden : {"_rid", "_rev"}) {
        if (!columns.removeOne(QString::fromLatin1(hidden))) {
            problems << name + QStringLiteral(": mangler den skjulte kolonnen ") + QString::fromLatin1(hidden);
        }
    }
    QStringList declared;
    for (const FieldDef* f : def.storedFields()) declared << QString::fromUtf8(f->name);
    for (const QString& d : declared) {
        if (!columns.contains(d, Qt::CaseInsensitive)) problems << name + QStringLiteral(": mangler feltet ") + d;
    }
    for (const QString& s : columns) {
        if (!declared.contains(s, Qt::CaseInsensitive)) problems << name + QStringLiteral(": feltet ") + s + QStringLiteral(" er ikke deklarert");
    }
    if (problems.isEmpty()) {
        for (qsizetype i = 0; i < declared.size(); ++i) {
            if (columns[i].compare(declared[i], Qt::CaseInsensitive) != 0) {
                problems << name + QStringLiteral(": feltrekkefølgen avviker ved ") + declared[i];
                break;
            }
        }
    }
    const QList<IndexInfo> indexes = TableIndexes(c, stored);
    for (const IndexDef& ix : def.indexes) {
        bool found = false;
        for (const IndexInfo& i : indexes) found = found || i.name.compare(QString::fromUtf8(ix.name), Qt::CaseInsensitive) == 0;
        if (!found) problems << name + QStringLiteral(": mangler indeksen ") + QString::fromUtf8(ix.name);
    }
    return problems;
}

}  // namespace db
