#pragma once

#include <libpq-fe.h>

#include <QByteArray>
#include <QString>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "db/postgres/pgvalues.h"

// The wire under a PostgreSQL connection: sending a command and reading its
// results within the call's deadlines, cancelling a statement the server
// does not end by itself, giving the connection up when it does not answer
// at all, and turning a failed result into the layer's errors.
namespace db {

using PgClock = std::chrono::steady_clock;

struct PgResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// Takes the rows of a result one at a time as they arrive (single-row
// mode), so that a long result is never held whole: the result and the row
// in it.
using PgRowSink = std::function<void(const PGresult* result, int row)>;

// libpq's text (a message, an error field) without its line end; empty for
// none.
QString PgText(const char* text);
// The time-out in force for a given one: 0 or less is the default.
int PgEffectiveTimeout(int milliseconds);
// The result's SQLSTATE; empty for none.
QByteArray PgSqlState(const PGresult* r);

// The deadline, or earlier once the program is told to stop
// (PgStopWaiting): then a wait gets at most half its time-out from the
// signal, so that the closing work after it still ends within the time-out.
PgClock::time_point PgCapped(PgClock::time_point deadline, int timeoutMs);
// Whether the stop made the deadline earlier.
bool PgStopCutShort(PgClock::time_point deadline, int timeoutMs);
// The next slice of a wait until then: waits are cut into slices, so that a
// signal handled on another thread still shortens a wait that has begun.
int PgSliceMs(PgClock::time_point until);
// Waits until the socket is ready for the events or the deadline passes;
// the events that are ready, 0 at the deadline, -1 on a socket failure.
int PgWaitSocket(int socket, short events, PgClock::time_point deadline, int timeoutMs);

// One libpq connection in non-blocking mode, owned from here on.
class PgTransport {
  public:
    PgTransport(PGconn* conn, int timeoutMs);
    ~PgTransport();
    PgTransport(const PgTransport&) = delete;
    PgTransport& operator=(const PgTransport&) = delete;

    // One call of the connection, with every round trip it takes: bounded
    // as a whole by the time-out, when a cancel is sent, and the grace after
    // it, when the connection is given up. Nested calls share the outer one.
    class Call {
      public:
        explicit Call(PgTransport& transport, PgClock::time_point start = PgClock::now());
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

      private:
        PgTransport& m_transport;
        bool m_outer;
    };

    bool usable() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }
    PGconn* conn() const { return m_conn; }
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeout(int milliseconds) { m_timeoutMs = PgEffectiveTimeout(milliseconds); }
    // A command sent ahead runs outside any transaction block, in a
    // transaction of its own: the session is idle as far as callers go.
    PGTransactionStatusType transactionStatus() const;
    // Told when the connection is lost: what the session kept goes with it.
    void setLostHandler(std::function<void()> handler) { m_onLost = std::move(handler); }

    // Throws ConnectionError, with the reason, when the connection is gone.
    void requireOpen() const;

    // Sends a command with send() and collects its result within the call's
    // bounds: the first failure, else the last result (null when there was
    // none). A command sent ahead is read and dropped first. With rows,
    // the rows are handed over one by one as they come and the result has
    // none; after a failure midway no more rows are handed over.
    template <typename Send>
    PgResult collect(Send&& send, const PgRowSink* rows = nullptr) {
        requireOpen();
        const Call call(*this);
        const Bounds bounds = *m_call;
        dropAhead();
        if (!send()) refused();
        if (rows && !PQsetSingleRowMode(m_conn)) refused();
        flush(bounds);
        return receive(bounds, rows);
    }
    // Sends the commands one after another without waiting for each one's
    // answer, and collects their results in order (as collect does each):
    // one round trip for all. Each is synced on its own, so that it stands
    // as if sent alone: outside a transaction block a failure of one undoes
    // none of the others.
    std::vector<PgResult> pipeline(const std::vector<std::function<int()>>& sends);
    // The result when it succeeded; else the failure it stands for is thrown.
    PgResult checked(PgResult result);
    // Runs a statement unprepared; a result that succeeded.
    PgResult exchange(const QByteArray& sql, const PgParamValues& p,
                      const PgRowSink* rows = nullptr);

    // Sends a command with send() inside a call under way and leaves its
    // result on the way, behind those sent ahead before it (libpq's pipeline
    // mode while any is on its way), for the caller to take by its tag in
    // the order sent, or for the next command to read and drop. False when
    // libpq would not take it.
    template <typename Send>
    bool sendAhead(Send&& send, QByteArray tag) {
        if (m_ahead.empty() && !PQenterPipelineMode(m_conn)) return false;
        if (!send()) {
            if (!usable()) failTransport();
            if (m_ahead.empty() && !PQexitPipelineMode(m_conn)) failTransport();
            return false;
        }
        // Each on its own sync, so that one's failure spoils none after it.
        if (!PQpipelineSync(m_conn)) failTransport();
        m_ahead.push_back(std::move(tag));
        flush(*m_call);
        return true;
    }
    bool hasAhead() const { return !m_ahead.empty(); }
    // How many commands are on their way, sent ahead.
    int aheadCount() const { return static_cast<int>(m_ahead.size()); }
    // Whether a command of the tag is among them.
    bool isAhead(const QByteArray& tag) const;
    // What the first command sent ahead was (empty when there is none).
    QByteArray aheadTag() const { return m_ahead.empty() ? QByteArray() : m_ahead.front(); }
    // The unchecked result of the first command sent ahead, inside a call
    // under way.
    PgResult takeAhead();
    // Reads the commands sent ahead that no one asked for, if any. Only the
    // loss of the connection matters; anything else failed in a transaction
    // of its own.
    void dropAhead();

    // The first failure of the transaction block under way while the block
    // refuses every statement but its end; null when it does not.
    std::exception_ptr blockFailure() const;

  private:
    struct Bounds {
        PgClock::time_point start;
        PgClock::time_point cancelAt;
        PgClock::time_point giveUpAt;
    };

    [[noreturn]] void refused();
    void flush(const Bounds& bounds);
    PgResult receive(const Bounds& bounds, const PgRowSink* rows = nullptr);
    [[noreturn]] void lost(const QString& reason);
    [[noreturn]] void failTransport();
    [[noreturn]] void abandon(const Bounds& bounds, bool cancelled);

    PGconn* m_conn;
    int m_timeoutMs;
    std::optional<Bounds> m_call;    // of the call under way
    std::deque<QByteArray> m_ahead;  // the tags of the commands sent ahead, in order
    QString m_lostReason;
    std::exception_ptr m_blockFailure;  // the first failure of a spoilt transaction block
    std::function<void()> m_onLost;
};

}  // namespace db
