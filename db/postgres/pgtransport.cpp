#include "db/postgres/pgtransport.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "db/postgres/pgconnection.h"
#include "db/postgres/pgsqlstate.h"
#include "db/types.h"

namespace db {

using Ms = std::chrono::milliseconds;

namespace {

constexpr int kSliceMs = 100;

// Set by a termination signal: the steady clock's count at that moment, 0
// while the program runs on.
std::atomic<PgClock::rep> g_stopSignalled{0};
static_assert(std::atomic<PgClock::rep>::is_always_lock_free,
              "read and written from a signal handler");

// Sends the cancel from a thread of its own (PQcancel has no time-out) and
// does not wait for it. The future is ready once the server has the
// request: a cancel still on its way when the statement ended anyway would
// hit the next statement instead.
std::future<void> sendCancel(PGconn* conn) {
    PGcancel* cancel = PQgetCancel(conn);
    if (!cancel) return {};
    auto delivered = std::make_shared<std::promise<void>>();
    std::future<void> result = delivered->get_future();
    try {
        std::thread([cancel, delivered] {
            char message[256];
            PQcancel(cancel, message, sizeof message);
            PQfreeCancel(cancel);
            delivered->set_value();
        }).detach();
    } catch (const std::system_error&) {
        PQfreeCancel(cancel);
        return {};
    }
    return result;
}

bool isSuccess(const PGresult* r) {
    const ExecStatusType s = PQresultStatus(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_EMPTY_QUERY;
}

// A row that came on its own where the whole result was asked for (libpq
// keeps single-row mode on into a pipeline begun right after a command read
// so), added to the result it would have been part of.
void gather(PgResult& into, const PGresult* row) {
    const int fields = PQnfields(row);
    if (!into) {
        std::vector<PGresAttDesc> attributes(static_cast<std::size_t>(fields));
        for (int c = 0; c < fields; ++c) {
            attributes[static_cast<std::size_t>(c)] = PGresAttDesc{
                PQfname(row, c), PQftable(row, c), PQftablecol(row, c), PQfformat(row, c),
                PQftype(row, c), PQfsize(row, c),  PQfmod(row, c)};
        }
        into.reset(PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK));
        if (!into || !PQsetResultAttrs(into.get(), fields, attributes.data()))
            throw std::bad_alloc();
    }
    const int at = PQntuples(into.get());
    for (int c = 0; c < fields; ++c) {
        const bool null = PQgetisnull(row, 0, c);
        if (!PQsetvalue(into.get(), at, c, null ? nullptr : PQgetvalue(row, 0, c),
                        null ? -1 : PQgetlength(row, 0, c)))
            throw std::bad_alloc();
    }
}

}  // namespace

QString PgText(const char* text) {
    return QString::fromUtf8(text ? text : "").trimmed();
}

int PgEffectiveTimeout(int milliseconds) {
    return milliseconds > 0 ? milliseconds : kDefaultTimeoutMs;
}

QByteArray PgSqlState(const PGresult* r) {
    return r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
}

PgClock::time_point PgCapped(PgClock::time_point deadline, int timeoutMs) {
    const PgClock::rep stop = g_stopSignalled.load(std::memory_order_relaxed);
    if (stop == 0) return deadline;
    return std::min(deadline, PgClock::time_point(PgClock::duration(stop)) + Ms(timeoutMs / 2));
}

bool PgStopCutShort(PgClock::time_point deadline, int timeoutMs) {
    return PgCapped(deadline, timeoutMs) < deadline;
}

int PgSliceMs(PgClock::time_point until) {
    const auto left = std::chrono::duration_cast<Ms>(until - PgClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, kSliceMs));
}

int PgWaitSocket(int socket, short events, PgClock::time_point deadline, int timeoutMs) {
    if (socket < 0) return -1;
    for (;;) {
        const PgClock::time_point until = PgCapped(deadline, timeoutMs);
        pollfd p{socket, events, 0};
        const int rc = ::poll(&p, 1, PgSliceMs(until));
        // A closed or failed socket reads as ready, so that libpq reports why.
        if (rc > 0) return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) ? events : p.revents;
        if (rc == 0 && PgClock::now() >= until) return 0;
        if (rc < 0 && errno != EINTR) return -1;
    }
}

void PgStopWaiting() noexcept {
    PgClock::rep expected = 0;
    const PgClock::rep now = std::max<PgClock::rep>(1, PgClock::now().time_since_epoch().count());
    g_stopSignalled.compare_exchange_strong(expected, now, std::memory_order_relaxed);
}

// ---- the transport ----

PgTransport::PgTransport(PGconn* conn, int timeoutMs)
    : m_conn(conn), m_timeoutMs(PgEffectiveTimeout(timeoutMs)) {}

PgTransport::~PgTransport() {
    if (m_conn) PQfinish(m_conn);
}

PgTransport::Call::Call(PgTransport& transport, PgClock::time_point start)
    : m_transport(transport), m_outer(!transport.m_call) {
    if (m_outer) {
        // The server's own time-out ends a statement first; the cancel is
        // for a server that does not.
        const int timeoutMs = transport.m_timeoutMs;
        transport.m_call = Bounds{start, start + Ms(timeoutMs + kPgCancelAfterMs),
                                  start + Ms(timeoutMs + kPgGraceMs)};
    }
}

PgTransport::Call::~Call() {
    if (m_outer) m_transport.m_call.reset();
}

PGTransactionStatusType PgTransport::transactionStatus() const {
    if (m_conn && !m_ahead.empty()) return PQTRANS_IDLE;
    return m_conn ? PQtransactionStatus(m_conn) : PQTRANS_UNKNOWN;
}

void PgTransport::requireOpen() const {
    if (usable()) return;
    QString text = QStringLiteral("Forbindelsen til databaseserveren er brutt");
    if (!m_lostReason.isEmpty())
        text += QStringLiteral(": ") + m_lostReason;
    else if (m_conn)
        text += QStringLiteral(": ") + PgText(PQerrorMessage(m_conn));
    throw ConnectionError(text);
}

PgResult PgTransport::exchange(const QByteArray& sql, const PgParamValues& p,
                               const PgRowSink* rows) {
    return checked(collect(
        [&] {
            return PQsendQueryParams(m_conn, sql.constData(), p.count(), p.types(), p.values(),
                                     p.lengths(), p.formats(), 0);
        },
        rows));
}

std::vector<PgResult> PgTransport::pipeline(const std::vector<std::function<int()>>& sends) {
    requireOpen();
    const Call call(*this);
    const Bounds bounds = *m_call;
    dropAhead();
    if (!PQenterPipelineMode(m_conn)) refused();
    for (const auto& send : sends) {
        if (!send() || !PQpipelineSync(m_conn)) {
            // Nothing was flushed yet: the commands queued so far are dropped
            // with the connection's state, which cannot be trusted.
            failTransport();
        }
    }
    flush(bounds);
    std::vector<PgResult> results;
    results.reserve(sends.size());
    for (std::size_t i = 0; i < sends.size(); ++i) {
        results.push_back(receive(bounds));
        const PgResult sync = receive(bounds);
        if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) failTransport();
    }
    if (!PQexitPipelineMode(m_conn)) failTransport();
    return results;
}

bool PgTransport::isAhead(const QByteArray& tag) const {
    return std::find(m_ahead.begin(), m_ahead.end(), tag) != m_ahead.end();
}

PgResult PgTransport::takeAhead() {
    m_ahead.pop_front();
    PgResult result = receive(*m_call);
    const PgResult sync = receive(*m_call);
    if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) failTransport();
    if (m_ahead.empty() && !PQexitPipelineMode(m_conn)) failTransport();
    return result;
}

void PgTransport::dropAhead() {
    while (!m_ahead.empty()) {
        PgResult result = takeAhead();
        if (!result || isSuccess(result.get())) continue;
        if (!usable() || sqlstate::LosesConnection(PgSqlState(result.get())))
            checked(std::move(result));
    }
}

std::exception_ptr PgTransport::blockFailure() const {
    if (!usable() || PQtransactionStatus(m_conn) != PQTRANS_INERROR) return nullptr;
    if (m_blockFailure) return m_blockFailure;
    return std::make_exception_ptr(
        Error(QStringLiteral("Databasefeil: transaksjonen ble avbrutt av en tidligere feil")));
}

PgResult PgTransport::checked(PgResult result) {
    if (!result) {
        if (!usable()) failTransport();
        throw Error(QStringLiteral("Databasefeil: serveren ga ikke noe svar"));
    }
    if (isSuccess(result.get())) {
        // A block that answers again (after a rollback to a savepoint, or
        // ended) is spoilt no longer.
        if (PQtransactionStatus(m_conn) != PQTRANS_INERROR) m_blockFailure = nullptr;
        return result;
    }
    const QByteArray state = PgSqlState(result.get());
    QString message = PgText(PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY));
    if (message.isEmpty()) message = PgText(PQresultErrorMessage(result.get()));
    if (const QString detail = PgText(PQresultErrorField(result.get(), PG_DIAG_MESSAGE_DETAIL));
        !detail.isEmpty()) {
        message += QStringLiteral(" (") + detail + u')';
    }
    if (!usable() || sqlstate::LosesConnection(state)) lost(message);
    // in_failed_sql_transaction only says that something failed before:
    // the caller hears what that was, whoever let it pass.
    if (sqlstate::InFailedTransaction(state) && m_blockFailure)
        std::rethrow_exception(m_blockFailure);
    std::exception_ptr failure = sqlstate::FailureOf(state, message, m_timeoutMs);
    if (PQtransactionStatus(m_conn) == PQTRANS_INERROR && !m_blockFailure) m_blockFailure = failure;
    std::rethrow_exception(failure);
}

// Refused before anything was sent (or the connection is gone).
void PgTransport::refused() {
    const QString message = PgText(PQerrorMessage(m_conn));
    if (!usable()) lost(message);
    throw Error(QStringLiteral("Databasefeil: ") + message);
}

void PgTransport::flush(const Bounds& bounds) {
    for (;;) {
        const int rc = PQflush(m_conn);
        if (rc == 0) break;
        if (rc < 0) failTransport();
        const int ready =
            PgWaitSocket(PQsocket(m_conn), POLLIN | POLLOUT, bounds.giveUpAt, m_timeoutMs);
        if (ready == 0) abandon(bounds, false);
        if (ready < 0) failTransport();
        if ((ready & POLLIN) && !PQconsumeInput(m_conn)) failTransport();
    }
}

PgResult PgTransport::receive(const Bounds& bounds, const PgRowSink* rows) {
    PgResult result;
    PgResult gathered;           // of rows that came one by one unasked
    std::exception_ptr failure;  // of the row taker
    bool cancelled = false;
    std::future<void> cancel;
    for (;;) {
        while (!PQisBusy(m_conn)) {
            PgResult next(PQgetResult(m_conn));
            if (!next) {
                if (cancel.valid()) cancel.wait_until(bounds.giveUpAt);
                if (failure && (!result || isSuccess(result.get())))
                    std::rethrow_exception(failure);
                if (gathered && result && isSuccess(result.get())) return gathered;
                return result;
            }
            // The end of a command in a pipeline, asked for on its own.
            if (PQresultStatus(next.get()) == PGRES_PIPELINE_SYNC)
                return result ? std::move(result) : std::move(next);
            if (PQresultStatus(next.get()) == PGRES_SINGLE_TUPLE && !rows) {
                gather(gathered, next.get());
                continue;
            }
            if (PQresultStatus(next.get()) == PGRES_SINGLE_TUPLE) {
                // Read to the end even when the taker failed, so that the
                // connection is ready for the next command.
                if (rows && !failure && (!result || isSuccess(result.get()))) {
                    try {
                        (*rows)(next.get(), 0);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                }
                continue;
            }
            // The first failure is the one that tells why.
            if (!result || isSuccess(result.get())) result = std::move(next);
        }
        const int ready = PgWaitSocket(PQsocket(m_conn), POLLIN,
                                       cancelled ? bounds.giveUpAt : bounds.cancelAt, m_timeoutMs);
        if (ready == 0) {
            if (cancelled) abandon(bounds, true);
            // The server's own time-out did not end the statement.
            cancel = sendCancel(m_conn);
            cancelled = true;
            continue;
        }
        if (ready < 0 || !PQconsumeInput(m_conn)) failTransport();
    }
}

void PgTransport::lost(const QString& reason) {
    // What was sent ahead, what the session kept and a spoilt block go
    // with the session.
    m_blockFailure = nullptr;
    m_ahead.clear();
    if (m_onLost) m_onLost();
    m_lostReason = reason;
    requireOpen();
    throw ConnectionError(QStringLiteral("Forbindelsen til databaseserveren er brutt: ") + reason);
}

// Sending or reading failed while a statement was on its way: whatever
// libpq still thinks of the connection, its state is unknown.
void PgTransport::failTransport() {
    const QString message = PgText(PQerrorMessage(m_conn));
    PQfinish(m_conn);
    m_conn = nullptr;
    lost(message);
}

// The server answers neither the statement nor its cancel (or does not
// take the statement at all, or the program is stopping): the connection
// cannot be trusted any more and is closed.
void PgTransport::abandon(const Bounds& bounds, bool cancelled) {
    PQfinish(m_conn);
    m_conn = nullptr;
    const auto waited = std::chrono::duration_cast<Ms>(PgClock::now() - bounds.start).count();
    if (PgStopCutShort(bounds.giveUpAt, m_timeoutMs)) {
        lost(QStringLiteral("programmet avsluttes, og serveren hadde ikke svart etter %1 ms")
                 .arg(waited));
    }
    if (!cancelled) lost(QStringLiteral("serveren tok ikke imot spørringen på %1 ms").arg(waited));
    lost(QStringLiteral("serveren svarte ikke innen tidsgrensen på %1 ms, og heller ikke på "
                        "avbruddet som fulgte; ga opp etter %2 ms")
             .arg(m_timeoutMs)
             .arg(waited));
}

}  // namespace db
