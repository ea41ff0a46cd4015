#include "db/postgres/pgconnection.h"

#include <libpq-fe.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <QCryptographicHash>
#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "db/collation.h"
#include "db/datetime.h"
#include "db/postgres/pgvalues.h"
#include "db/types.h"

namespace db {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

namespace {

constexpr int kDefaultTimeoutMs = 10000;
// The first half of every advisory lock key of this program, so that its
// table locks do not meet other programs' advisory locks ("VROR").
constexpr int kLockClass = 0x56524F52;

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

QString fromUtf8(const char* text) {
    return QString::fromUtf8(text ? text : "").trimmed();
}

int effectiveTimeout(int milliseconds) {
    return milliseconds > 0 ? milliseconds : kDefaultTimeoutMs;
}

// Set by a termination signal: the steady clock's count at that moment, 0
// while the program runs on.
std::atomic<Clock::rep> g_stopSignalled{0};
static_assert(std::atomic<Clock::rep>::is_always_lock_free,
              "read and written from a signal handler");

// The deadline, or earlier once the program is told to stop: then a wait
// gets at most half its time-out from the signal, so that the closing work
// after it still ends within the time-out.
Clock::time_point capped(Clock::time_point deadline, int timeoutMs) {
    const Clock::rep stop = g_stopSignalled.load(std::memory_order_relaxed);
    if (stop == 0) return deadline;
    return std::min(deadline, Clock::time_point(Clock::duration(stop)) + Ms(timeoutMs / 2));
}

bool stopCutShort(Clock::time_point deadline, int timeoutMs) {
    return capped(deadline, timeoutMs) < deadline;
}

// Waits are cut into slices, so that a signal handled on another thread
// still shortens a wait that has begun.
constexpr int kSliceMs = 100;

int sliceMs(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<Ms>(until - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, kSliceMs));
}

// Waits until the socket is ready for the events or the deadline passes;
// the events that are ready, 0 at the deadline, -1 on a socket failure.
int waitSocket(int socket, short events, Clock::time_point deadline, int timeoutMs) {
    if (socket < 0) return -1;
    for (;;) {
        const Clock::time_point until = capped(deadline, timeoutMs);
        pollfd p{socket, events, 0};
        const int rc = ::poll(&p, 1, sliceMs(until));
        // A closed or failed socket reads as ready, so that libpq reports why.
        if (rc > 0) return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) ? events : p.revents;
        if (rc == 0 && Clock::now() >= until) return 0;
        if (rc < 0 && errno != EINTR) return -1;
    }
}

// Sends a cancel request for the running statement and does not wait for
// it: PQcancel connects to the server without a time-out of its own, so it
// runs on a thread of its own, left to end by itself.
// Sends the cancel from a thread of its own (PQcancel has no time-out). The
// future is ready once the server has the request: a cancel still on its way
// when the statement ended anyway would hit the next statement instead.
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

// The numeric addresses of a server name. The resolver has no time-out
// that the caller controls, so the lookup runs on a thread of its own; one
// still running at the deadline is left to end by itself.
QStringList resolveHost(const QString& host, int port, Clock::time_point deadline, int timeoutMs) {
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        int rc = 0;
        QStringList addresses;
    };
    auto lookup = std::make_shared<Lookup>();
    const std::string name = host.toStdString();
    const std::string service = std::to_string(port);
    std::thread([lookup, name, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const int rc = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &list);
        QStringList addresses;
        for (const addrinfo* a = rc == 0 ? list : nullptr; a; a = a->ai_next) {
            char text[NI_MAXHOST];
            if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0,
                              NI_NUMERICHOST) != 0)
                continue;
            const QString address = QString::fromLatin1(text);
            if (!addresses.contains(address)) addresses << address;
        }
        if (list) ::freeaddrinfo(list);
        const std::lock_guard<std::mutex> guard(lookup->mutex);
        lookup->rc = rc;
        lookup->addresses = addresses;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    const Clock::time_point start = Clock::now();
    std::unique_lock<std::mutex> lock(lookup->mutex);
    while (!lookup->finished) {
        const Clock::time_point until = capped(deadline, timeoutMs);
        if (Clock::now() >= until) {
            const auto waited = std::chrono::duration_cast<Ms>(Clock::now() - start).count();
            throw Error(
                QStringLiteral("navnet %1 ble ikke slått opp på %2 ms").arg(host).arg(waited));
        }
        lookup->done.wait_for(lock, Ms(sliceMs(until)));
    }
    if (lookup->rc != 0 || lookup->addresses.isEmpty()) {
        const QString reason = lookup->rc != 0 ? QString::fromLocal8Bit(::gai_strerror(lookup->rc))
                                               : QStringLiteral("ingen adresse");
        throw Error(QStringLiteral("finner ikke serveren %1 (%2)").arg(host, reason));
    }
    return lookup->addresses;
}

// A host that needs no lookup: empty (libpq's default), a socket folder, or
// a numeric address.
bool needsLookup(const QString& host) {
    if (host.isEmpty() || host.startsWith(u'/') || host.startsWith(u'@')) return false;
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    const bool numeric = ::getaddrinfo(host.toStdString().c_str(), nullptr, &hints, &list) == 0;
    if (list) ::freeaddrinfo(list);
    return !numeric;
}

void ignoreNotice(void*, const char*) {}

// Prepared statements kept per connection; the oldest unused one goes first.
constexpr int kStatementCacheSize = 256;

// What a statement is, by its first word, for whether it is worth keeping
// prepared: the statements that plan a query are; transaction control and
// settings are not, and schema changes can change what kept statements
// return.
enum class StatementKind { Reusable, Once, SchemaChange, DropsPrepared };

StatementKind statementKind(const QByteArray& sql) {
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const char c = sql[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '(') {
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const qsizetype end = sql.indexOf('\n', i);
            i = end < 0 ? n : end + 1;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const qsizetype end = sql.indexOf("*/", i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype end = i;
    while (end < n && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
    const QByteArray word = sql.mid(i, end - i).toUpper();
    for (const char* reusable :
         {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH", "VALUES", "TABLE"}) {
        if (word == reusable) return StatementKind::Reusable;
    }
    if (word == "CREATE" || word == "ALTER" || word == "DROP") return StatementKind::SchemaChange;
    if (word == "DEALLOCATE" || word == "DISCARD") return StatementKind::DropsPrepared;
    return StatementKind::Once;
}

QByteArray sqlState(const PGresult* r) {
    return r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
}

qint32 tableLockKey(const QString& table) {
    const QByteArray hash =
        QCryptographicHash::hash(table.toLower().toUtf8(), QCryptographicHash::Sha1);
    const auto byte = [&](int i) { return static_cast<quint32>(static_cast<quint8>(hash[i])); };
    return static_cast<qint32>(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
}

}  // namespace

// The libpq connection with its time-out, shared between the connection
// object and its lock handles. A lock handle that outlives the connection
// finds it gone and has nothing to release: the server released the locks
// with the session.
class PgLink {
  public:
    PgLink(PGconn* conn, int timeoutMs) : m_conn(conn), m_timeoutMs(effectiveTimeout(timeoutMs)) {}
    ~PgLink() {
        if (m_conn) PQfinish(m_conn);
    }
    PgLink(const PgLink&) = delete;
    PgLink& operator=(const PgLink&) = delete;

    bool usable() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }
    PGconn* conn() const { return m_conn; }
    // A prefetch is only sent outside a transaction block and runs in a
    // transaction of its own: the session is idle as far as callers go.
    PGTransactionStatusType transactionStatus() const {
        if (m_conn && m_pending) return PQTRANS_IDLE;
        return m_conn ? PQtransactionStatus(m_conn) : PQTRANS_UNKNOWN;
    }

    // Runs one statement with "?" parameters; a result that succeeded. With
    // binary, a kept statement whose columns all have a binary form that
    // the value decoding reads gives its rows in that form.
    Result run(const QString& sql, const QVariantList& params, bool binary = false) {
        int count = 0;
        const QByteArray text = PgPlaceholders(sql, &count).toUtf8();
        if (count != params.size()) throw Error(QStringLiteral("Feil antall parametre i spørring"));
        const PgParamValues values(params);
        requireOpen();
        const Call call(*this);
        if (m_pending) {
            if (Result taken = takePending(text, values, binary)) return taken;
        }
        prepareSession();
        const StatementKind kind = statementKind(text);
        // A failed transaction refuses every statement but its end: no use
        // preparing one there.
        if (kind != StatementKind::Reusable || transactionStatus() == PQTRANS_INERROR) {
            Result result = exchange(text, values);
            if (kind == StatementKind::SchemaChange || kind == StatementKind::DropsPrepared)
                forgetAllStatements();
            return result;
        }
        return runPrepared(text, values, binary);
    }

    // Sends a statement worth keeping and leaves its result on the way, for
    // the run() with the same text, parameters and form that is likely to
    // follow: the server works on it meanwhile. Any other statement first
    // reads and drops it. Only outside a transaction block, where a failure
    // cannot spoil the statements after it; a failure here is for that
    // run() to meet again and report.
    void prefetch(const QString& sql, const QVariantList& params, bool binary) {
        try {
            if (!usable()) return;
            int count = 0;
            const QByteArray text = PgPlaceholders(sql, &count).toUtf8();
            if (count != params.size() || statementKind(text) != StatementKind::Reusable) return;
            const PgParamValues values(params);
            const Call call(*this);
            if (m_pending) dropPending();
            if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) return;
            prepareSession();
            const QByteArray key = statementKey(text, values);
            const Prepared statement = preparedStatement(key, text, values, binary);
            if (!PQsendQueryPrepared(m_conn, statement.name.constData(), values.count(),
                                     values.values(), values.lengths(), values.formats(),
                                     statement.resultFormat)) {
                if (!usable()) failTransport();
                return;
            }
            m_pending = Pending{key, parameterKey(values), binary};
            flush(*m_call);
        } catch (const Error&) {
        }
    }

    // The first failure of the transaction block under way while the block
    // refuses every statement but its end; null when it does not.
    std::exception_ptr blockFailure() const {
        if (!usable() || PQtransactionStatus(m_conn) != PQTRANS_INERROR) return nullptr;
        if (m_blockFailure) return m_blockFailure;
        return std::make_exception_ptr(
            Error(QStringLiteral("Databasefeil: transaksjonen ble avbrutt av en tidligere feil")));
    }

    void setTimeout(int milliseconds) { m_timeoutMs = effectiveTimeout(milliseconds); }

    // After a commit or rollback: a SET inside the transaction block may have
    // been undone, and unlocks may be waiting for the block's end. A failure
    // here is left for the next statement to report.
    void transactionEnded() {
        if (m_setInTransaction) m_appliedTimeoutMs = -1;
        m_setInTransaction = false;
        try {
            const Call call(*this);
            if (usable()) prepareSession();
        } catch (const Error&) {
        }
    }

    void releaseLock(qint32 key, bool exclusive) noexcept {
        // Gone with the session: the server released the lock.
        if (!usable()) return;
        if (transactionStatus() == PQTRANS_INERROR) {
            m_pendingUnlocks.emplace_back(key, exclusive);
            return;
        }
        try {
            const Call call(*this);
            unlock(key, exclusive);
        } catch (const ConnectionError&) {
        } catch (...) {
            if (usable()) m_pendingUnlocks.emplace_back(key, exclusive);
        }
    }

    // The settings of a new connection, within what is left of the time-out
    // of the connecting that began at start.
    void applySettings(Clock::time_point start = Clock::now()) {
        requireOpen();
        const Call call(*this, start);
        prepareSession();
    }

  private:
    struct Statement {
        QByteArray key;
        QByteArray name;
        bool described = false;      // the result columns looked at
        bool binaryResults = false;  // all of them readable in binary form
    };

    // One call of the connection, with every round trip it takes: bounded
    // as a whole by the time-out, when a cancel is sent, and the grace after
    // it, when the connection is given up. Nested calls share the outer one.
    struct Bounds {
        Clock::time_point start;
        Clock::time_point cancelAt;
        Clock::time_point giveUpAt;
    };
    class Call {
      public:
        explicit Call(PgLink& link, Clock::time_point start = Clock::now())
            : m_link(link), m_outer(!link.m_call) {
            if (m_outer) {
                // The server's own time-out ends a statement first; the
                // cancel is for a server that does not.
                link.m_call = Bounds{start, start + Ms(link.m_timeoutMs + kPgCancelAfterMs),
                                     start + Ms(link.m_timeoutMs + kPgGraceMs)};
            }
        }
        ~Call() {
            if (m_outer) m_link.m_call.reset();
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

      private:
        PgLink& m_link;
        bool m_outer;
    };

    void requireOpen() const {
        if (usable()) return;
        QString text = QStringLiteral("Forbindelsen til databaseserveren er brutt");
        if (!m_lostReason.isEmpty())
            text += QStringLiteral(": ") + m_lostReason;
        else if (m_conn)
            text += QStringLiteral(": ") + fromUtf8(PQerrorMessage(m_conn));
        throw ConnectionError(text);
    }

    [[noreturn]] void lost(const QString& reason) {
        // Prepared statements, a prefetch and a spoilt block go with the session.
        m_blockFailure = nullptr;
        m_pending.reset();
        m_statements.clear();
        m_statementOrder.clear();
        m_pendingDeallocations.clear();
        m_lostReason = reason;
        requireOpen();
        throw ConnectionError(QStringLiteral("Forbindelsen til databaseserveren er brutt: ") +
                              reason);
    }

    // The statement time-out and the unlocks that had to wait for the end of
    // a failed transaction, before the next statement.
    void prepareSession() {
        if (m_preparing || transactionStatus() == PQTRANS_INERROR) return;
        m_preparing = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{m_preparing};
        if (m_appliedTimeoutMs != m_timeoutMs) {
            exchange("SET statement_timeout = " + QByteArray::number(m_timeoutMs),
                     PgParamValues(QVariantList()));
            m_appliedTimeoutMs = m_timeoutMs;
            if (transactionStatus() == PQTRANS_INTRANS) m_setInTransaction = true;
        }
        while (!m_pendingUnlocks.empty()) {
            const auto [key, exclusive] = m_pendingUnlocks.back();
            m_pendingUnlocks.pop_back();
            unlock(key, exclusive);
        }
        while (!m_pendingDeallocations.empty()) {
            const QByteArray name = m_pendingDeallocations.back();
            m_pendingDeallocations.pop_back();
            deallocate(name);
        }
    }

    // ---- prepared statements ----

    // Runs a statement worth keeping: prepared once by its text (and the
    // parameter types that are fixed, bytea), then executed by name.
    Result runPrepared(const QByteArray& text, const PgParamValues& p, bool binary) {
        const QByteArray key = statementKey(text, p);
        for (bool retried = false;; retried = true) {
            const Prepared statement = preparedStatement(key, text, p, binary);
            const bool inBlock = transactionStatus() != PQTRANS_IDLE;
            Result result = collect([&] {
                return PQsendQueryPrepared(m_conn, statement.name.constData(), p.count(),
                                           p.values(), p.lengths(), p.formats(),
                                           statement.resultFormat);
            });
            // Gone from the server, or its kept plan no longer gives the
            // columns it was prepared with (the table was changed): prepared
            // again once. Inside a transaction block the failure has spoilt
            // the block, so it is only forgotten, for after the rollback.
            const QByteArray state = result ? sqlState(result.get()) : QByteArray();
            const bool stale = state == "26000" || state == "0A000";
            if (stale) forgetStatement(key, state == "0A000");
            if (!stale || retried || inBlock) return checked(std::move(result));
        }
    }

    // A kept statement by its text and the parameter types that are fixed.
    static QByteArray statementKey(const QByteArray& text, const PgParamValues& p) {
        QByteArray key = text;
        for (int i = 0; i < p.count(); ++i) {
            if (p.types()[i] == 0) continue;
            key += '\0' + QByteArray::number(i) + ':' + QByteArray::number(p.types()[i]);
        }
        return key;
    }

    // The parameters' values and forms, for telling whether a prefetch is
    // the statement asked for.
    static QByteArray parameterKey(const PgParamValues& p) {
        QByteArray key;
        for (int i = 0; i < p.count(); ++i) {
            const int length = p.values()[i] ? p.lengths()[i] : -1;
            key += QByteArray::number(length) + ':' + QByteArray::number(p.formats()[i]) + ':';
            if (length > 0) key += QByteArray(p.values()[i], length);
        }
        return key;
    }

    struct Prepared {
        QByteArray name;
        int resultFormat = 0;
    };

    // The prepared statement for key, prepared now when it is not kept yet,
    // and the result form to ask for. A statement that fails to prepare is
    // not kept.
    Prepared preparedStatement(const QByteArray& key, const QByteArray& text,
                               const PgParamValues& p, bool binary) {
        Statement* kept = nullptr;
        if (const auto found = m_statements.find(key); found != m_statements.end()) {
            m_statementOrder.splice(m_statementOrder.begin(), m_statementOrder, found.value());
            kept = &*found.value();
        }
        Statement& statement = kept ? *kept : prepare(key, text, p);
        if (binary && !statement.described) describe(statement);
        return Prepared{statement.name, binary && statement.binaryResults ? 1 : 0};
    }

    // Whether every column of the statement has a binary form that the
    // value decoding reads: libpq asks for one form for all of them.
    void describe(Statement& statement) {
        const Result r = checked(
            collect([&] { return PQsendDescribePrepared(m_conn, statement.name.constData()); }));
        bool readable = true;
        for (int c = 0; c < PQnfields(r.get()); ++c)
            readable = readable && PgHasBinaryForm(PQftype(r.get(), c));
        statement.binaryResults = readable;
        statement.described = true;
    }

    Statement& prepare(const QByteArray& key, const QByteArray& text, const PgParamValues& p) {
        while (m_statements.size() >= kStatementCacheSize) {
            const Statement oldest = m_statementOrder.back();
            m_statementOrder.pop_back();
            m_statements.remove(oldest.key);
            deallocate(oldest.name);
        }
        const QByteArray name = "varorer_" + QByteArray::number(++m_lastStatement);
        checked(collect([&] {
            return PQsendPrepare(m_conn, name.constData(), text.constData(), p.count(), p.types());
        }));
        m_statementOrder.push_front(Statement{key, name});
        m_statements.insert(key, m_statementOrder.begin());
        return m_statementOrder.front();
    }

    void forgetStatement(const QByteArray& key, bool onServer) {
        const auto found = m_statements.find(key);
        if (found == m_statements.end()) return;
        const QByteArray name = found.value()->name;
        m_statementOrder.erase(found.value());
        m_statements.erase(found);
        if (!onServer) return;
        if (transactionStatus() == PQTRANS_INERROR) {
            m_pendingDeallocations.push_back(name);
        } else {
            deallocate(name);
        }
    }

    // After a schema change on this connection: the kept statements are
    // dropped, so that none of them fails later inside a transaction block,
    // where it could not be prepared again. After the caller's own
    // DEALLOCATE or DISCARD, some of them may be gone already.
    void forgetAllStatements() {
        if (m_statements.isEmpty() && m_pendingDeallocations.empty()) return;
        m_statements.clear();
        m_statementOrder.clear();
        m_pendingDeallocations.clear();
        try {
            exchange(QByteArrayLiteral("DEALLOCATE ALL"), PgParamValues(QVariantList()));
        } catch (const ConnectionError&) {
            throw;
        } catch (const Error&) {
        }
    }

    // Drops a prepared statement on the server. Only a statement that is
    // gone already makes it fail, and that is the wanted end as well.
    void deallocate(const QByteArray& name) {
        try {
            exchange("DEALLOCATE \"" + name + '"', PgParamValues(QVariantList()));
        } catch (const ConnectionError&) {
            throw;
        } catch (const Error&) {
        }
    }

    void unlock(qint32 key, bool exclusive) {
        const QByteArray sql =
            exclusive
                ? QByteArrayLiteral("SELECT pg_advisory_unlock($1::integer, $2::integer)")
                : QByteArrayLiteral("SELECT pg_advisory_unlock_shared($1::integer, $2::integer)");
        exchange(sql, PgParamValues(QVariantList{kLockClass, key}));
    }

    // Runs the statement unprepared; a result that succeeded.
    Result exchange(const QByteArray& sql, const PgParamValues& p) {
        return checked(collect([&] {
            return PQsendQueryParams(m_conn, sql.constData(), p.count(), p.types(), p.values(),
                                     p.lengths(), p.formats(), 0);
        }));
    }

    // Sends a command with send() and collects its result within the
    // time-out: the first failure, else the last result (null when there
    // was none). A prefetch still on its way is read and dropped first.
    template <typename Send>
    Result collect(Send&& send) {
        requireOpen();
        const Call call(*this);
        const Bounds bounds = *m_call;
        if (m_pending) dropPending();
        if (!send()) {
            // Refused before anything was sent (or the connection is gone).
            const QString message = fromUtf8(PQerrorMessage(m_conn));
            if (!usable()) lost(message);
            throw Error(QStringLiteral("Databasefeil: ") + message);
        }
        flush(bounds);
        return receive(bounds);
    }

    // The result of the prefetch when it is the statement asked for (null
    // when it is not, or when its kept statement was gone, for the caller
    // to run it again); a failure as the statement's own.
    Result takePending(const QByteArray& text, const PgParamValues& p, bool binary) {
        if (m_pending->key != statementKey(text, p) || m_pending->binary != binary ||
            m_pending->parameters != parameterKey(p)) {
            return nullptr;
        }
        m_pending.reset();
        Result result = receive(*m_call);
        const QByteArray state = result ? sqlState(result.get()) : QByteArray();
        if (state == "26000" || state == "0A000") return nullptr;
        return checked(std::move(result));
    }

    // Reads the prefetch that no one asked for. Only the loss of the
    // connection matters; anything else failed in a transaction of its own.
    void dropPending() {
        m_pending.reset();
        Result result = receive(*m_call);
        if (!result || isSuccess(result.get())) return;
        const QByteArray state = sqlState(result.get());
        if (!usable() || state.startsWith("08") || state.startsWith("57P"))
            checked(std::move(result));
    }

    void flush(const Bounds& bounds) {
        for (;;) {
            const int rc = PQflush(m_conn);
            if (rc == 0) break;
            if (rc < 0) failTransport();
            const int ready =
                waitSocket(PQsocket(m_conn), POLLIN | POLLOUT, bounds.giveUpAt, m_timeoutMs);
            if (ready == 0) abandon(bounds, false);
            if (ready < 0) failTransport();
            if ((ready & POLLIN) && !PQconsumeInput(m_conn)) failTransport();
        }
    }

    Result receive(const Bounds& bounds) {
        Result result;
        bool cancelled = false;
        std::future<void> cancel;
        for (;;) {
            while (!PQisBusy(m_conn)) {
                Result next(PQgetResult(m_conn));
                if (!next) {
                    if (cancel.valid()) cancel.wait_until(bounds.giveUpAt);
                    return result;
                }
                // The first failure is the one that tells why.
                if (!result || isSuccess(result.get())) result = std::move(next);
            }
            const int ready =
                waitSocket(PQsocket(m_conn), POLLIN, cancelled ? bounds.giveUpAt : bounds.cancelAt,
                           m_timeoutMs);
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

    static bool isSuccess(const PGresult* r) {
        const ExecStatusType s = PQresultStatus(r);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_EMPTY_QUERY;
    }

    Result checked(Result result) {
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
        const QByteArray state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        QString message = fromUtf8(PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY));
        if (message.isEmpty()) message = fromUtf8(PQresultErrorMessage(result.get()));
        if (const QString detail =
                fromUtf8(PQresultErrorField(result.get(), PG_DIAG_MESSAGE_DETAIL));
            !detail.isEmpty()) {
            message += QStringLiteral(" (") + detail + u')';
        }
        // Connection exceptions, and the server shutting down or crashing.
        if (!usable() || state.startsWith("08") || state.startsWith("57P")) lost(message);
        // in_failed_sql_transaction only says that something failed before:
        // the caller hears what that was, whoever let it pass.
        if (state == "25P02" && m_blockFailure) std::rethrow_exception(m_blockFailure);
        std::exception_ptr failure = failureOf(state, message);
        if (PQtransactionStatus(m_conn) == PQTRANS_INERROR && !m_blockFailure)
            m_blockFailure = failure;
        std::rethrow_exception(failure);
    }

    // The failure a statement's SQLSTATE and message stand for.
    std::exception_ptr failureOf(const QByteArray& state, const QString& message) const {
        if (state == "57014") {
            return std::make_exception_ptr(
                Error(QStringLiteral("Tidsavbrudd: databaseserveren svarte ikke innen %1 ms (%2)")
                          .arg(m_timeoutMs)
                          .arg(message)));
        }
        if (state == "55P03" || state == "40001" || state == "40P01") {
            return std::make_exception_ptr(
                Error(QStringLiteral("Databasen er opptatt (") + message + u')'));
        }
        if (state == "23505") return std::make_exception_ptr(UniqueViolationError(message));
        // insufficient_privilege: the role may not do this on the table.
        if (state == "42501")
            return std::make_exception_ptr(
                PermissionError(QStringLiteral("Ingen rett: ") + message));
        if (state.startsWith("42"))
            return std::make_exception_ptr(Error(QStringLiteral("Feil i spørring: ") + message));
        return std::make_exception_ptr(Error(QStringLiteral("Databasefeil: ") + message));
    }

    // Sending or reading failed while a statement was on its way: whatever
    // libpq still thinks of the connection, its state is unknown.
    [[noreturn]] void failTransport() {
        const QString message = fromUtf8(PQerrorMessage(m_conn));
        PQfinish(m_conn);
        m_conn = nullptr;
        lost(message);
    }

    // The server answers neither the statement nor its cancel (or does not
    // take the statement at all, or the program is stopping): the connection
    // cannot be trusted any more and is closed.
    [[noreturn]] void abandon(const Bounds& bounds, bool cancelled) {
        PQfinish(m_conn);
        m_conn = nullptr;
        const auto waited = std::chrono::duration_cast<Ms>(Clock::now() - bounds.start).count();
        if (stopCutShort(bounds.giveUpAt, m_timeoutMs)) {
            lost(QStringLiteral("programmet avsluttes, og serveren hadde ikke svart etter %1 ms")
                     .arg(waited));
        }
        if (!cancelled)
            lost(QStringLiteral("serveren tok ikke imot spørringen på %1 ms").arg(waited));
        lost(QStringLiteral("serveren svarte ikke innen tidsgrensen på %1 ms, og heller ikke på "
                            "avbruddet som fulgte; ga opp etter %2 ms")
                 .arg(m_timeoutMs)
                 .arg(waited));
    }

    PGconn* m_conn;
    int m_timeoutMs;
    std::optional<Bounds> m_call;  // of the call under way
    int m_appliedTimeoutMs = -1;
    bool m_setInTransaction = false;
    bool m_preparing = false;
    QString m_lostReason;
    std::exception_ptr m_blockFailure;  // the first failure of a spoilt transaction block
    std::vector<std::pair<qint32, bool>> m_pendingUnlocks;

    // The statement sent by prefetch() whose result is still to be read.
    struct Pending {
        QByteArray key;
        QByteArray parameters;
        bool binary = false;
    };
    std::optional<Pending> m_pending;
    std::list<Statement> m_statementOrder;  // the most recently used first
    QHash<QByteArray, std::list<Statement>::iterator> m_statements;
    std::vector<QByteArray> m_pendingDeallocations;  // for after a failed transaction
    quint64 m_lastStatement = 0;
};

namespace {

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
    bool m_exclusive;
};

// What the server said when it refused a login, in Norwegian; empty when
// the failure was not the server's answer (no server, a network fault).
// libpq gives no error code for a refused connection, only the server's
// message after "FATAL:", which servers send in English unless told other.
QString refusalReason(const QString& message, const PgParams& p, const QString& database) {
    const qsizetype fatal = message.indexOf(QLatin1String("FATAL:"));
    if (fatal < 0) return QString();
    const QString said = message.mid(fatal);
    const auto says = [&](const char* words) {
        return said.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    if (says("password authentication failed") || says("authentication failed") ||
        (says("role \"") && says("does not exist"))) {
        return QStringLiteral("Serveren godtar ikke brukernavnet %1 med dette passordet")
            .arg(p.user);
    }
    if (says("database \"") && says("does not exist"))
        return QStringLiteral("Databasen %1 finnes ikke på serveren").arg(database);
    if (says("permission denied for database") || says("CONNECT privilege"))
        return QStringLiteral("Brukeren %1 har ikke rett til å koble til databasen %2")
            .arg(p.user, database);
    if (says("no pg_hba.conf entry"))
        return QStringLiteral("Serveren tar ikke imot brukeren %1 fra denne maskinen").arg(p.user);
    return QStringLiteral("Serveren avviste innloggingen");
}

// A connection made within the time-out from start, the lookup of the
// server's name included. Credentials are passed as parameters, never as a
// connection string; what is not given (password, SSL mode, service) comes
// from libpq's environment and files.
PGconn* openConnection(const PgParams& p, Clock::time_point start) {
    const int timeoutMs = effectiveTimeout(p.timeoutMs);
    const Clock::time_point deadline = start + Ms(timeoutMs);
    const QString database = p.database.isEmpty() ? QStringLiteral("postgres") : p.database;
    const QString what =
        QStringLiteral("Kan ikke koble til databasen ") + database + QStringLiteral(": ");
    std::vector<std::pair<const char*, QByteArray>> settings;
    const auto add = [&](const char* key, const QByteArray& value) {
        settings.emplace_back(key, value);
    };
    if (needsLookup(p.host)) {
        // libpq would look the name up itself, without a time-out: it gets
        // the addresses, and keeps the name, once for each address, for the
        // password file and the check of the server's certificate.
        QStringList addresses;
        try {
            addresses = resolveHost(p.host, p.port, deadline, timeoutMs);
        } catch (const Error& e) {
            throw Error(what + e.text());
        }
        const QStringList names(addresses.size(), p.host);
        add("host", names.join(u',').toUtf8());
        add("hostaddr", addresses.join(u',').toUtf8());
    } else if (!p.host.isEmpty()) {
        add("host", p.host.toUtf8());
    }
    add("port", QByteArray::number(p.port));
    add("dbname", database.toUtf8());
    if (!p.user.isEmpty()) add("user", p.user.toUtf8());
    if (!p.password.isEmpty()) add("password", p.password.toUtf8());
    add("connect_timeout", QByteArray::number(std::max(1, (timeoutMs + 999) / 1000)));
    add("keepalives", "1");
    add("keepalives_idle", "10");
    add("keepalives_interval", "3");
    add("keepalives_count", "3");
    add("tcp_user_timeout", QByteArray::number(timeoutMs + kPgGraceMs));
    add("client_encoding", "UTF8");
    add("application_name", "varorer");
    // The forms the value conversion reads, whatever the server's defaults.
    // Statements are prepared once per connection; a plan made for one
    // while its table was small (a scan) would stay when the table has
    // grown, so each run is planned for the table as it is.
    add("options",
        "-c DateStyle=ISO,YMD -c bytea_output=hex -c extra_float_digits=3 "
        "-c plan_cache_mode=force_custom_plan");
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (const auto& [key, value] : settings) {
        keys.push_back(key);
        values.push_back(value.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);

    PGconn* conn = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!conn) throw Error(what + QStringLiteral("for lite minne"));
    const auto fail = [&](const QString& reason) {
        PQfinish(conn);
        if (const QString refused = refusalReason(reason, p, database); !refused.isEmpty())
            throw LoginRefusedError(refused, what + reason.trimmed());
        throw Error(what + reason);
    };
    if (PQstatus(conn) == CONNECTION_BAD) fail(fromUtf8(PQerrorMessage(conn)));
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) fail(fromUtf8(PQerrorMessage(conn)));
        const short events = state == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        const int ready = waitSocket(PQsocket(conn), events, deadline, timeoutMs);
        if (ready == 0) {
            const auto waited = std::chrono::duration_cast<Ms>(Clock::now() - start).count();
            fail(stopCutShort(deadline, timeoutMs)
                     ? QStringLiteral("programmet avsluttes; ga opp etter %1 ms").arg(waited)
                     : QStringLiteral("tidsavbrudd etter %1 ms").arg(waited));
        }
        if (ready < 0) fail(fromUtf8(PQerrorMessage(conn)));
        state = PQconnectPoll(conn);
    }
    PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
    if (PQsetnonblocking(conn, 1) != 0) fail(fromUtf8(PQerrorMessage(conn)));
    return conn;
}

QString quotedList(const QStringList& names) {
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString& n : names) quoted << Dialect::quote(n);
    return quoted.join(QStringLiteral(", "));
}

}  // namespace

// ---- dialect ----

QString PgDialect::columnType(const FieldDef& field) const {
    switch (field.type) {
        case FieldType::Text:
            return field.size > 0 ? QStringLiteral("varchar(%1)").arg(field.size) + textCollation()
                                  : QStringLiteral("text") + textCollation();
        case FieldType::Memo:
            return QStringLiteral("text") + textCollation();
        case FieldType::Int16:
        case FieldType::UInt16:
        case FieldType::Int32:
            return QStringLiteral("integer");
        case FieldType::AutoInc:
            return QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY");
        case FieldType::Float:
        case FieldType::Currency:
            return QStringLiteral("double precision");
        case FieldType::Boolean:
            return QStringLiteral("boolean");
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
            return QStringLiteral("timestamp(3) without time zone");
        case FieldType::Picture:
            return QStringLiteral("bytea");
    }
    return QStringLiteral("text");
}

QString PgDialect::textCollation() const {
    return QStringLiteral(" COLLATE ") + Dialect::quote(QString::fromLatin1(collation::kName));
}

QString PgDialect::rowIdColumnDefinition() const {
    return QStringLiteral(
        "\"_rid\" bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, \"_rev\" integer NOT NULL "
        "DEFAULT 1");
}

QVariant PgDialect::toStorage(FieldType type, const QVariant& value) const {
    if (!value.isValid() || value.isNull()) return QVariant();
    if (isDateType(type)) {
        const QDateTime when = toDateTime(value);
        return when.isValid() ? QVariant(when) : value;
    }
    if (type == FieldType::Boolean) return value.toBool();
    return value;
}

QVariant PgDialect::fromStorage(FieldType type, const QVariant& stored) const {
    if (!stored.isValid() || stored.isNull()) return QVariant();
    switch (type) {
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime: {
            QDateTime when = toDateTime(stored);
            if (!when.isValid()) when = PgParseTimestamp(stored.toString().toStdString());
            if (!when.isValid()) return QVariant();
            if (type == FieldType::Date) return QDateTime(when.date(), QTime(0, 0));
            if (type == FieldType::Time) return toDateTime(when.time());
            return when;
        }
        case FieldType::Boolean:
            return stored.typeId() == QMetaType::QString
                       ? QVariant(stored.toString().startsWith(u't'))
                       : QVariant(stored.toBool());
        case FieldType::Int16:
        case FieldType::UInt16:
        case FieldType::Int32:
        case FieldType::AutoInc:
            // As the local backend gives them: the fields are 32-bit.
            return static_cast<int>(stored.toLongLong());
        case FieldType::Float:
        case FieldType::Currency:
            return stored.toDouble();
        case FieldType::Picture:
            return stored.toByteArray();
        case FieldType::Text:
        case FieldType::Memo:
            return stored.toString();
    }
    return stored;
}

// ---- connection ----

PgConnection::PgConnection(std::shared_ptr<PgLink> link, const QString& database)
    : m_link(std::move(link)), m_database(database) {}

PgConnection::~PgConnection() = default;

Rows PgConnection::query(const QString& sql, const QVariantList& params) {
    const Result r = m_link->run(sql, params);
    const int rows = PQntuples(r.get());
    const int columns = PQnfields(r.get());
    std::vector<Oid> types(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) types[static_cast<size_t>(c)] = PQftype(r.get(), c);
    Rows out;
    out.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(r.get(), i, c)) {
                row.append(QVariant());
            } else {
                row.append(PgDecodeValue(types[static_cast<size_t>(c)], PQgetvalue(r.get(), i, c),
                                         PQgetlength(r.get(), i, c)));
            }
        }
        out.append(std::move(row));
    }
    return out;
}

namespace {

// The result as the server sent it, in text or binary form; a value is
// decoded when it is read.
class PgRows final : public RowSet {
  public:
    PgRows(Result result, int leading, const QList<FieldType>& types)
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
        const int field = column - m_leading;
        const bool stored = field >= 0 && field < m_types.size();
        if (PQfformat(r, column) == 1) {
            QVariant v;
            if (stored && PgDecodeBinaryField(m_types[field], type, data, length, &v)) return v;
            v = PgDecodeBinary(type, data, length);
            return stored ? m_dialect.fromStorage(m_types[field], v) : v;
        }
        const QVariant v = PgDecodeValue(type, data, length);
        return stored ? m_dialect.fromStorage(m_types[field], v) : v;
    }

  private:
    Result m_result;
    int m_leading;
    QList<FieldType> m_types;
    PgDialect m_dialect;
};

}  // namespace

Rows PgConnection::queryRecords(const QString& sql, const QVariantList& params, int leading,
                                const QList<FieldType>& types) {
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
    m_link->prefetch(sql, params, true);
}

qint64 PgConnection::execute(const QString& sql, const QVariantList& params) {
    const Result r = m_link->run(sql, params);
    const char* tuples = PQcmdTuples(r.get());
    qint64 n = 0;
    if (tuples && *tuples) std::from_chars(tuples, tuples + std::strlen(tuples), n);
    return n;
}

std::vector<qint64> PgConnection::queryIds(const QString& sql, const QVariantList& params) {
    // A keyset is many ids: the binary form sends and reads them as numbers.
    const Result r = m_link->run(sql, params, true);
    const int rows = PQntuples(r.get());
    std::vector<qint64> ids;
    if (PQnfields(r.get()) < 1) return ids;
    const bool binary = PQfformat(r.get(), 0) == 1;
    ids.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        qint64 id = 0;
        if (!PQgetisnull(r.get(), i, 0)) {
            const char* data = PQgetvalue(r.get(), i, 0);
            const int length = PQgetlength(r.get(), i, 0);
            if (!binary)
                std::from_chars(data, data + length, id);
            else if (length == 8)
                id = qFromBigEndian<qint64>(data);
            else if (length == 4)
                id = qFromBigEndian<qint32>(data);
            else if (length == 2)
                id = qFromBigEndian<qint16>(data);
        }
        ids.push_back(id);
    }
    return ids;
}

qint64 PgConnection::insert(const QString& table, const QStringList& columns,
                            const QVariantList& values, const QString& autoIncColumn,
                            OnTaken onTaken) {
    QStringList names;
    QStringList marks;
    QVariantList params;
    bool explicitAutoInc = false;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const bool isAuto = !autoIncColumn.isEmpty() && columns[i] == autoIncColumn;
        // Left out, the identity column gives the next number.
        if (isAuto && values.value(i).isNull()) continue;
        explicitAutoInc = explicitAutoInc || isAuto;
        names << columns[i];
        marks << QStringLiteral("?");
        params << values.value(i);
    }
    const QString target = Dialect::quote(table);
    const QString sql =
        QStringLiteral("INSERT INTO ") + target +
        (names.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                         : u" (" + quotedList(names) + QStringLiteral(") VALUES (") +
                               marks.join(QStringLiteral(", ")) + u')') +
        (onTaken == OnTaken::Skip ? QStringLiteral(" ON CONFLICT DO NOTHING") : QString()) +
        QStringLiteral(" RETURNING \"_rid\"");
    const Rows rows = query(sql, params);
    if (rows.isEmpty() && onTaken == OnTaken::Skip) return kTaken;
    const qint64 rowId = rows.isEmpty() ? 0 : rows.first().value(0).toLongLong();
    if (explicitAutoInc) {
        // Later numbers follow the highest one; the sequence never goes back.
        query(QStringLiteral("SELECT setval(s.seq, m.top) FROM "
                             "(SELECT pg_get_serial_sequence(?, ?)::regclass AS seq) s, "
                             "(SELECT MAX(") +
                  Dialect::quote(autoIncColumn) + QStringLiteral(") AS top FROM ") + target +
                  QStringLiteral(") m WHERE s.seq IS NOT NULL AND m.top > "
                                 "COALESCE(pg_sequence_last_value(s.seq), 0)"),
              {target, autoIncColumn});
    }
    return rowId;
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
    if (!found.isEmpty()) {
        if (found.first().value(0).toString() == QLatin1String("i")) return;
        throw Error(QStringLiteral("Databasen %1 har en sortering %2 som ikke er ICU-sorteringen "
                                   "for «%3»; den må fjernes og lages slik: %4")
                        .arg(m_database, name, QString::fromLatin1(collation::kLocale), create));
    }
    try {
        execute(create);
    } catch (const ConnectionError&) {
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
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

QStringList PgConnection::tableNames() {
    QStringList names;
    const Rows rows = query(QStringLiteral(
        "SELECT c.relname FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') ORDER BY c.oid"));
    for (const QVariantList& row : rows) names << row.value(0).toString();
    return names;
}

QStringList PgConnection::columnNames(const QString& table) {
    QStringList names;
    const Rows rows = query(QStringLiteral("SELECT attname FROM pg_catalog.pg_attribute "
                                           "WHERE attrelid = to_regclass(?) AND attnum > 0 "
                                           "AND NOT attisdropped ORDER BY attnum"),
                            {Dialect::quote(table)});
    for (const QVariantList& row : rows) names << row.value(0).toString();
    return names;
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
        if (type.startsWith(QLatin1String("character varying")))
            type.replace(0, 17, QStringLiteral("varchar"));
        if (!row.value(3).isNull())
            type += QStringLiteral(" COLLATE ") + Dialect::quote(row.value(3).toString());
        const QString identity = row.value(2).toString();
        if (identity == QLatin1String("d"))
            type += QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
        if (identity == QLatin1String("a")) type += QStringLiteral(" GENERATED ALWAYS AS IDENTITY");
        columns << StoredColumn{row.value(0).toString(), type};
    }
    return columns;
}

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
        if (indexes.isEmpty() || indexes.last().name != name) {
            indexes << StoredIndex{
                name, row.value(1).toBool(), row.value(2).toBool(), row.value(3).toBool(), {}};
        }
        indexes.last().columns << StoredIndexColumn{row.value(4).toString(), row.value(5).toBool(),
                                                    row.value(6).toString(), row.value(7).toBool()};
    }
    return indexes;
}

std::unique_ptr<Connection::Lock> PgConnection::tryLock(const QString& table, bool exclusive) {
    const qint32 key = tableLockKey(table);
    const QString sql =
        exclusive ? QStringLiteral("SELECT pg_try_advisory_lock(?::integer, ?::integer)")
                  : QStringLiteral("SELECT pg_try_advisory_lock_shared(?::integer, ?::integer)");
    const Rows rows = query(sql, {kLockClass, key});
    if (rows.isEmpty() || !rows.first().value(0).toBool()) return nullptr;
    return std::make_unique<PgAdvisoryLock>(m_link, key, exclusive);
}

void PgConnection::setTimeout(int milliseconds) {
    m_link->setTimeout(milliseconds);
    if (m_link->usable()) m_link->applySettings();
}

bool PgConnection::isAlive() {
    if (!m_link->usable()) return false;
    // A failed transaction answers nothing but its rollback, yet the
    // connection is sound.
    if (m_link->transactionStatus() == PQTRANS_INERROR) return true;
    try {
        m_link->run(QStringLiteral("SELECT 1"), {});
        return true;
    } catch (const Error&) {
        return false;
    }
}

int PgConnection::backendPid() const {
    return m_link->usable() ? PQbackendPID(m_link->conn()) : 0;
}

// ---- free functions ----

std::unique_ptr<PgConnection> PgConnect(const PgParams& params) {
    const Clock::time_point start = Clock::now();
    auto link = std::make_shared<PgLink>(openConnection(params, start), params.timeoutMs);
    link->applySettings(start);
    return std::unique_ptr<PgConnection>(new PgConnection(std::move(link), params.database));
}

QStringList PgListDatabases(const PgParams& params) {
    const auto connection = PgConnect(params);
    QStringList names;
    for (const QVariantList& row : connection->query(
             QStringLiteral("SELECT datname FROM pg_catalog.pg_database "
                            "WHERE NOT datistemplate AND datallowconn ORDER BY datname"))) {
        names << row.value(0).toString();
    }
    return names;
}

void PgCreateDatabase(const PgParams& params, const QString& name) {
    if (name.trimmed().isEmpty()) throw Error(QStringLiteral("En database må ha et navn"));
    const auto connection = PgConnect(params);
    connection->execute(
        QStringLiteral("CREATE DATABASE ") + Dialect::quote(name) +
        QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C'"));
}

void PgCheckServer(const PgParams& params) {
    PgConnect(params);
}

void PgStopWaiting() noexcept {
    Clock::rep expected = 0;
    const Clock::rep now = std::max<Clock::rep>(1, Clock::now().time_since_epoch().count());
    g_stopSignalled.compare_exchange_strong(expected, now, std::memory_order_relaxed);
}

}  // namespace db
