/*
 * Carries out database calls as PostgreSQL statements over a shared PgLink. Results are either
 * decoded at once into Rows or held as sent in a PgRows, which decodes a value when it is asked
 * for. An insert is one statement whose RETURNING gives the row id and any number drawn, with a
 * following query folded in, sent along or run after it. Commit and rollback must tell the link
 * that the transaction has ended, also when the statement fails. The catalog is read for tables,
 * columns and indexes, and tables are locked by advisory locks that belong to the session.
 */
#include "db/postgres/pgconnection.h"

#include <libpq-fe.h>

#include <QCryptographicHash>
#include <QtEndian>
#include <charconv>
#include <cstring>
#include <exception>
#include <utility>

#include "db/collation.h"
#include "db/hiddencolumns.h"
#include "db/postgres/pglink.h"
#include "db/postgres/pgvalues.h"
#include "db/types.h"

namespace db {

namespace {

// Advisory locks are named by numbers, so a table's key is the first four bytes of the SHA-1 of
// its name, highest first: bytes 1, 2, 3, 4 give 0x01020304. Names that differ only in case share
// a key. Two tables whose hashes begin alike would share one too, and a lock on one would then
// hold the other.
qint32 tableLockKey(const QString& table) {
    const QByteArray hash =
        QCryptographicHash::hash(table.toLower().toUtf8(), QCryptographicHash::Sha1);
    // Through quint8 first: a negative char widened straight to 32 bits would set the upper bits
    // and spoil the other bytes.
    const auto byte = [&](int i) { return static_cast<quint32>(static_cast<quint8>(hash[i])); };
    return static_cast<qint32>(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
}

QString quotedList(const QStringList& names) {
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString& n : names) quoted << Dialect::quote(n);
    return quoted.join(QStringLiteral(", "));
}

// A lock given back when this object is destroyed. The link is held weakly, so a lock kept for
// long does not keep the link alive; once the link is gone there is nothing left to release
// through, and the server frees a session's locks when the session ends.
class PgAdvisoryLock final : public Connection::Lock {
  public:
    PgAdvisoryLock(std::weak_ptr<PgLink> link, qint32 key, bool exclusive)
        : m_link(std::move(link)), m_key(key), m_exclusive(exclusive) {}
    ~PgAdvisoryLock() override {
        if (const auto link = m_link.lock()) link->releaseLock(m_key, m_exclusive);
    }

  private:
    std::weak_ptr<PgLink> m_link;
    qint32 m_key;
    // PostgreSQL releases shared and exclusive locks by different functions, so the mode the lock
    // was taken in has to be kept.
    bool m_exclusive;
};

}  // namespace

PgConnection::PgConnection(std::shared_ptr<PgLink> link, const QString& database)
    : m_link(std::move(link)), m_database(database) {}

PgConnection::~PgConnection() = default;

namespace {

// Every row of a result in text form, decoded by the column types.
Rows rowsOf(const PGresult* r) {
    const int rows = PQntuples(r);
    const int columns = PQnfields(r);
    std::vector<Oid> types(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) types[static_cast<size_t>(c)] = PQftype(r, c);
    Rows out;
    out.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            // Nulls have to be asked for: PQgetvalue gives an empty string for them, the same as
            // for an empty text.
            if (PQgetisnull(r, i, c)) {
                row.append(QVariant());
            } else {
                row.append(PgDecodeValue(types[static_cast<size_t>(c)], PQgetvalue(r, i, c),
                                         PQgetlength(r, i, c)));
            }
        }
        out.append(std::move(row));
    }
    return out;
}

}  // namespace

Rows PgConnection::query(const QString& sql, const QVariantList& params) {
    // The temporary result lives to the end of the statement, by which time rowsOf has decoded the
    // values out of it.
    return rowsOf(m_link->run(sql, params).get());
}

namespace {

// The result as the server sent it, in text or binary form; a value is
// decoded when it is read.
class PgRows final : public RowSet {
  public:
    PgRows(PgResult result, int leading, const QList<FieldType>& types)
        : m_result(std::move(result)), m_leading(leading), m_types(types) {}
    int rowCount() const override { return PQntuples(m_result.get()); }
    int columnCount() const { return PQnfields(m_result.get()); }
    qint64 integer(int row, int column) const override {
        const PGresult* r = m_result.get();
        if (PQgetisnull(r, row, column)) return 0;
        const char* data = PQgetvalue(r, row, column);
        const int length = PQgetlength(r, row, column);
        if (PQfformat(r, column) == 1)
            return PgDecodeBinary(PQftype(r, column), data, length).toLongLong();
        qint64 n = 0;
        std::from_chars(data, data + length, n);
        return n;
    }
    QVariant value(int row, int column) const override {
        const PGresult* r = m_result.get();
        if (PQgetisnull(r, row, column)) return QVariant();
        const Oid type = PQftype(r, column);
        const char* data = PQgetvalue(r, row, column);
        const int length = PQgetlength(r, row, column);
        // The first m_leading columns are not fields: with 1 of them, column 3 takes m_types[2]
        // and column 0 gives -1. A column outside the types is decoded by the server's type alone.
        const int field = column - m_leading;
        const bool stored = field >= 0 && field < m_types.size();
        if (PQfformat(r, column) == 1) {
            QVariant v;
            // The direct way from bytes to the field's value; when PgDecodeBinaryField does not
            // take the value, it goes by the general decoding and fromStorage.
            if (stored && PgDecodeBinaryField(m_types[field], type, data, length, &v)) return v;
            v = PgDecodeBinary(type, data, length);
            return stored ? m_dialect.fromStorage(m_types[field], v) : v;
        }
        const QVariant v = PgDecodeValue(type, data, length);
        return stored ? m_dialect.fromStorage(m_types[field], v) : v;
    }

  private:
    PgResult m_result;
    int m_leading;
    QList<FieldType> m_types;
    PgDialect m_dialect;
};

}  // namespace

Rows PgConnection::queryRecords(const QString& sql, const QVariantList& params, int leading,
                                const QList<FieldType>& types) {
    // All values are decoded here, so the result can go when the method returns; queryRowSet keeps
    // it for as long as its row set lives.
    const PgRows rows(m_link->run(sql, params, true), leading, types);
    Rows out;
    out.reserve(rows.rowCount());
    for (int i = 0; i < rows.rowCount(); ++i) {
        QVariantList row;
        row.reserve(rows.columnCount());
        for (int c = 0; c < rows.columnCount(); ++c) row.append(rows.value(i, c));
        out.append(std::move(row));
    }
    return out;
}

std::shared_ptr<const RowSet> PgConnection::queryRowSet(const QString& sql,
                                                        const QVariantList& params, int leading,
                                                        const QList<FieldType>& types) {
    return std::make_shared<PgRows>(m_link->run(sql, params, true), leading, types);
}

void PgConnection::prefetch(const QString& sql, const QVariantList& params, int,
                            const QList<FieldType>&) {
    // The leading count and the field types matter only when values are decoded, so they play no
    // part in fetching ahead.
    m_link->prefetch(sql, params, true, false);
}

void PgConnection::prefetchBehind(const QString& sql, const QVariantList& params, int,
                                  const QList<FieldType>&) {
    m_link->prefetch(sql, params, true, true);
}

std::vector<std::shared_ptr<const RowSet>> PgConnection::queryRowSetsTogether(
    const std::vector<RowSetQuery>& queries) {
    std::vector<PgLink::Statement> statements;
    for (const RowSetQuery& q : queries) statements.push_back({q.sql, q.params, true});
    // The loop below relies on the results standing in the order of the queries, to give each its
    // own leading count and types.
    std::vector<PgResult> results = m_link->runAll(statements);
    std::vector<std::shared_ptr<const RowSet>> rows;
    for (std::size_t i = 0; i < results.size(); ++i)
        rows.push_back(
            std::make_shared<PgRows>(std::move(results[i]), queries[i].leading, queries[i].types));
    return rows;
}

qint64 PgConnection::execute(const QString& sql, const QVariantList& params) {
    const PgResult r = m_link->run(sql, params);
    const char* tuples = PQcmdTuples(r.get());
    qint64 n = 0;
    // PQcmdTuples gives an empty string for a statement that counts no rows, such as BEGIN; the
    // answer is then 0.
    if (tuples && *tuples) std::from_chars(tuples, tuples + std::strlen(tuples), n);
    return n;
}

namespace {

// An id as the server sent it: text, or a binary integer of its width.
qint64 idAt(const PGresult* r, int row) {
    if (PQgetisnull(r, row, 0)) return 0;
    const char* data = PQgetvalue(r, row, 0);
    const int length = PQgetlength(r, row, 0);
    qint64 id = 0;
    // The binary form is in network byte order and as wide as the column: bigint 8 bytes, integer
    // 4, smallint 2. Any other length leaves the id at 0.
    if (PQfformat(r, 0) == 0)
        std::from_chars(data, data + length, id);
    else if (length == 8)
        id = qFromBigEndian<qint64>(data);
    else if (length == 4)
        id = qFromBigEndian<qint32>(data);
    else if (length == 2)
        id = qFromBigEndian<qint16>(data);
    return id;
}

}  // namespace

std::vector<qint64> PgConnection::queryIds(const QString& sql, const QVariantList& params) {
    std::vector<qint64> ids;
    readIds(sql, params, [&](qint64 id) { ids.push_back(id); });
    return ids;
}

void PgConnection::readIds(const QString& sql, const QVariantList& params,
                           const std::function<void(qint64)>& each) {
    // A keyset is many ids: the binary form sends and reads them as numbers.
    m_link->runRows(sql, params, true, [&](const PGresult* r, int row) {
        // Only the first column is read, and a null id is passed on as 0.
        if (PQnfields(r) >= 1) each(idAt(r, row));
    });
}

// Builds the INSERT and appends its values to params in the order of the marks. With Nr as the
// automatic column, a null Nr and a Navn of Skrue, the text names Navn alone and RETURNING gives
// the row id and then Nr. With Nr 7 both are named, explicitAutoInc is set and RETURNING gives the
// row id alone. insertReturning counts on this order of the returned columns.
QString PgConnection::insertStatement(const QString& table, const QStringList& columns,
                                      const QVariantList& values, const QString& autoIncColumn,
                                      OnTaken onTaken, QVariantList* params,
                                      bool* explicitAutoInc) const {
    QStringList names;
    QStringList marks;
    *explicitAutoInc = false;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Left out, the identity column gives the next number, and any other
        // is null as well: a record sets few of its fields, and a statement
        // per set of columns is prepared once and kept.
        if (values.value(i).isNull()) continue;
        *explicitAutoInc =
            *explicitAutoInc || (!autoIncColumn.isEmpty() && columns[i] == autoIncColumn);
        names << columns[i];
        marks << QStringLiteral("?");
        *params << values.value(i);
    }
    // With every value null there is no column to name, and SQL allows no empty list; DEFAULT
    // VALUES takes its place.
    return QStringLiteral("INSERT INTO ") + Dialect::quote(table) +
           (names.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                            : u" (" + quotedList(names) + QStringLiteral(") VALUES (") +
                                  marks.join(QStringLiteral(", ")) + u')') +
           (onTaken == OnTaken::Skip ? QStringLiteral(" ON CONFLICT DO NOTHING") : QString()) +
           QStringLiteral(" RETURNING ") + kRowIdSql +
           // The number the backend gives, so that nothing reads it back.
           (autoIncColumn.isEmpty() || *explicitAutoInc ? QString()
                                                        : u", " + Dialect::quote(autoIncColumn));
}

// Later numbers follow the highest one; the sequence never goes back.
void PgConnection::followSequence(const QString& table, const QString& autoIncColumn) {
    // pg_get_serial_sequence reads the table as an identifier, so it is given quoted, but the
    // column as plain text, so that is given as it is.
    const QString target = Dialect::quote(table);
    // With 20 as the highest number and the sequence at 7, setval makes the next one 21; with 5 as
    // the highest the WHERE lets no row through and setval does not run. COALESCE covers a
    // sequence not used yet, and a column without a sequence has a null seq and is passed over.
    query(QStringLiteral("SELECT setval(s.seq, m.top) FROM "
                         "(SELECT pg_get_serial_sequence(?, ?)::regclass AS seq) s, "
                         "(SELECT MAX(") +
              Dialect::quote(autoIncColumn) + QStringLiteral(") AS top FROM ") + target +
              QStringLiteral(") m WHERE s.seq IS NOT NULL AND m.top > "
                             "COALESCE(pg_sequence_last_value(s.seq), 0)"),
          {target, autoIncColumn});
}

// Inserts one record and runs sql, when given, as the following query: folded into RETURNING, in
// the same call to the link, or on its own after an explicit number. The result is the new row id,
// or kTaken when a conflict was skipped; autoNumber is set only when the server drew the number.
qint64 PgConnection::insertReturning(const QString& table, const QStringList& columns,
                                     const QVariantList& values, const QString& autoIncColumn,
                                     OnTaken onTaken, qint64* autoNumber, const QString& sql,
                                     const QVariantList& params, FollowingQuery following,
                                     Rows* rows) {
    QVariantList insertParams;
    bool explicitAutoInc = false;
    const QString insertSql = insertStatement(table, columns, values, autoIncColumn, onTaken,
                                              &insertParams, &explicitAutoInc);
    PgResult inserted;
    // A query of the rows beside the new one rides in the insert's
    // RETURNING, one statement and one result; one that reads the new row
    // must see it, so that goes in a statement behind.
    const bool folded =
        !explicitAutoInc && !sql.isEmpty() && following == FollowingQuery::BesideNewRow;
    if (folded) {
        // The query's marks come after the insert's in the text, so its parameters must be
        // appended after them.
        insertParams << params;
        inserted = m_link->run(insertSql + QStringLiteral(", (") + sql + u')', insertParams);
        const PGresult* r = inserted.get();
        rows->clear();
        if (PQntuples(r) > 0) {
            // The folded query is the last column, with or without the automatic number before it.
            // As a subquery it may give one column and at most one row, and no row reads as null.
            // When the insert was skipped nothing is returned and rows stays empty.
            const int last = PQnfields(r) - 1;
            rows->append(QVariantList{PQgetisnull(r, 0, last)
                                          ? QVariant()
                                          : PgDecodeValue(PQftype(r, last), PQgetvalue(r, 0, last),
                                                          PQgetlength(r, 0, last))});
        }
    } else if (explicitAutoInc || sql.isEmpty()) {
        inserted = m_link->run(insertSql, insertParams);
        // The sequence follows an explicit number before the query runs.
        if (explicitAutoInc && PQntuples(inserted.get()) > 0) followSequence(table, autoIncColumn);
        if (!sql.isEmpty()) *rows = query(sql, params);
    } else {
        // The insert must stand first: the query may name the new row, and the results are taken
        // apart by this order.
        std::vector<PgResult> results = m_link->runAll({{insertSql, insertParams}, {sql, params}});
        *rows = rowsOf(results[1].get());
        inserted = std::move(results[0]);
    }
    const PGresult* r = inserted.get();
    if (PQntuples(r) == 0) return onTaken == OnTaken::Skip ? kTaken : 0;
    // The number, if asked for, is the second column. Folded, the row id, the number and the query
    // make 3 columns, and 2 without the number; not folded it is 2 against 1.
    if (!explicitAutoInc && PQnfields(r) > (folded ? 2 : 1) && !PQgetisnull(r, 0, 1)) {
        const char* text = PQgetvalue(r, 0, 1);
        std::from_chars(text, text + PQgetlength(r, 0, 1), *autoNumber);
    }
    return idAt(r, 0);
}

QString PgConnection::insertedRowIdSql(const QString& table) const {
    // The value the row id's sequence gave this session last: the new row's.
    QString name = Dialect::quote(table);
    // The quoted name stands inside a string literal, where a single quote has to be doubled: d'Or
    // becomes "d''Or".
    name.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("currval(pg_get_serial_sequence('") + name + QStringLiteral("', '") +
           kRowIdColumn + QStringLiteral("'))");
}

void PgConnection::ensureTextCollation() {
    const QString name = QString::fromLatin1(collation::kName);
    const QString create = QStringLiteral("CREATE COLLATION IF NOT EXISTS ") +
                           Dialect::quote(name) + QStringLiteral(" (provider = icu, locale = '") +
                           QString::fromLatin1(collation::kLocale) + QStringLiteral("')");
    const Rows found =
        query(QStringLiteral("SELECT collprovider::text FROM pg_catalog.pg_collation "
                             "WHERE collname = ? AND "
                             "pg_catalog.pg_collation_is_visible(oid)"),
              {name});
    // A collation of this name will do only when its provider is ICU ('i'). With another provider
    // CREATE COLLATION IF NOT EXISTS would leave it in place without an error, so that case is
    // stopped here.
    if (!found.isEmpty()) {
        if (found.first().value(0).toString() == QLatin1String("i")) return;
        throw Error(QStringLiteral("Databasen %1 har en sortering %2 som ikke er ICU-sorteringen "
                                   "for «%3»; den må fjernes og lages slik: %4")
                        .arg(m_database, name, QString::fromLatin1(collation::kLocale), create));
    }
    try {
        execute(create);
    } catch (const ConnectionError&) {
        // A lost connection is passed on as it is, since advice about making the collation would
        // mislead; hence this handler stands before the one for Error.
        throw;
    } catch (const Error& e) {
        throw Error(QStringLiteral("Databasen %1 mangler sorteringen %2 (norsk rekkefølge), og "
                                   "den kan ikke lages her (%3). En administrator av databasen "
                                   "kan lage den med: %4")
                        .arg(m_database, name, e.text(), create));
    }
}

void PgConnection::begin() {
    execute(QStringLiteral("BEGIN"));
}

// A failed COMMIT ends the transaction block as well. The server ends a
// spoilt block with a rollback and no word of it: the caller hears why
// nothing was stored.
void PgConnection::commit() {
    // Taken before COMMIT and held here, so that it can still be thrown after the link has been
    // told that the block is over.
    const std::exception_ptr spoilt = m_link->blockFailure();
    try {
        execute(QStringLiteral("COMMIT"));
    } catch (const Error&) {
        m_link->transactionEnded();
        throw;
    }
    m_link->transactionEnded();
    if (spoilt) std::rethrow_exception(spoilt);
}

void PgConnection::rollback() {
    // A working connection that is idle has no block to end, as when the server has already rolled
    // back, so a second rollback does nothing.
    if (m_link->usable() && m_link->transactionStatus() == PQTRANS_IDLE) return;
    try {
        execute(QStringLiteral("ROLLBACK"));
    } catch (const Error&) {
        m_link->transactionEnded();
        throw;
    }
    m_link->transactionEnded();
}

bool PgConnection::inTransaction() {
    const PGTransactionStatusType status = m_link->transactionStatus();
    // A failed block (PQTRANS_INERROR) counts, as it still needs its rollback. PQTRANS_UNKNOWN,
    // the state of a broken connection, does not.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

QStringList PgConnection::tableNames() {
    QStringList names;
    // Ordinary ('r') and partitioned ('p') tables; views and indexes have other kinds.
    const Rows rows = query(QStringLiteral(
        "SELECT c.relname FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') ORDER BY c.oid"));
    for (const QVariantList& row : rows) names << row.value(0).toString();
    return names;
}

QStringList PgConnection::columnNamesWithRights(const QString& table, QSet<QString>* unreadable) {
    // The rights of the role in force: after SET ROLE those of the role set.
    unreadable->clear();
    QStringList names;
    // to_regclass gives null and no error for a name it does not find, so a missing table gives an
    // empty list. System columns have numbers below 1, and dropped columns stay in the catalog, so
    // both are filtered out.
    const Rows rows = query(QStringLiteral("SELECT attname, has_column_privilege(attrelid, attnum, "
                                           "'SELECT') FROM pg_catalog.pg_attribute "
                                           "WHERE attrelid = to_regclass(?) AND attnum > 0 "
                                           "AND NOT attisdropped ORDER BY attnum"),
                            {Dialect::quote(table)});
    for (const QVariantList& row : rows) {
        names << row.value(0).toString();
        if (!row.value(1).toBool()) unreadable->insert(names.last());
    }
    return names;
}

QStringList PgConnection::columnNames(const QString& table) {
    QSet<QString> unreadable;
    return columnNamesWithRights(table, &unreadable);
}

QList<Connection::StoredColumn> PgConnection::storedColumns(const QString& table) {
    // Spelt as the dialect declares them: varchar(n), a collation other than
    // the type's default, the identity.
    const Rows rows =
        query(QStringLiteral("SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), "
                             "a.attidentity::text, "
                             "CASE WHEN a.attcollation <> t.typcollation THEN c.collname END "
                             "FROM pg_catalog.pg_attribute a "
                             "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
                             "LEFT JOIN pg_catalog.pg_collation c ON c.oid = a.attcollation "
                             "WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT "
                             "a.attisdropped ORDER BY a.attnum"),
              {Dialect::quote(table)});
    QList<StoredColumn> columns;
    for (const QVariantList& row : rows) {
        QString type = row.value(1).toString();
        // The type's long name is 17 characters: character varying(40) becomes varchar(40).
        if (type.startsWith(QLatin1String("character varying")))
            type.replace(0, 17, QStringLiteral("varchar"));
        if (!row.value(3).isNull())
            type += QStringLiteral(" COLLATE ") + Dialect::quote(row.value(3).toString());
        const QString identity = row.value(2).toString();
        // PostgreSQL marks an identity with d for BY DEFAULT and a for ALWAYS; a plain column has
        // an empty mark and gets no addition.
        if (identity == QLatin1String("d"))
            type += QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
        if (identity == QLatin1String("a")) type += QStringLiteral(" GENERATED ALWAYS AS IDENTITY");
        columns << StoredColumn{row.value(0).toString(), type};
    }
    return columns;
}

// In u.opt bit 1 stands for DESC and bit 2 for NULLS FIRST, so 3 sets both. Columns past
// indnkeyatts come from INCLUDE: they are stored in the index but are no part of its key.
QList<Connection::StoredIndex> PgConnection::storedIndexes(const QString& table) {
    // One row per key column; an expression has no attribute.
    const Rows rows = query(
        QStringLiteral(
            "SELECT i.relname, x.indisunique, x.indisprimary, x.indpred IS NOT NULL, a.attname, "
            "(u.opt & 1) = 1, CASE WHEN u.coll <> a.attcollation THEN c.collname END, "
            "(u.opt & 2) = 2 "
            "FROM pg_catalog.pg_index x "
            "JOIN pg_catalog.pg_class i ON i.oid = x.indexrelid "
            "CROSS JOIN LATERAL unnest(x.indkey::int2[], x.indcollation::oid[], "
            "x.indoption::int2[]) "
            "WITH ORDINALITY AS u(attnum, coll, opt, n) "
            "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = "
            "u.attnum "
            "AND u.attnum > 0 "
            "LEFT JOIN pg_catalog.pg_collation c ON c.oid = u.coll "
            "WHERE x.indrelid = to_regclass(?) AND u.n <= x.indnkeyatts ORDER BY i.relname, u.n"),
        {Dialect::quote(table)});
    QList<StoredIndex> indexes;
    for (const QVariantList& row : rows) {
        const QString name = row.value(0).toString();
        // The rows are sorted by index name, so a change of name starts a new index: a, a, b gives
        // a with two columns and b with one. Without that order an index could be split over
        // several entries.
        if (indexes.isEmpty() || indexes.last().name != name) {
            indexes << StoredIndex{
                name, row.value(1).toBool(), row.value(2).toBool(), row.value(3).toBool(), {}};
        }
        // For an expression the name is null, which becomes an empty column name here.
        indexes.last().columns << StoredIndexColumn{row.value(4).toString(), row.value(5).toBool(),
                                                    row.value(6).toString(), row.value(7).toBool()};
    }
    return indexes;
}

// Does not wait: the result is null when another session holds the lock in a mode that conflicts.
// Shared locks go together; an exclusive one keeps out other sessions of both kinds. The lock
// belongs to the session, so a rollback does not free it.
std::unique_ptr<Connection::Lock> PgConnection::tryLock(const QString& table, bool exclusive) {
    const qint32 key = tableLockKey(table);
    const QString sql =
        exclusive ? QStringLiteral("SELECT pg_try_advisory_lock(?::integer, ?::integer)")
                  : QStringLiteral("SELECT pg_try_advisory_lock_shared(?::integer, ?::integer)");
    const Rows rows = query(sql, {kPgLockClass, key});
    if (rows.isEmpty() || !rows.first().value(0).toBool()) return nullptr;
    return std::make_unique<PgAdvisoryLock>(m_link, key, exclusive);
}

void PgConnection::setTimeout(int milliseconds) {
    m_link->setTimeout(milliseconds);
    // The link has the new limit in either case; applySettings is left out when there is no usable
    // connection to apply it to.
    if (m_link->usable()) m_link->applySettings();
}

bool PgConnection::isAlive() {
    if (!m_link->usable()) return false;
    // A failed transaction answers nothing but its rollback, yet the
    // connection is sound.
    if (m_link->transactionStatus() == PQTRANS_INERROR) return true;
    try {
        // Asks the server, because a connection that broke while idle can look usable until
        // something is sent. knownGone goes only by what the link already knows.
        m_link->run(QStringLiteral("SELECT 1"), {});
        return true;
    } catch (const Error&) {
        return false;
    }
}

bool PgConnection::knownGone() {
    return !m_link->usable();
}

int PgConnection::backendPid() const {
    return m_link->usable() ? PQbackendPID(m_link->conn()) : 0;
}

}  // namespace db
