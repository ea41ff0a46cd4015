#pragma once

#include <QHash>
#include <memory>

#include "db/connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// Registers the collation of db/collation.h, and the find's function, on a connection of the
// sqlite3 C API; throws db::Error when it cannot.
void RegisterTextCollation(sqlite3* db);

// The local database: text in the Norwegian order of db/collation.h (a
// collation each connection registers), dates and times as the suite's day
// numbers, booleans as 0 and 1.
class SqliteDialect final : public Dialect {
  public:
    QString name() const override { return QStringLiteral("sqlite"); }
    QString columnType(const FieldDef& field) const override;
    QString rowIdColumnDefinition(RowIds ids) const override;
    QString textCollation() const override;
    QString byteOrderCollation() const override { return QString(); }
    QString sortOutsideIndex() const override { return QStringLiteral("+"); }
    QString nullsFirst() const override { return QStringLiteral(" NULLS FIRST"); }
    // The row id of an index entry is not one of its sought terms.
    bool seeksRowValues() const override { return false; }
    QVariant toStorage(FieldType type, const QVariant& value) const override;
    QVariant fromStorage(FieldType type, const QVariant& stored) const override;
};

// One SQLite database file, in WAL mode so readers and a writer of several
// processes can work at once; busy waits are bounded by the time-out. The
// table locks are file locks (flock) on small files beside the database.
class SqliteConnection final : public Connection {
  public:
    // Opens the file; with create, a missing file is created, otherwise a
    // missing file throws db::Error.
    static std::unique_ptr<SqliteConnection> open(const QString& file, const QString& databaseName,
                                                  bool create, int timeoutMs);
    ~SqliteConnection() override;

    const Dialect& dialect() const override { return m_dialect; }
    QString databaseName() const override { return m_name; }
    QString file() const { return m_file; }
    Rows query(const QString& sql, const QVariantList& params = {}) override;
    Rows queryRecords(const QString& sql, const QVariantList& params, int leading,
                      const QList<FieldType>& types) override;
    std::shared_ptr<const RowSet> queryRowSet(const QString& sql, const QVariantList& params,
                                              int leading, const QList<FieldType>& types) override;
    qint64 execute(const QString& sql, const QVariantList& params = {}) override;
    // The auto-increment number comes with the insert (RETURNING).
    qint64 insertReturning(const QString& table, const QStringList& columns,
                           const QVariantList& values, const QString& autoIncColumn,
                           OnTaken onTaken, qint64* autoNumber, const QString& sql,
                           const QVariantList& params, FollowingQuery following,
                           Rows* rows) override;
    std::vector<qint64> queryIds(const QString& sql, const QVariantList& params = {}) override;
    CompactIds queryCompactIds(const QString& sql, const QVariantList& params,
                               const QString& wholeTable) override;
    std::unique_ptr<PreparedInsert> prepareInsert(const QString& table,
                                                  const QStringList& columns) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() override;
    QStringList tableNames() override;
    QStringList columnNames(const QString& table) override;
    QList<StoredColumn> storedColumns(const QString& table) override;
    QList<StoredIndex> storedIndexes(const QString& table) override;
    std::unique_ptr<Lock> tryLock(const QString& table, bool exclusive) override;
    void setTimeout(int milliseconds) override;
    bool isAlive() override { return m_db != nullptr; }

  private:
    friend class SqliteInsert;
    SqliteConnection(sqlite3* db, const QString& file, const QString& name);
    // The INSERT of a row and its parameters; whether the statement numbers
    // the auto-increment column.
    QString insertStatement(const QString& table, const QStringList& columns,
                            const QVariantList& values, const QString& autoIncColumn,
                            OnTaken onTaken, QVariantList* params, bool* numbered) const;
    sqlite3_stmt* prepare(const QString& sql, const QVariantList& params);
    sqlite3_stmt* statement(const QString& sql);  // prepared once, kept by its text
    void bind(sqlite3_stmt* statement, int n, const QVariant& value);
    void finish(sqlite3_stmt* statement);
    [[noreturn]] void fail(const QString& what) const;
    int step(sqlite3_stmt* statement);

    sqlite3* m_db;
    QString m_file;
    QString m_name;
    SqliteDialect m_dialect;
    QHash<QString, sqlite3_stmt*> m_statements;  // prepared once, reset after use
};

}  // namespace db
