/*
 * Creates tables and their indexes from declarations, compares a stored table with its
 * declaration, and upgrades stored tables to the current text order, null order and number guard.
 * What the stored index names mean is kept in a catalogue table in the same database, so AddIndex
 * writes both the index and a catalogue row, and the check and the upgrade read both back. Index
 * names are derived by one function everywhere, which is how the check finds what creation made.
 * Checking gathers problem texts without changing anything; upgrading first works out the needs of
 * each table and then does all the work in one transaction.
 */
#include "db/schemabuilder.h"

#include <QCryptographicHash>

#include "db/hiddencolumns.h"
#include "db/types.h"

namespace db {
namespace {

QString catalog() {
    return Dialect::quote(QString::fromLatin1(kIndexCatalog));
}

void ensureCatalog(Connection& c) {
    // The catalogue is made on first use, so a database where no index has been added has none,
    // and readers must cope with that, as catalogRows does.
    if (!StoredTableName(c, QString::fromLatin1(kIndexCatalog)).isEmpty()) return;
    c.execute(QStringLiteral("CREATE TABLE ") + catalog() +
              QStringLiteral(" (\"table_name\" TEXT NOT NULL, \"index_name\" TEXT NOT NULL, "
                             "\"fields\" TEXT NOT NULL,"
                             " \"options\" TEXT NOT NULL, \"stored_name\" TEXT NOT NULL)"));
}

// Unique in the database and within PostgreSQL's 63 bytes.
QString storedIndexName(const QString& table, const QString& index) {
    // The check derives this name again and looks for it in the database, so a change to the
    // scheme would make indexes that exist already count as missing. Table Kunder with index Navn
    // gives Kunder__Navn.
    QString name = table + QStringLiteral("__") + index;
    if (name.toUtf8().size() > 60) {
        // The hash covers the whole name, so two long names that share their first 20 letters
        // still differ. It is taken of the lower-case form, so a difference in letter case alone
        // does not change it. The result has at most 20 + 2 + 20 + 1 + 8 = 51 characters.
        const QByteArray hash =
            QCryptographicHash::hash(name.toLower().toUtf8(), QCryptographicHash::Sha1)
                .toHex()
                .left(8);
        name = table.left(20) + QStringLiteral("__") + index.left(20) + u'_' +
               QString::fromLatin1(hash);
    }
    return name;
}

QString columnDefinition(const Dialect& d, const FieldDef& f) {
    return Dialect::quote(QString::fromUtf8(f.name)) + u' ' + d.columnType(f);
}

}  // namespace

// Reads the table names anew on each call; a caller that has the list already can pass it to the
// other overload.
QString StoredTableName(Connection& connection, const QString& tableName) {
    return StoredTableName(connection.tableNames(), tableName);
}

QString StoredTableName(const QStringList& tables, const QString& tableName) {
    for (const QString& name : tables) {
        // Gives back the spelling in the database, not the one asked for, because PostgreSQL takes
        // a quoted name letter for letter. An empty result means there is no such table.
        if (name.compare(tableName, Qt::CaseInsensitive) == 0) return name;
    }
    return QString();
}

void CreateTable(Connection& c, const TableDef& def) {
    // The table, its indexes, their catalogue rows and the number guard stand or fall together: an
    // error from any step rolls back the others and goes on to the caller.
    c.begin();
    try {
        CreateTableWithin(c, def);
        c.commit();
    } catch (...) {
        c.rollback();
        throw;
    }
}

// Opens no transaction of its own, so the caller has to hold one if a failure halfway is to leave
// nothing behind. CreateTable is the wrapper that does so.
void CreateTableWithin(Connection& c, const TableDef& def, RowIds ids) {
    const QString name = QString::fromUtf8(def.tableName);
    // The comparison ignores letter case, so a table whose name differs from an existing one in
    // case alone is refused too.
    if (!StoredTableName(c, name).isEmpty())
        throw Error(QStringLiteral("Tabellen finnes allerede: ") + name);
    // The hidden columns come first, then the declared stored fields in declared order, which is
    // the order checkColumns later expects to find.
    QStringList columns{c.dialect().rowIdColumnDefinition(ids)};
    for (const FieldDef* f : def.storedFields()) columns << columnDefinition(c.dialect(), *f);
    // The column types of text fields can name the collation, so it has to exist before the CREATE
    // TABLE that uses it.
    c.ensureTextCollation();
    c.execute(QStringLiteral("CREATE TABLE ") + Dialect::quote(name) + QStringLiteral(" (") +
              columns.join(QStringLiteral(", ")) + u')');
    // Indexes come after the table because AddIndex looks up each field among the columns that are
    // stored.
    for (const IndexDef& ix : def.indexes) {
        IndexInfo info{QString::fromUtf8(ix.name), QString::fromUtf8(ix.fields).split(u';'),
                       ix.unique, ix.descending};
        AddIndex(c, name, info);
    }
    if (def.numberField) AddNumberGuard(c, name, QString::fromUtf8(def.numberField));
}

QString NumberGuardName(const QString& storedTable, const QString& field) {
    // Table Kunder and field Nr give Kunder___nummer_Nr. Creation, check and upgrade all pass the
    // column name as stored, so that they arrive at the same guard.
    return storedIndexName(storedTable, QStringLiteral("_nummer_") + field);
}

void AddNumberGuard(Connection& c, const QString& storedTable, const QString& field) {
    QString column;
    // The declared field name may differ in letter case from the column; the stored spelling is
    // the one that goes into the statement and the guard's name.
    for (const QString& s : c.columnNames(storedTable)) {
        if (s.compare(field, Qt::CaseInsensitive) == 0) column = s;
    }
    if (column.isEmpty()) throw Error(QStringLiteral("Ukjent nummerfelt: ") + field);
    try {
        // The index is over the column alone, without the row id that createIndex adds at the end,
        // so that two rows with the same number collide. Rows without a number do not, since both
        // databases let a unique index hold several nulls. The guard gets no row in the index
        // catalogue, and the check therefore looks for it by name.
        c.execute(QStringLiteral("CREATE UNIQUE INDEX ") +
                  Dialect::quote(NumberGuardName(storedTable, column)) + QStringLiteral(" ON ") +
                  Dialect::quote(storedTable) + QStringLiteral(" (") + Dialect::quote(column) +
                  u')');
    } catch (const Error& e) {
        // Any database error here is worded as duplicate numbers, with the database's own text in
        // parentheses to show the actual cause.
        throw Error(QStringLiteral("Tabellen %1 har samme %2 i flere poster; nummervernet kan "
                                   "ikke legges på (%3)")
                        .arg(storedTable, column, e.text()));
    }
}

namespace {

// A row of the index catalogue.
struct CatalogRow {
    QString index;
    QStringList fields;
    QStringList options;
    // The name of the index in the database, as storedIndexName made it when the index was added;
    // the field above holds the name the declarations use.
    QString storedName;
};

QList<CatalogRow> catalogRows(Connection& c, const QString& storedTable,
                              const QStringList& tables) {
    QList<CatalogRow> result;
    // Without this test the query would fail in a database that has no catalogue yet. No catalogue
    // and no rows for the table look the same to the caller.
    if (StoredTableName(tables, QString::fromLatin1(kIndexCatalog)).isEmpty()) return result;
    const Rows rows = c.query(
        QStringLiteral("SELECT \"index_name\", \"fields\", \"options\", \"stored_name\" FROM ") +
            catalog() + QStringLiteral(" WHERE lower(\"table_name\") = lower(?)"),
        {storedTable});
    for (const QVariantList& row : rows) {
        // Fields are parted by semicolons and options by commas, as AddIndex writes them. Skipping
        // empty parts makes an empty options text an empty list rather than a list with one empty
        // option.
        result.append(CatalogRow{
            row.value(0).toString(), row.value(1).toString().split(u';', Qt::SkipEmptyParts),
            row.value(2).toString().split(u',', Qt::SkipEmptyParts), row.value(3).toString()});
    }
    return result;
}

// These words are stored in the catalogue and read back by TableIndexes, the check and the
// upgrade, so they cannot be changed without changing the rows already stored.
QStringList optionsOf(bool unique, bool descending) {
    QStringList options;
    if (unique) options << QStringLiteral("unique");
    if (descending) options << QStringLiteral("descending");
    return options;
}

// The index in the order the table reads by, nulls first as well, so that
// no opening has to sort.
void createIndex(Connection& c, const QString& storedTable, const QString& name,
                 const QStringList& columns, bool unique, bool descending) {
    QStringList terms;
    for (const QString& column : columns) {
        // Each key column gets the same direction. The null order is asked of the dialect, because
        // the databases differ in where they put nulls unless told.
        terms << Dialect::quote(column) + (descending ? QStringLiteral(" DESC") : QString()) +
                     c.dialect().indexNullsFirst(descending);
    }
    // The row id ends every index made here, ascending even when the other columns are descending.
    // It gives rows with equal keys a fixed order, and checkIndexes expects the same last term.
    c.execute(QStringLiteral("CREATE ") + (unique ? QStringLiteral("UNIQUE ") : QString()) +
              QStringLiteral("INDEX ") + Dialect::quote(name) + QStringLiteral(" ON ") +
              Dialect::quote(storedTable) + QStringLiteral(" (") +
              terms.join(QStringLiteral(", ")) + QStringLiteral(", ") + kRowIdSql + u')');
}

// The key columns (not the row id) whose nulls are not where the table's
// order has them.
QStringList nullOrderColumns(const Dialect& d, const Connection::StoredIndex& s) {
    QStringList columns;
    for (const Connection::StoredIndexColumn& column : s.columns) {
        // An empty name stands for an expression, which has no column to report. The row id is
        // passed over as the term createIndex adds without a null order.
        if (column.name.isEmpty() || column.name == kRowIdColumn) continue;
        if (column.nullsFirst != d.indexHasNullsFirst(column.descending)) columns << column.name;
    }
    return columns;
}

}  // namespace

QList<IndexInfo> TableIndexes(Connection& c, const QString& storedTable) {
    return TableIndexes(c, storedTable, c.tableNames());
}

QList<IndexInfo> TableIndexes(Connection& c, const QString& storedTable,
                              const QStringList& tables) {
    QList<IndexInfo> result;
    for (const CatalogRow& row : catalogRows(c, storedTable, tables)) {
        // The options are matched exactly here, while the check and the upgrade trim them and
        // ignore letter case. An option with another word is passed over.
        result.append(IndexInfo{row.index, row.fields,
                                row.options.contains(QLatin1String("unique")),
                                row.options.contains(QLatin1String("descending"))});
    }
    return result;
}

// Takes the table name as stored. It runs several statements without a transaction of its own;
// when called through CreateTable they share that one.
void AddIndex(Connection& c, const QString& storedTable, const IndexInfo& index) {
    if (index.name.trimmed().isEmpty()) throw Error(QStringLiteral("En indeks må ha et navn"));
    ensureCatalog(c);
    // The catalogue is searched, not the database's own list of indexes, so the names compared are
    // the declared ones. Two names that differ in letter case alone count as the same.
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
        // A column whose name starts with an underscore is refused even when the table has it. An
        // empty part, as after a trailing semicolon in the field list, matches no column and ends
        // here too.
        if (column.isEmpty() || column.startsWith(u'_'))
            throw Error(QStringLiteral("Ukjent felt i indeks: ") + field);
        // The stored spelling goes into both the index and the catalogue, whatever spelling and
        // surrounding spaces the caller used.
        columns << column;
    }
    if (columns.isEmpty())
        throw Error(QStringLiteral("Indeksen ") + index.name + QStringLiteral(" har ingen felt"));
    const QString name = storedIndexName(storedTable, index.name);
    // The index is made before its catalogue row, so a statement the database refuses throws
    // before the catalogue says anything about it.
    createIndex(c, storedTable, name, columns, index.unique, index.descending);
    c.execute(QStringLiteral("INSERT INTO ") + catalog() +
                  QStringLiteral(" (\"table_name\", \"index_name\", \"fields\", \"options\", "
                                 "\"stored_name\") VALUES (?, ?, ?, ?, ?)"),
              {storedTable, index.name, columns.join(u';'),
               optionsOf(index.unique, index.descending).join(u','), name});
}

namespace {

QString quoted(const QString& text) {
    return u'«' + text + u'»';
}

// Sorted, so that the order of the words in the catalogue does not matter: «unique,descending» and
// «descending,unique» both become «descending,unique». The list is taken by value, and the
// caller's own keeps its order.
QString optionsText(QStringList options) {
    if (options.isEmpty()) return QStringLiteral("ingen");
    options.sort();
    return options.join(u',');
}

// Serves both as the text of a message and as the means of comparison: two indexes agree when
// their texts are equal. By and Navn, both descending, give «By DESC, Navn DESC» before the row
// id. The null order is left out, since nullOrderColumns looks at it separately, with its own
// message and remedy.
QString termsText(const QList<Connection::StoredIndexColumn>& columns) {
    QStringList terms;
    for (const Connection::StoredIndexColumn& c : columns) {
        QString term = c.name.isEmpty() ? QStringLiteral("(uttrykk)") : c.name;
        if (c.descending) term += QStringLiteral(" DESC");
        // Declared terms carry no collation, so an index with a collation of its own differs from
        // its declaration here.
        if (!c.collation.isEmpty()) term += QStringLiteral(" COLLATE ") + c.collation;
        terms << term;
    }
    return terms.join(QStringLiteral(", "));
}

// The stored column of a field name, matched without regard to letter case.
const Connection::StoredColumn* findColumn(const QList<Connection::StoredColumn>& columns,
                                           const QString& field) {
    // The pointer points into the list passed in, and holds no longer than that list does.
    for (const Connection::StoredColumn& c : columns) {
        if (c.name.compare(field.trimmed(), Qt::CaseInsensitive) == 0) return &c;
    }
    return nullptr;
}

// The stored name a declared field stands for; the name itself when the
// table has none (the missing field is reported on its own).
QString storedColumn(const QList<Connection::StoredColumn>& columns, const QString& field) {
    const Connection::StoredColumn* c = findColumn(columns, field);
    // Using the stored spelling lets later comparisons of terms be exact without tripping over
    // letter case.
    return c ? c->name : field.trimmed();
}

// The declared text fields stored in the byte order of older versions, in
// their stored names.
QStringList byteOrderFields(const Dialect& d, const TableDef& def,
                            const QList<Connection::StoredColumn>& stored) {
    QStringList fields;
    for (const FieldDef* f : def.storedFields()) {
        if (f->type != FieldType::Text && f->type != FieldType::Memo) continue;
        const Connection::StoredColumn* s = findColumn(stored, QString::fromUtf8(f->name));
        const QString declared = d.columnType(*f);
        // A field that is not stored, or whose declared type does not end in the text collation,
        // has no old form to look for.
        if (!s || !declared.endsWith(d.textCollation())) continue;
        // The old type is the declared one with its last part exchanged: the text collation is cut
        // from the end and the byte order collation put in its place. Only a column stored with
        // exactly that type, letter case aside, counts as being in the old order; any other
        // difference is left to checkColumns to report.
        const QString old = declared.chopped(d.textCollation().size()) + d.byteOrderCollation();
        if (s->type.compare(old, Qt::CaseInsensitive) == 0) fields << s->name;
    }
    return fields;
}

const QString kUpgradeHint = QStringLiteral("; kjør «varorer-db upgrade»");

// Every opening in that order has to sort all the rows.
QString nullOrderText(const QStringList& columns) {
    return QStringLiteral("har tomme verdier sist for ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(", tabellen leser dem først") + kUpgradeHint;
}

void checkColumns(Connection& c, const TableDef& def, const QList<Connection::StoredColumn>& stored,
                  QStringList* problems) {
    const QString name = QString::fromUtf8(def.tableName);
    for (const QLatin1String hidden : {kRowIdColumn, kRevisionColumn}) {
        // Both hidden columns are looked for by name, and their place among the others is not
        // checked.
        if (!findColumn(stored, hidden)) {
            *problems << name + QStringLiteral(": mangler den skjulte kolonnen ") + hidden;
        }
    }
    const QList<const FieldDef*> fields = def.storedFields();
    QStringList present;  // the declared fields that are stored, in declared order
    for (const FieldDef* f : fields) {
        const QString field = QString::fromUtf8(f->name);
        const Connection::StoredColumn* s = findColumn(stored, field);
        if (!s) {
            *problems << name + QStringLiteral(": mangler feltet ") + field;
            continue;
        }
        present << field;
        const QString declared = c.dialect().columnType(*f);
        // Passing just this one column asks whether this field is in the old order. That case is
        // told apart from other type differences because the upgrade can mend it, and so its
        // message ends with the hint.
        if (byteOrderFields(c.dialect(), def, {*s}).contains(s->name)) {
            *problems << name + QStringLiteral(": feltet ") + field +
                             QStringLiteral(
                                 " sorteres i gammel rekkefølge (byte for byte), ikke "
                                 "norsk alfabetisk") +
                             kUpgradeHint;
        } else if (s->type.compare(declared, Qt::CaseInsensitive) != 0) {
            *problems << name + QStringLiteral(": feltet ") + field +
                             QStringLiteral(" er lagret som ") + quoted(s->type) +
                             QStringLiteral(", deklarert som ") + quoted(declared);
        }
    }
    QStringList order;  // the same fields in stored order
    for (const Connection::StoredColumn& s : stored) {
        if (s.name == kRowIdColumn || s.name == kRevisionColumn) continue;
        // Leaving out undeclared columns here, and missing fields above, keeps the two lists to
        // the fields they share. One extra or missing column is then reported once and does not
        // also shift the order of all that follow.
        if (present.contains(s.name, Qt::CaseInsensitive)) {
            order << s.name;
        } else {
            *problems << name + QStringLiteral(": feltet ") + s.name +
                             QStringLiteral(" er ikke deklarert");
        }
    }
    for (qsizetype i = 0; i < present.size() && i < order.size(); ++i) {
        if (order[i].compare(present[i], Qt::CaseInsensitive) == 0) continue;
        // Finds where the field is actually stored. Declared A, B, C but stored A, C, B first
        // differs at B: i is 1 and at becomes 2, so the message says stored as field no. 3,
        // declared as no. 2. The numbers count the shared fields only.
        qsizetype at = 0;
        while (at < order.size() && order[at].compare(present[i], Qt::CaseInsensitive) != 0) ++at;
        *problems << name + QStringLiteral(
                                ": feltrekkefølgen avviker ved %1: lagret som felt nr. %2, "
                                "deklarert som nr. %3")
                                .arg(present[i])
                                .arg(at + 1)
                                .arg(i + 1);
        // One field out of place moves its neighbours too, so the first difference is the only one
        // reported.
        break;
    }
}

void checkIndexes(Connection& c, const TableDef& def, const QString& storedTable,
                  const QList<Connection::StoredColumn>& columns, QStringList* problems) {
    const QString name = QString::fromUtf8(def.tableName);
    const QList<CatalogRow> rows = catalogRows(c, storedTable, c.tableNames());
    const QList<Connection::StoredIndex> stored = c.storedIndexes(storedTable);
    const auto findStored = [&](const QString& storedName) -> const Connection::StoredIndex* {
        for (const Connection::StoredIndex& s : stored) {
            if (s.name.compare(storedName, Qt::CaseInsensitive) == 0) return &s;
        }
        return nullptr;
    };
    // The stored indexes that the declarations and the catalogue account for.
    QStringList expectedNames;
    // Each name collected here is one the last pass over the stored indexes will not report as
    // undeclared. The catalogue's names go in first, the declared ones and the guard's follow as
    // they are checked.
    for (const CatalogRow& row : rows) expectedNames << row.storedName;
    for (const IndexDef& ix : def.indexes) {
        const QString index = QString::fromUtf8(ix.name);
        const QString what = name + QStringLiteral(": indeksen ") + index;
        const QString expectedName = storedIndexName(storedTable, index);
        expectedNames << expectedName;
        QStringList fields;
        QList<Connection::StoredIndexColumn> terms;
        for (const QString& f : QString::fromUtf8(ix.fields).split(u';', Qt::SkipEmptyParts)) {
            fields << storedColumn(columns, f);
            terms << Connection::StoredIndexColumn{fields.last(), ix.descending, QString()};
        }
        // Mirrors createIndex, which ends with the row id in ascending order whatever the
        // direction of the index.
        terms << Connection::StoredIndexColumn{kRowIdColumn, false, QString()};

        QList<const CatalogRow*> matches;
        for (const CatalogRow& row : rows) {
            if (row.index.compare(index, Qt::CaseInsensitive) == 0) matches << &row;
        }
        const Connection::StoredIndex* s = findStored(expectedName);
        // An index absent from both places gives one message. When just one of them has it, the
        // tests below say which one lacks it.
        if (matches.isEmpty() && !s) {
            *problems << name + QStringLiteral(": mangler indeksen ") + index;
            continue;
        }
        if (matches.isEmpty())
            *problems << what + QStringLiteral(" mangler i katalogen ") +
                             QString::fromLatin1(kIndexCatalog);
        if (matches.size() > 1)
            *problems << what + QStringLiteral(" står %1 ganger i katalogen").arg(matches.size());
        if (!matches.isEmpty()) {
            // With several rows for the same index the first is compared; the number of rows has
            // been reported already.
            const CatalogRow& row = *matches.first();
            if (row.fields.join(u';').compare(fields.join(u';'), Qt::CaseInsensitive) != 0) {
                *problems << what + QStringLiteral(" har feltene ") +
                                 quoted(row.fields.join(u';')) +
                                 QStringLiteral(" i katalogen, deklarert ") +
                                 quoted(fields.join(u';'));
            }
            QStringList options;
            for (const QString& o : row.options) options << o.trimmed().toLower();
            const QString declared = optionsText(optionsOf(ix.unique, ix.descending));
            if (optionsText(options) != declared) {
                *problems << what + QStringLiteral(" har valgene ") + quoted(optionsText(options)) +
                                 QStringLiteral(" i katalogen, deklarert ") + quoted(declared);
            }
            // The catalogue may point to another index than the derived name. The comparison with
            // the database below still uses the one found under the derived name.
            if (row.storedName.compare(expectedName, Qt::CaseInsensitive) != 0) {
                *problems << what + QStringLiteral(" viser til den lagrede indeksen ") +
                                 row.storedName + QStringLiteral(" i katalogen, ventet ") +
                                 expectedName;
            }
        }
        if (!s) {
            *problems << what + QStringLiteral(" mangler i databasen (") + expectedName + u')';
            continue;
        }
        const QString where = what + QStringLiteral(" (") + s->name + QStringLiteral(") ");
        // The null order is looked at when the terms agree; with other columns or directions the
        // difference reported here comes first.
        if (termsText(s->columns) != termsText(terms)) {
            *problems << where + QStringLiteral("er over ") + quoted(termsText(s->columns)) +
                             QStringLiteral(" i databasen, deklarert ") + quoted(termsText(terms));
        } else if (const QStringList late = nullOrderColumns(c.dialect(), *s); !late.isEmpty()) {
            *problems << where + nullOrderText(late);
        }
        if (s->unique != ix.unique) {
            *problems << where + (s->unique
                                      ? QStringLiteral("er unik i databasen, deklarert ikke unik")
                                      : QStringLiteral("er ikke unik i databasen, deklarert unik"));
        }
        if (s->partial)
            *problems << where + QStringLiteral("gjelder bare noen rader (WHERE) i databasen");
    }
    if (def.numberField) {
        const QString field = storedColumn(columns, QString::fromUtf8(def.numberField));
        const QString guard = NumberGuardName(storedTable, field);
        expectedNames << guard;
        const Connection::StoredIndex* s = findStored(guard);
        // One column, ascending, with no row id after it: the form AddNumberGuard makes. A row id
        // at the end would let the same number stand in two rows.
        const QList<Connection::StoredIndexColumn> terms{{field, false, QString()}};
        if (!s) {
            *problems << name + QStringLiteral(": mangler nummervernet, den unike indeksen på ") +
                             field + QStringLiteral(" (") + guard + u')';
        } else if (!s->unique || s->partial || termsText(s->columns) != termsText(terms)) {
            *problems << name + QStringLiteral(": nummervernet (") + guard +
                             QStringLiteral(") er ikke en unik indeks over ") + field + u' ' +
                             QStringLiteral("alene");
        }
    }
    // An index the program added while running (a user's own sort order) is
    // in order as long as its catalogue row and its stored index agree.
    for (const CatalogRow& row : rows) {
        // Declared indexes were compared in the loop above; what remains is measured against its
        // own catalogue row instead of a declaration.
        if (def.index(row.index)) continue;
        const QString what = name + QStringLiteral(": indeksen ") + row.index;
        const Connection::StoredIndex* s = findStored(row.storedName);
        if (!s) {
            *problems << what + QStringLiteral(" i katalogen mangler i databasen (") +
                             row.storedName + u')';
            continue;
        }
        QStringList options;
        for (const QString& o : row.options) options << o.trimmed().toLower();
        QList<Connection::StoredIndexColumn> terms;
        for (const QString& f : row.fields)
            terms << Connection::StoredIndexColumn{storedColumn(columns, f),
                                                   options.contains(QStringLiteral("descending")),
                                                   QString()};
        terms << Connection::StoredIndexColumn{kRowIdColumn, false, QString()};
        if (termsText(s->columns) != termsText(terms) ||
            s->unique != options.contains(QStringLiteral("unique")) || s->partial) {
            *problems << what + QStringLiteral(" (") + s->name + QStringLiteral(") er over ") +
                             quoted(termsText(s->columns)) +
                             QStringLiteral(" i databasen, katalogen sier ") +
                             quoted(termsText(terms));
        } else if (const QStringList late = nullOrderColumns(c.dialect(), *s); !late.isEmpty()) {
            *problems << what + QStringLiteral(" (") + s->name + QStringLiteral(") ") +
                             nullOrderText(late);
        }
    }
    for (const Connection::StoredIndex& s : stored) {
        // The index behind the primary key belongs to the table itself and has neither a
        // declaration nor a catalogue row.
        if (s.primaryKey || expectedNames.contains(s.name, Qt::CaseInsensitive)) continue;
        *problems << name + QStringLiteral(": den lagrede indeksen ") + s.name +
                         QStringLiteral(" er ikke deklarert");
    }
    // Every index over such a text is in that order too.
    const QStringList old = byteOrderFields(c.dialect(), def, columns);
    if (old.isEmpty()) return;
    for (const Connection::StoredIndex& s : stored) {
        QStringList fields;
        for (const Connection::StoredIndexColumn& column : s.columns) {
            // An index column without a collation of its own follows the column's, and so shares
            // the old order. One that names a collation is left out, as the column's order does
            // not decide its own.
            if (column.collation.isEmpty() && old.contains(column.name, Qt::CaseInsensitive))
                fields << column.name;
        }
        if (fields.isEmpty()) continue;
        QString index;
        // Finds the name a reader knows for the message: the declared one first, then the
        // catalogue's, and the stored name alone when neither has it.
        for (const IndexDef& ix : def.indexes) {
            const QString declared = QString::fromUtf8(ix.name);
            if (storedIndexName(storedTable, declared).compare(s.name, Qt::CaseInsensitive) == 0)
                index = declared;
        }
        for (const CatalogRow& row : rows) {
            if (index.isEmpty() && row.storedName.compare(s.name, Qt::CaseInsensitive) == 0)
                index = row.index;
        }
        *problems << name + QStringLiteral(": indeksen ") +
                         (index.isEmpty() ? s.name : index + QStringLiteral(" (") + s.name + u')') +
                         QStringLiteral(" ordner ") + fields.join(QStringLiteral(", ")) +
                         QStringLiteral(" i gammel rekkefølge (byte for byte)") + kUpgradeHint;
    }
}

}  // namespace

QStringList CheckTable(Connection& c, const TableDef& def) {
    const QString name = QString::fromUtf8(def.tableName);
    const QString stored = StoredTableName(c, name);
    // Without the table there is nothing to compare, so this is then the only problem given. An
    // empty list means that no difference was found.
    if (stored.isEmpty()) return {name + QStringLiteral(": tabellen finnes ikke")};
    QStringList problems;
    const QList<Connection::StoredColumn> columns = c.storedColumns(stored);
    checkColumns(c, def, columns, &problems);
    checkIndexes(c, def, stored, columns, &problems);
    return problems;
}

namespace {

// What a stored table lacks of what later versions declare.
struct Needs {
    QString storedTable;
    QStringList byteOrder;  // text fields in the old order
    QString missingGuard;   // the number field without its guard
    // Indexes with nulls last: a matter of speed only, so not in any().
    QList<CatalogRow> nullOrder;
    // Decides what NeedsUpgrade answers. A table that lacks nothing but the null order gives false
    // there, yet UpgradeTables still takes it along when it runs.
    bool any() const { return !byteOrder.isEmpty() || !missingGuard.isEmpty(); }
};

Needs needsOf(Connection& c, const TableDef& def) {
    Needs needs;
    needs.storedTable = StoredTableName(c, QString::fromUtf8(def.tableName));
    // A table that does not exist needs nothing: the upgrade changes stored tables and creates
    // none.
    if (needs.storedTable.isEmpty()) return needs;
    const QList<Connection::StoredColumn> columns = c.storedColumns(needs.storedTable);
    needs.byteOrder = byteOrderFields(c.dialect(), def, columns);
    if (def.numberField) {
        const QString field = storedColumn(columns, QString::fromUtf8(def.numberField));
        const QString guard = NumberGuardName(needs.storedTable, field);
        bool found = false;
        for (const Connection::StoredIndex& s : c.storedIndexes(needs.storedTable))
            found = found || s.name.compare(guard, Qt::CaseInsensitive) == 0;
        // The guard is asked for when its column is stored. A missing number field is left to the
        // check, since the upgrade adds no columns.
        if (!found && findColumn(columns, field)) needs.missingGuard = field;
    }
    const QList<Connection::StoredIndex> stored = c.storedIndexes(needs.storedTable);
    // Only indexes with a catalogue row can be listed, because the upgrade makes them again from
    // the fields and options held there.
    for (const CatalogRow& row : catalogRows(c, needs.storedTable, c.tableNames())) {
        for (const Connection::StoredIndex& s : stored) {
            if (s.name.compare(row.storedName, Qt::CaseInsensitive) == 0 &&
                !nullOrderColumns(c.dialect(), s).isEmpty())
                needs.nullOrder << row;
        }
    }
    return needs;
}

// SQLite cannot change a column's collation: the table is made again under
// a new name with its rows (row ids and revisions kept), the old one goes,
// and its indexes are made again from their own statements.
void rebuildSqlite(Connection& c, const TableDef& def, const QString& table) {
    // Must run inside the caller's transaction: between the DROP and the RENAME the table does not
    // exist under its own name.
    const QString fresh = table + QStringLiteral("__ny");
    if (!StoredTableName(c, fresh).isEmpty())
        throw Error(QStringLiteral("Tabellen ") + fresh +
                    QStringLiteral(" finnes fra før; den må fjernes før oppgraderingen"));
    QStringList definitions{c.dialect().rowIdColumnDefinition(RowIds::NeverReused)};
    // The new table's definitions start with one entry from the dialect for the hidden columns,
    // while the copy names both, so that row ids and revisions come over unchanged.
    QStringList names{kRowIdSql, kRevisionSql};
    const QStringList old = byteOrderFields(c.dialect(), def, c.storedColumns(table));
    for (const Connection::StoredColumn& column : c.storedColumns(table)) {
        if (column.name == kRowIdColumn || column.name == kRevisionColumn) continue;
        QString type = column.type;
        const FieldDef* f = def.field(column.name);
        // Only fields in the old order get their declared type. Every other column, declared or
        // not, keeps the type it is stored with, so the rebuild changes nothing beyond the
        // collation.
        if (f && old.contains(column.name)) type = c.dialect().columnType(*f);
        definitions << Dialect::quote(column.name) + u' ' + type;
        names << Dialect::quote(column.name);
    }
    // Read before the DROP, which takes the table's indexes with it. SQLite holds no statement for
    // the indexes it makes itself for a constraint; those come with the new table, hence the test
    // for NULL.
    const Rows indexes = c.query(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND "
                       "sql IS NOT NULL ORDER BY rowid"),
        {table});
    // The highest row id given so far, which SQLite also forgets when the table is dropped.
    const Rows sequence =
        c.query(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table});
    const QString columns = names.join(QStringLiteral(", "));
    c.execute(QStringLiteral("CREATE TABLE ") + Dialect::quote(fresh) + QStringLiteral(" (") +
              definitions.join(QStringLiteral(", ")) + u')');
    c.execute(QStringLiteral("INSERT INTO ") + Dialect::quote(fresh) + QStringLiteral(" (") +
              columns + QStringLiteral(") SELECT ") + columns + QStringLiteral(" FROM ") +
              Dialect::quote(table) + QStringLiteral(" ORDER BY ") + kRowIdSql);
    // The old table has to go before the new one can take its name.
    c.execute(QStringLiteral("DROP TABLE ") + Dialect::quote(table));
    c.execute(QStringLiteral("ALTER TABLE ") + Dialect::quote(fresh) +
              QStringLiteral(" RENAME TO ") + Dialect::quote(table));
    // Row ids are never given twice, not even those of deleted rows.
    if (!sequence.isEmpty()) {
        // The copy sets the counter by the highest row id still present. With a counter at 10 and
        // rows up to 7, the new one stands at 7, so it is deleted and the INSERT below writes 10.
        // A counter that is already high enough is left alone, and a missing one is added.
        c.execute(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ? AND seq < ?"),
                  {table, sequence.first().value(0)});
        c.execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, ? WHERE NOT "
                                 "EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?)"),
                  {table, sequence.first().value(0), table});
    }
    // The statements name the original table, so they have to wait until the rename is done. They
    // are run as they stood, and an index with nulls last still has them last afterwards.
    for (const QVariantList& row : indexes) c.execute(row.value(0).toString());
}

// PostgreSQL changes the collation in place and rebuilds the indexes over it.
void alterPostgres(Connection& c, const TableDef& def, const QString& table,
                   const QStringList& fields) {
    QStringList changes;
    for (const QString& field : fields) {
        const FieldDef* f = def.field(field);
        if (!f) continue;
        // All changes go into one ALTER TABLE, so that PostgreSQL handles them in a single pass
        // over the table instead of one for each field.
        changes << QStringLiteral("ALTER COLUMN ") + Dialect::quote(field) +
                       QStringLiteral(" TYPE ") + c.dialect().columnType(*f);
    }
    if (changes.isEmpty()) return;
    c.execute(QStringLiteral("ALTER TABLE ") + Dialect::quote(table) + u' ' +
              changes.join(QStringLiteral(", ")));
}

}  // namespace

bool NeedsUpgrade(Connection& connection, const TableDef& def) {
    return needsOf(connection, def).any();
}

QStringList UpgradeTables(Connection& c, const QList<const TableDef*>& defs) {
    QList<std::pair<const TableDef*, Needs>> work;
    for (const TableDef* def : defs) {
        Needs needs = needsOf(c, *def);
        // Tables that lack just the null order are included here, although any() is false for
        // them.
        if (needs.any() || !needs.nullOrder.isEmpty()) work.append({def, needs});
    }
    if (work.isEmpty()) return {};
    // Refused before anything changes: numbers that a guard cannot take.
    for (const auto& [def, needs] : std::as_const(work)) {
        if (needs.missingGuard.isEmpty()) continue;
        const QString column = Dialect::quote(needs.missingGuard);
        // Finds numbers used more than once, at most five of them for the message: 7, 7, 8, 9, 9
        // gives 7 and 9. Empty numbers are left out because the guard accepts several of those.
        const Rows taken = c.query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") +
                                   Dialect::quote(needs.storedTable) + QStringLiteral(" WHERE ") +
                                   column + QStringLiteral(" IS NOT NULL GROUP BY ") + column +
                                   QStringLiteral(" HAVING COUNT(*) > 1 ORDER BY ") + column +
                                   QStringLiteral(" LIMIT 5"));
        if (taken.isEmpty()) continue;
        QStringList numbers;
        for (const QVariantList& row : taken) numbers << row.value(0).toString();
        throw Error(
            QStringLiteral("%1 har samme %2 i flere poster (%3); nummervernet kan ikke "
                           "legges på, og ingenting er endret. Gi postene hvert sitt "
                           "nummer og kjør oppgraderingen igjen.")
                .arg(needs.storedTable, needs.missingGuard, numbers.join(QStringLiteral(", "))));
    }
    QStringList done;
    // One transaction covers all the tables, so an error in the last one also undoes the first.
    c.begin();
    try {
        // Both ways of changing the text order name this collation in their statements, so it has
        // to be in place first.
        c.ensureTextCollation();
        for (const auto& [def, needs] : work) {
            const QString table = needs.storedTable;
            if (!needs.byteOrder.isEmpty()) {
                // Counted for the report alone; the rebuilding itself does not use the number.
                int indexes = 0;  // those over the texts, which are built again
                for (const Connection::StoredIndex& s : c.storedIndexes(table)) {
                    bool over = false;
                    for (const Connection::StoredIndexColumn& column : s.columns)
                        over = over || needs.byteOrder.contains(column.name, Qt::CaseInsensitive);
                    indexes += over ? 1 : 0;
                }
                // Any dialect not named sqlite takes the PostgreSQL way, so a further database
                // would need a branch of its own here.
                if (c.dialect().name() == QLatin1String("sqlite"))
                    rebuildSqlite(c, *def, table);
                else
                    alterPostgres(c, *def, table, needs.byteOrder);
                done << table + QStringLiteral(": norsk alfabetisk rekkefølge for ") +
                            needs.byteOrder.join(QStringLiteral(", ")) +
                            QStringLiteral("; indekser bygget på nytt: %1").arg(indexes);
            }
            // Comes after the change of text order, which on SQLite makes the indexes again from
            // their old statements and so keeps their nulls where they were.
            if (!needs.nullOrder.isEmpty()) {
                QStringList names;
                for (const CatalogRow& row : needs.nullOrder) {
                    QStringList options;
                    for (const QString& o : row.options) options << o.trimmed().toLower();
                    c.execute(QStringLiteral("DROP INDEX ") + Dialect::quote(row.storedName));
                    // The index is made again under the same stored name from the catalogue's
                    // fields and options, so its catalogue row stays right and is not written
                    // again.
                    createIndex(c, table, row.storedName, row.fields,
                                options.contains(QStringLiteral("unique")),
                                options.contains(QStringLiteral("descending")));
                    names << row.index;
                }
                done << table + QStringLiteral(": tomme verdier først i indeksene ") +
                            names.join(QStringLiteral(", "));
            }
            if (!needs.missingGuard.isEmpty()) {
                // Duplicates were looked for before the transaction began. Should the database
                // still refuse the guard, the error from here rolls back everything done so far.
                AddNumberGuard(c, table, needs.missingGuard);
                done << table + QStringLiteral(": nummervernet lagt på ") + needs.missingGuard +
                            QStringLiteral(" (") + NumberGuardName(table, needs.missingGuard) +
                            u')';
            }
        }
        c.commit();
    } catch (...) {
        c.rollback();
        throw;
    }
    // One line for each kind of change made to a table, so a table can have up to three.
    return done;
}

}  // namespace db
