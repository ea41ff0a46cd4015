#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "db/connection.h"
#include "db/postgres/pgdialect.h"

namespace db {

// Where and as whom to connect. The password may be empty: libpq's own
// mechanisms (PGPASSFILE, ~/.pgpass, service files) still apply.
struct PgParams {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    int timeoutMs = kDefaultTimeoutMs;
    // The firm's CA file: TLS with the server's certificate and name
    // verified (sslmode verify-full). Empty: libpq's own settings.
    QString serverCaFile;
};

class PgLink;

// How long a call waits past its time-out for the answer to its cancel
// before it gives the connection up.
inline constexpr int kPgGraceMs = 1000;
// How long a call waits past its time-out for the server's own time-out to
// end the statement before it sends a cancel.
inline constexpr int kPgCancelAfterMs = 200;

// One connection to a database on the server. Every call, all its round
// trips together, is bounded by the time-out and the grace: the server
// cancels a statement after the time-out (statement_timeout), the client
// sends a cancel request when the time-out has passed without an answer,
// and drops the connection when the grace has passed as well, so a server
// that stops answering cannot hang the program. Connecting, the lookup of
// the server's name included, is bounded by the time-out. A dropped or lost
// connection makes every call throw ConnectionError.
class PgConnection final : public Connection {
  public:
    ~PgConnection() override;

    const Dialect& dialect() const override { return m_dialect; }
    QString databaseName() const override { return m_database; }
    Rows query(const QString& sql, const QVariantList& params = {}) override;
    // The records come in the server's binary form where every column has
    // one the decoding reads.
    Rows queryRecords(const QString& sql, const QVariantList& params, int leading,
                      const QList<FieldType>& types) override;
    std::shared_ptr<const RowSet> queryRowSet(const QString& sql, const QVariantList& params,
                                              int leading, const QList<FieldType>& types) override;
    // Sent at once and left on its way while no transaction block is open;
    // any other statement reads and drops it first.
    void prefetch(const QString& sql, const QVariantList& params, int leading,
                  const QList<FieldType>& types) override;
    // Up to PgLink::kAheadMost on their way at once.
    void prefetchBehind(const QString& sql, const QVariantList& params, int leading,
                        const QList<FieldType>& types) override;
    // In one round trip (libpq pipeline mode) outside a failed block.
    std::vector<std::shared_ptr<const RowSet>> queryRowSetsTogether(
        const std::vector<RowSetQuery>& queries) override;
    qint64 execute(const QString& sql, const QVariantList& params = {}) override;
    // The number comes with the row id (RETURNING), the query in the same
    // round trip as the insert: a seek alone inside the RETURNING, anything
    // else pipelined behind it (an insert that sets the identity column
    // itself goes first alone: the sequence follows it).
    qint64 insertReturning(const QString& table, const QStringList& columns,
                           const QVariantList& values, const QString& autoIncColumn,
                           OnTaken onTaken, qint64* autoNumber, const QString& sql,
                           const QVariantList& params, FollowingQuery following,
                           Rows* rows) override;
    QString insertedRowIdSql(const QString& table) const override;
    std::vector<qint64> queryIds(const QString& sql, const QVariantList& params = {}) override;
    // Read in single-row mode: a keyset of millions of ids is never held as
    // one result.
    void readIds(const QString& sql, const QVariantList& params,
                 const std::function<void(qint64)>& each) override;
    void ensureTextCollation() override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() override;
    QStringList tableNames() override;
    QStringList columnNames(const QString& table) override;
    QStringList columnNamesWithRights(const QString& table, QSet<QString>* unreadable) override;
    QList<StoredColumn> storedColumns(const QString& table) override;
    QList<StoredIndex> storedIndexes(const QString& table) override;
    // Session advisory locks keyed by the lower-cased table name.
    std::unique_ptr<Lock> tryLock(const QString& table, bool exclusive) override;
    void setTimeout(int milliseconds) override;
    bool isAlive() override;
    // A lost server shows on the statement that meets it; no SELECT 1 per
    // hand-out of the session.
    bool knownGone() override;

    // The server process serving this connection (0 when there is none).
    int backendPid() const;

  private:
    // The INSERT statement of a row and its parameters; whether it sets
    // the identity column itself.
    QString insertStatement(const QString& table, const QStringList& columns,
                            const QVariantList& values, const QString& autoIncColumn,
                            OnTaken onTaken, QVariantList* params, bool* explicitAutoInc) const;
    void followSequence(const QString& table, const QString& autoIncColumn);

    friend std::unique_ptr<PgConnection> PgConnect(const PgParams& params);
    PgConnection(std::shared_ptr<PgLink> link, const QString& database);

    std::shared_ptr<PgLink> m_link;  // shared with the locks, which may outlive it
    QString m_database;
    PgDialect m_dialect;
};

// Opens a connection; throws db::Error with libpq's reason when it cannot.
std::unique_ptr<PgConnection> PgConnect(const PgParams& params);
// For a termination signal, and safe inside its handler: from now on no
// call or connecting waits longer than half its time-out, so that the
// program's closing work ends within the time-out whatever the server does.
void PgStopWaiting() noexcept;
// The databases on the server that can be connected to, templates left out.
QStringList PgListDatabases(const PgParams& params);
// Creates a database with byte-order text (template0, C collation, UTF8).
void PgCreateDatabase(const PgParams& params, const QString& name);
// Connects to the server (to params.database, else "postgres") and
// disconnects; throws db::Error with the reason when that fails.
void PgCheckServer(const PgParams& params);

}  // namespace db
