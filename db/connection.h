#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "db/keyset.h"
#include "db/tabledef.h"

// One open database of a backend, and the differences between backends.
namespace db {

// Where the backends differ, and nothing else: types, stored value forms,
// identity columns, ordering, locks.
// What keeps a table's row ids unique and ascending: a sequence that never
// hands out the id of a deleted row again, or, for a table whose rows are
// never deleted, the highest id alone (on SQLite the sequence costs every
// commit a page of its own).
enum class RowIds { NeverReused, RowsNeverDeleted };

class Dialect {
  public:
    virtual ~Dialect() = default;
    virtual QString name() const = 0;  // "sqlite", "postgresql"
    // An identifier in double quotes, inner quotes doubled.
    static QString quote(const QString& identifier);
    // A stored number, picture or text as the field's type holds it; both
    // backends read these alike and differ only in dates and booleans.
    static QVariant fromStoredValue(FieldType type, const QVariant& stored);
    // The column type of a stored field.
    virtual QString columnType(const FieldDef& field) const = 0;
    // The column definitions of the hidden row id and revision.
    virtual QString rowIdColumnDefinition(RowIds ids) const = 0;
    // A text column's collation clause: the order of db/collation.h.
    virtual QString textCollation() const = 0;
    // The clause older versions declared text columns with (byte order), as
    // the stored catalogue spells it ("" when it is the default).
    virtual QString byteOrderCollation() const = 0;
    // Put before an ORDER BY term so the planner reads the matching rows and
    // sorts them rather than walking the index and looking up every row to
    // test a filter ("+" for SQLite; a planner with statistics needs none).
    virtual QString sortOutsideIndex() const { return QString(); }
    // Whether a row-value comparison ending in the row id, `(key..., _rid) >
    // (...)`, is sought in the index on every term; where it is sought on the
    // first only, a range page is read as one statement per key level.
    virtual bool seeksRowValues() const { return true; }
    // "NULLS FIRST" where nulls do not already sort first.
    virtual QString nullsFirst() const = 0;
    // "NULLS LAST" where nulls do not already sort last (a descending term
    // reading the order above backwards).
    virtual QString nullsLast() const { return QStringLiteral(" NULLS LAST"); }
    // Put after an index term so the index holds nulls first, as the order
    // above asks ("" where it cannot be said, or need not be).
    virtual QString indexNullsFirst(bool descending) const {
        (void)descending;
        return QString();
    }
    // Whether an index term as the layer creates it holds nulls first.
    virtual bool indexHasNullsFirst(bool descending) const { return !descending; }
    // A field value as the backend stores it, and back.
    virtual QVariant toStorage(FieldType type, const QVariant& value) const = 0;
    virtual QVariant fromStorage(FieldType type, const QVariant& stored) const = 0;
};

// The rows of a query, each a list of values in column order.
using Rows = QList<QVariantList>;

// The rows of a query as the backend gave them, each value decoded into a
// field's value only when it is asked for (a scan reading two fields pays
// for two). The leading columns are 64-bit integers.
class RowSet {
  public:
    virtual ~RowSet() = default;
    virtual int rowCount() const = 0;
    virtual qint64 integer(int row, int column) const = 0;
    // The value as Connection::queryRecords gives it.
    virtual QVariant value(int row, int column) const = 0;
    // The UTF-8 bytes of a text value as stored, without a QString; false
    // when the backend keeps no such bytes (or the value is not a text).
    virtual bool textBytes(int row, int column, const char** data, qsizetype* size) const {
        (void)row;
        (void)column;
        (void)data;
        (void)size;
        return false;
    }
};

// An INSERT of many rows into the same columns, its values bound one by one
// in their stored form (Dialect::toStorage) without a QVariant each where
// the backend can. Bindings are per row: every column is bound before each
// insert(). It must not outlive its connection.
class PreparedInsert {
  public:
    virtual ~PreparedInsert() = default;
    virtual void bindNull(int column) = 0;
    virtual void bindInteger(int column, qint64 value) = 0;
    virtual void bindReal(int column, double value) = 0;
    virtual void bindText(int column, const char* utf8, qsizetype size) = 0;
    virtual void bindBlob(int column, const char* data, qsizetype size) = 0;
    virtual void bindValue(int column, const QVariant& stored) = 0;
    // Writes the row; gives its hidden row id.
    virtual qint64 insert() = 0;
};

// One database connection. Statements use "?" for parameters, whatever the
// backend. Every call either succeeds or throws db::Error (ConnectionError
// when the connection is gone); none waits longer than the time-out.
class Connection {
  public:
    virtual ~Connection() = default;
    virtual const Dialect& dialect() const = 0;
    virtual QString databaseName() const = 0;

    virtual Rows query(const QString& sql, const QVariantList& params = {}) = 0;
    // A query whose columns are `leading` 64-bit integers followed by one
    // stored field of each type, decoded straight into the fields' values
    // (the records of a table). The default reads and converts.
    virtual Rows queryRecords(const QString& sql, const QVariantList& params, int leading,
                              const QList<FieldType>& types);
    // The same rows, decoded value by value when read. The default holds
    // the rows of queryRecords.
    virtual std::shared_ptr<const RowSet> queryRowSet(const QString& sql,
                                                      const QVariantList& params, int leading,
                                                      const QList<FieldType>& types);
    // Tells the backend that a queryRowSet of these arguments is likely to
    // come next, so that it may be read while the caller works on the
    // rows it has. Never fails: a failure shows when the rows are asked for.
    // The default does nothing.
    virtual void prefetch(const QString& sql, const QVariantList& params, int leading,
                          const QList<FieldType>& types) {
        (void)sql;
        (void)params;
        (void)leading;
        (void)types;
    }
    // Several queries of queryRowSet's kind sent together where the backend
    // can (one round trip for all), each standing as if run alone; their
    // rows in order. The first failure, in order, is thrown. The default
    // runs one after the other.
    struct RowSetQuery {
        QString sql;
        QVariantList params;
        int leading = 0;
        QList<FieldType> types;
    };
    virtual std::vector<std::shared_ptr<const RowSet>> queryRowSetsTogether(
        const std::vector<RowSetQuery>& queries);
    // As prefetch, for a queryRowSet likely to come after those told of
    // before and not yet asked for, instead of in their place: several may
    // be on their way at once (pages read ahead), asked for in the order
    // told. The default does nothing.
    virtual void prefetchBehind(const QString& sql, const QVariantList& params, int leading,
                                const QList<FieldType>& types) {
        (void)sql;
        (void)params;
        (void)leading;
        (void)types;
    }
    // Statements that return no rows; the number of rows changed.
    virtual qint64 execute(const QString& sql, const QVariantList& params = {}) = 0;
    // An INSERT of one row; gives the hidden row id of the new row. When
    // autoIncColumn names one of the columns and its value is null, the
    // backend gives it the next number; an explicit value is kept, and later
    // numbers follow the highest one.
    // With OnTaken::Skip, a row that a unique index refuses is not written
    // and the result is kTaken, without failing the statement (or the
    // transaction around it).
    enum class OnTaken { Fail, Skip };
    static constexpr qint64 kTaken = -1;
    virtual qint64 insert(const QString& table, const QStringList& columns,
                          const QVariantList& values, const QString& autoIncColumn = QString(),
                          OnTaken onTaken = OnTaken::Fail);
    // An insert as insert() writes it, and a query run right after it (the
    // seek of the new row's place), sent together where the backend can:
    // one round trip for both. Each stands as if run alone; a failure of
    // the insert is the one thrown. Gives the insert's result and the
    // query's rows.
    virtual qint64 insertThenQuery(const QString& table, const QStringList& columns,
                                   const QVariantList& values, const QString& autoIncColumn,
                                   OnTaken onTaken, const QString& sql, const QVariantList& params,
                                   Rows* rows);
    // What the query sent behind an insert reads: one that reads only rows
    // beside the new one (the seek of its place) may ride inside the
    // insert's own statement; one that reads the new row must follow it.
    enum class FollowingQuery { ReadsNewRow, BesideNewRow };
    // An insert as insertThenQuery() sends it that also gives the number the
    // backend gave the auto-increment column (in *autoNumber, left as it is
    // when the row set the column itself), with the insert (RETURNING). An
    // empty sql sends the insert alone. The two above come through here.
    virtual qint64 insertReturning(const QString& table, const QStringList& columns,
                                   const QVariantList& values, const QString& autoIncColumn,
                                   OnTaken onTaken, qint64* autoNumber, const QString& sql,
                                   const QVariantList& params, FollowingQuery following,
                                   Rows* rows) = 0;
    // An expression for the hidden row id of the row the connection's last
    // insert into the table wrote, for the query that insertReturning()
    // sends behind it; empty where the backend has none. Where it has one,
    // the query rides with the insert in one round trip.
    virtual QString insertedRowIdSql(const QString& table) const {
        (void)table;
        return QString();
    }
    // Many INSERTs of explicit values into the same columns. The default
    // goes through insert() with the values as QVariants.
    virtual std::unique_ptr<PreparedInsert> prepareInsert(const QString& table,
                                                          const QStringList& columns);
    // A column of 64-bit integers, read without building QVariants (the
    // keyset of a table).
    virtual std::vector<qint64> queryIds(const QString& sql, const QVariantList& params = {}) = 0;
    // The same ids handed to `each` in order as they are read, so that the
    // caller keeps them in whatever form it likes without the backend
    // holding them all meanwhile. The default goes through queryIds.
    virtual void readIds(const QString& sql, const QVariantList& params,
                         const std::function<void(qint64)>& each);
    // The same ids in their compact form. `wholeTable` names the stored
    // table when the query reads every row of it (no condition): room is
    // made once, from its lowest and highest row id. The default reads
    // through readIds.
    virtual CompactIds queryCompactIds(const QString& sql, const QVariantList& params,
                                       const QString& wholeTable);

    // Makes sure the database has the collation that text columns are
    // declared with (see Dialect::textCollation), creating it when it is
    // missing; throws db::Error naming what is missing when it cannot.
    virtual void ensureTextCollation() {}

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Whether a transaction is open on the connection (begun and not ended).
    virtual bool inTransaction() = 0;

    // The stored tables, and a table's stored columns, in their stored names.
    virtual QStringList tableNames() = 0;
    virtual QStringList columnNames(const QString& table) = 0;
    // The same, and those of them the connection's role may not read (a
    // server's column rights); one statement, as a table's opening asks it.
    virtual QStringList columnNamesWithRights(const QString& table, QSet<QString>* unreadable) {
        unreadable->clear();
        return columnNames(table);
    }

    // The catalogue of a stored table, for comparing it with its declaration.
    struct StoredColumn {
        QString name;
        QString type;  // in the form of Dialect::columnType
    };
    virtual QList<StoredColumn> storedColumns(const QString& table) = 0;
    struct StoredIndexColumn {
        QString name;  // empty for an expression
        bool descending = false;
        QString collation;  // empty when the column's own collation orders it
        bool nullsFirst = true;
    };
    struct StoredIndex {
        QString name;
        bool unique = false;
        bool primaryKey = false;
        bool partial = false;              // only the rows of a WHERE clause
        QList<StoredIndexColumn> columns;  // the key columns in order
    };
    // The table's indexes in the backend, by name.
    virtual QList<StoredIndex> storedIndexes(const QString& table) = 0;

    // A lock on a table for other processes: shared or exclusive. False when
    // another holder prevents it. The handle releases the lock when it goes.
    class Lock {
      public:
        virtual ~Lock() = default;
    };
    virtual std::unique_ptr<Lock> tryLock(const QString& table, bool exclusive) = 0;

    virtual void setTimeout(int milliseconds) = 0;
    // Whether the connection answers; may ask the server.
    virtual bool isAlive() = 0;
    // Whether the connection is known to be gone, without a round trip: a
    // statement on it failed so. A session hands out a connection again
    // unless this says so. The default asks isAlive().
    virtual bool knownGone() { return !isAlive(); }

  protected:
    // An empty keyset with room for every row id of the stored table (none
    // without a table), read from the ends of its row id index.
    CompactIds roomForRows(const QString& wholeTable);
};

}  // namespace db
