/*
 * Runs SQL on one PostgreSQL session, with its rows returned whole or handed to a sink. A
 * statement first gets numbered placeholders, then is answered from a result sent ahead if the
 * tags match, and otherwise goes out either directly or as a kept prepared statement. Prefetching
 * and pipelining use the same kept statements to save round trips. The time-out setting, unlocks
 * and deallocations go through one preparation step before a statement; in a failed transaction
 * block they wait, so transactionEnded() has to follow each commit or rollback.
 */
#include "db/postgres/pglink.h"

#include "db/postgres/pgsqlstate.h"
#include "db/types.h"

namespace db {

namespace {

// What a statement run or sent ahead is: its kept statement, its result
// form and its parameters.
QByteArray aheadTag(const QByteArray& key, const PgParamValues& p, bool binary) {
    // The length in front marks where the key ends, so text in the key cannot pass for the form
    // letter or the parameters: a key "ab" in binary form begins "2:abb".
    return QByteArray::number(key.size()) + ':' + key + (binary ? 'b' : 't') + PgParameterKey(p);
}

}  // namespace

PgLink::PgLink(PGconn* conn, int timeoutMs)
    : m_transport(conn, timeoutMs), m_statements(m_transport) {
    // Prepared statements live in the server session, so the kept ones are worthless once it is
    // lost. The handler holds this, which a copied link would leave pointing at the wrong object.
    m_transport.setLostHandler([this] { m_statements.clear(); });
}

PgResult PgLink::run(const QString& sql, const QVariantList& params, bool binary) {
    return execute(sql, params, binary, nullptr);
}

void PgLink::runRows(const QString& sql, const QVariantList& params, bool binary,
                     const PgRowSink& rows) {
    // Rows sent ahead came whole.
    const PgResult whole = execute(sql, params, binary, &rows);
    // Streamed rows have already reached the sink and are not in the result, so the loop hands
    // over only those of a result taken from ahead.
    for (int i = 0; whole && i < PQntuples(whole.get()); ++i) rows(whole.get(), i);
}

PgResult PgLink::execute(const QString& sql, const QVariantList& params, bool binary,
                         const PgRowSink* rows) {
    int count = 0;
    const QByteArray text = PgPlaceholders(sql, &count).toUtf8();
    // Checked before anything is sent, so a wrong count leaves the session as it was.
    if (count != params.size()) throw Error(QStringLiteral("Feil antall parametre i spørring"));
    const PgParamValues values(params);
    m_transport.requireOpen();
    const PgTransport::Call call(m_transport);
    // A matching result returns here without prepareSession(); prefetch() made the session ready
    // before sending it.
    if (m_transport.hasAhead()) {
        if (PgResult taken = takeAhead(aheadTag(PgStatementKey(text, values), values, binary)))
            return taken;
    }
    prepareSession();
    const PgStatementKind kind = PgStatementKindOf(text);
    // A failed transaction refuses every statement but its end: no use
    // preparing one there.
    if (kind != PgStatementKind::Reusable || transactionStatus() == PQTRANS_INERROR) {
        PgResult result = m_transport.exchange(text, values, rows);
        // A schema change can invalidate kept plans, and a statement that drops prepared
        // statements removes them on the server, so the names held here must go too.
        if (kind == PgStatementKind::SchemaChange || kind == PgStatementKind::DropsPrepared)
            m_statements.forgetAll();
        return result;
    }
    return m_statements.run(text, values, binary, rows);
}

std::vector<PgResult> PgLink::runAll(const std::vector<Statement>& statements) {
    struct Part {
        QByteArray text;
        QByteArray key;
        // Held by pointer so that the values stay in place when the vector grows and moves its
        // parts.
        std::unique_ptr<PgParamValues> values;
        PgStatements::Prepared prepared;
    };
    std::vector<Part> parts;
    bool pipelined = true;
    for (const Statement& s : statements) {
        int count = 0;
        QByteArray text = PgPlaceholders(s.sql, &count).toUtf8();
        if (count != s.params.size())
            throw Error(QStringLiteral("Feil antall parametre i spørring"));
        // One statement that cannot be kept sends the whole list through run(), one by one.
        pipelined = pipelined && PgStatementKindOf(text) == PgStatementKind::Reusable;
        auto values = std::make_unique<PgParamValues>(s.params);
        QByteArray key = PgStatementKey(text, *values);
        parts.push_back(Part{std::move(text), std::move(key), std::move(values), {}});
    }
    m_transport.requireOpen();
    const PgTransport::Call call(m_transport);
    m_transport.dropAhead();
    prepareSession();
    std::vector<PgResult> results;
    // Only kept statements go together, and not where a failed block
    // refuses them anyway.
    if (!pipelined || transactionStatus() == PQTRANS_INERROR) {
        for (const Statement& s : statements) results.push_back(run(s.sql, s.params, s.binary));
        return results;
    }
    std::vector<std::function<int()>> sends;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Part& part = parts[i];
        part.prepared =
            m_statements.prepared(part.key, part.text, *part.values, statements[i].binary);
        // Captures a reference into parts, which must not grow from here until the pipeline has
        // run.
        sends.emplace_back([this, &part] {
            const PgParamValues& v = *part.values;
            return PQsendQueryPrepared(conn(), part.prepared.name.constData(), v.count(),
                                       v.values(), v.lengths(), v.formats(),
                                       part.prepared.resultFormat);
        });
    }
    // Read before sending, because an error in the pipeline changes the status. Inside a block the
    // error has already failed the block, so a rerun would be refused; the stale error is then
    // thrown below.
    const bool inBlock = transactionStatus() != PQTRANS_IDLE;
    results = m_transport.pipeline(sends);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const QByteArray state = PgSqlState(results[i].get());
        if (!sqlstate::StaleStatement(state) || inBlock) continue;
        // A kept statement gone stale: from there on again one by one, each
        // prepared anew, in order.
        for (std::size_t j = i; j < results.size(); ++j)
            results[j] = m_statements.run(parts[j].text, *parts[j].values, statements[j].binary);
        break;
    }
    for (PgResult& result : results) result = m_transport.checked(std::move(result));
    return results;
}

void PgLink::prefetch(const QString& sql, const QVariantList& params, bool binary, bool behind) {
    try {
        if (!usable()) return;
        int count = 0;
        const QByteArray text = PgPlaceholders(sql, &count).toUtf8();
        if (count != params.size() || PgStatementKindOf(text) != PgStatementKind::Reusable) return;
        const PgParamValues values(params);
        const PgTransport::Call call(m_transport);
        // Done before the checks below, so the earlier results are dropped even if this statement
        // is then not sent.
        if (!behind) m_transport.dropAhead();
        if (transactionStatus() != PQTRANS_IDLE) return;
        const QByteArray key = PgStatementKey(text, values);
        QByteArray tag = aheadTag(key, values, binary);
        if (m_transport.isAhead(tag) || m_transport.aheadCount() >= kAheadMost) return;
        // Must come before the send: the statement has to run under the current time-out, and the
        // run() that takes its result does not set it.
        prepareSession();
        const PgStatements::Prepared statement = m_statements.prepared(key, text, values, binary);
        m_transport.sendAhead(
            [&] {
                return PQsendQueryPrepared(conn(), statement.name.constData(), values.count(),
                                           values.values(), values.lengths(), values.formats(),
                                           statement.resultFormat);
            },
            std::move(tag));
    } catch (const Error&) {
    }
}

// The result of the statement sent ahead when it is the one asked for (null
// when it is not, or when its kept statement was gone, for the caller to
// run it again); a failure as the statement's own.
PgResult PgLink::takeAhead(const QByteArray& tag) {
    // Only the next result in line is compared. With A and B on their way, asking for B gives null
    // here, and the caller runs B itself.
    if (m_transport.aheadTag() != tag) return nullptr;
    PgResult result = m_transport.takeAhead();
    if (sqlstate::StaleStatement(PgSqlState(result.get()))) return nullptr;
    return m_transport.checked(std::move(result));
}

void PgLink::transactionEnded() {
    // A rollback restores the server's earlier time-out while the field still holds the newer one.
    // No longer matching, -1 makes prepareSession() send the SET again; after a commit that merely
    // repeats it.
    if (m_setInTransaction) m_appliedTimeoutMs = -1;
    m_setInTransaction = false;
    try {
        const PgTransport::Call call(m_transport);
        if (usable()) prepareSession();
    } catch (const Error&) {
    }
}

void PgLink::releaseLock(qint32 key, bool exclusive) noexcept {
    // Gone with the session: the server released the lock.
    if (!usable()) return;
    // A failed block refuses the unlock, so it is queued until prepareSession() can send it.
    if (transactionStatus() == PQTRANS_INERROR) {
        m_pendingUnlocks.emplace_back(key, exclusive);
        return;
    }
    try {
        const PgTransport::Call call(m_transport);
        unlock(key, exclusive);
    } catch (const ConnectionError&) {
    } catch (...) {
        // The session still lives and may still hold the lock, so the unlock is queued again.
        // After a ConnectionError there is nothing left to release.
        if (usable()) m_pendingUnlocks.emplace_back(key, exclusive);
    }
}

void PgLink::applySettings(PgClock::time_point start) {
    m_transport.requireOpen();
    const PgTransport::Call call(m_transport, start);
    prepareSession();
}

// The statement time-out and the unlocks and deallocations that had to wait
// for the end of a failed transaction, before the next statement.
void PgLink::prepareSession() {
    // In a failed block the server would refuse these statements, so they stay waiting. The flag
    // makes a nested call return at once.
    if (m_preparing || transactionStatus() == PQTRANS_INERROR) return;
    m_preparing = true;
    struct Reset {
        bool& flag;
        // Clears the flag when an exchange throws as well; left set, it would stop every later
        // preparation.
        ~Reset() { flag = false; }
    } reset{m_preparing};
    const int timeoutMs = m_transport.timeoutMs();
    if (m_appliedTimeoutMs != timeoutMs) {
        m_transport.exchange("SET statement_timeout = " + QByteArray::number(timeoutMs),
                             PgParamValues(QVariantList()));
        // Recorded only once the SET has succeeded, so a failed one is sent again before the next
        // statement.
        m_appliedTimeoutMs = timeoutMs;
        if (transactionStatus() == PQTRANS_INTRANS) m_setInTransaction = true;
    }
    while (!m_pendingUnlocks.empty()) {
        // Copied out, since pop_back() destroys the entry.
        const auto [key, exclusive] = m_pendingUnlocks.back();
        m_pendingUnlocks.pop_back();
        unlock(key, exclusive);
    }
    m_statements.deallocateWaiting();
}

void PgLink::unlock(qint32 key, bool exclusive) {
    // PostgreSQL releases shared and exclusive advisory locks by separate functions, so the mode
    // must be the one the lock was taken in.
    const QByteArray sql =
        exclusive ? QByteArrayLiteral("SELECT pg_advisory_unlock($1::integer, $2::integer)")
                  : QByteArrayLiteral("SELECT pg_advisory_unlock_shared($1::integer, $2::integer)");
    m_transport.exchange(sql, PgParamValues(QVariantList{kPgLockClass, key}));
}

}  // namespace db
