#pragma once

#include <QString>
#include <QVariantList>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "db/postgres/pgstatements.h"
#include "db/postgres/pgtransport.h"

namespace db {

// The first half of every advisory lock key of this program, so that its
// table locks do not meet other programs' advisory locks ("VROR").
inline constexpr int kPgLockClass = 0x56524F52;

// The session on one libpq connection, shared between the connection object
// and its lock handles: the transport, the kept statements, and the
// session's settings and releases, which wait for a failed transaction's
// end. A lock handle that outlives the connection finds it gone and has
// nothing to release: the server released the locks with the session.
class PgLink {
  public:
    PgLink(PGconn* conn, int timeoutMs);
    PgLink(const PgLink&) = delete;
    PgLink& operator=(const PgLink&) = delete;

    bool usable() const { return m_transport.usable(); }
    PGconn* conn() const { return m_transport.conn(); }
    PGTransactionStatusType transactionStatus() const { return m_transport.transactionStatus(); }

    // Runs one statement with "?" parameters; a result that succeeded. With
    // binary, a kept statement whose columns all have a binary form that
    // the value decoding reads gives its rows in that form.
    PgResult run(const QString& sql, const QVariantList& params, bool binary = false);
    // The same, its rows handed to rows one by one as they come instead of
    // held in the result (see PgTransport::collect).
    void runRows(const QString& sql, const QVariantList& params, bool binary,
                 const PgRowSink& rows);
    // Several statements in one round trip (PgTransport::pipeline), each as
    // run() would run it; their results in order. The first failure, in
    // order, is thrown once all have been answered.
    struct Statement {
        QString sql;
        QVariantList params;
        bool binary = false;  // as run() takes it
    };
    std::vector<PgResult> runAll(const std::vector<Statement>& statements);
    // Sends a statement worth keeping and leaves its result on the way, for
    // the run() with the same text, parameters and form that is likely to
    // follow: the server works on it meanwhile. Any other statement first
    // reads and drops it. With behind, it goes after those already on their
    // way instead of in their place (up to kAheadMost, taken in the order
    // sent; one already on its way is not sent again). Only outside a
    // transaction block, where a failure cannot spoil the statements after
    // it; a failure here is for that run() to meet again and report.
    static constexpr int kAheadMost = 4;
    void prefetch(const QString& sql, const QVariantList& params, bool binary, bool behind);

    std::exception_ptr blockFailure() const { return m_transport.blockFailure(); }
    void setTimeout(int milliseconds) { m_transport.setTimeout(milliseconds); }
    // After a commit or rollback: a SET inside the transaction block may have
    // been undone, and unlocks may be waiting for the block's end. A failure
    // here is left for the next statement to report.
    void transactionEnded();
    void releaseLock(qint32 key, bool exclusive) noexcept;
    // The settings of a new connection, within what is left of the time-out
    // of the connecting that began at start.
    void applySettings(PgClock::time_point start = PgClock::now());

  private:
    PgResult execute(const QString& sql, const QVariantList& params, bool binary,
                     const PgRowSink* rows);
    void prepareSession();
    PgResult takeAhead(const QByteArray& tag);
    void unlock(qint32 key, bool exclusive);

    PgTransport m_transport;
    PgStatements m_statements;
    int m_appliedTimeoutMs = -1;
    bool m_setInTransaction = false;
    bool m_preparing = false;
    std::vector<std::pair<qint32, bool>> m_pendingUnlocks;
};

}  // namespace db
