/*
 * Keeps up to 256 statements prepared on the server for one connection, in a list ordered by use
 * and a hash from key to list position. run() looks the statement up or prepares it, executes it
 * by name, and prepares it once more when the server reports it stale. List and hash must change
 * together. Names that a failed transaction block would refuse to drop wait in a vector until
 * deallocateWaiting().
 */
#include "db/postgres/pgstatements.h"

#include <cctype>

#include "db/postgres/pgsqlstate.h"
#include "db/types.h"

namespace db {

PgStatementKind PgStatementKindOf(const QByteArray& sql) {
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const char c = sql[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '(') {
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const qsizetype end = sql.indexOf('\n', i);
            // A comment that is never closed runs to the end of the text, which leaves an empty
            // word and so gives Once.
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
        if (word == reusable) return PgStatementKind::Reusable;
    }
    if (word == "CREATE" || word == "ALTER" || word == "DROP") return PgStatementKind::SchemaChange;
    if (word == "DEALLOCATE" || word == "DISCARD") return PgStatementKind::DropsPrepared;
    return PgStatementKind::Once;
}

QByteArray PgStatementKey(const QByteArray& text, const PgParamValues& p) {
    QByteArray key = text;
    for (int i = 0; i < p.count(); ++i) {
        // Type 0 leaves the choice to the server and adds nothing. The index keeps the rest apart:
        // type 23 on the second of two parameters adds a NUL and "1:23", on the first "0:23".
        if (p.types()[i] == 0) continue;
        key += '\0' + QByteArray::number(i) + ':' + QByteArray::number(p.types()[i]);
    }
    return key;
}

QByteArray PgParameterKey(const PgParamValues& p) {
    QByteArray key;
    for (int i = 0; i < p.count(); ++i) {
        // The length in front keeps neighbouring values from running together, and tells null from
        // empty: "ab" in text form gives "2:0:ab", an empty value "0:0:", null "-1:0:".
        const int length = p.values()[i] ? p.lengths()[i] : -1;
        key += QByteArray::number(length) + ':' + QByteArray::number(p.formats()[i]) + ':';
        if (length > 0) key += QByteArray(p.values()[i], length);
    }
    return key;
}

PgStatements::Prepared PgStatements::prepared(const QByteArray& key, const QByteArray& text,
                                              const PgParamValues& p, bool binary) {
    Statement* kept = nullptr;
    if (const auto found = m_statements.find(key); found != m_statements.end()) {
        // Splicing moves the list node without copying it, so the iterator held in the hash stays
        // valid.
        m_order.splice(m_order.begin(), m_order, found.value());
        kept = &*found.value();
    }
    Statement& statement = kept ? *kept : prepare(key, text, p);
    // Costs a round trip, but only the first time binary rows are asked for; the answer stays with
    // the statement.
    if (binary && !statement.described) describe(statement);
    return Prepared{statement.name, binary && statement.binaryResults ? 1 : 0};
}

PgResult PgStatements::run(const QByteArray& text, const PgParamValues& p, bool binary,
                           const PgRowSink* rows) {
    const QByteArray key = PgStatementKey(text, p);
    for (bool retried = false;; retried = true) {
        const Prepared statement = prepared(key, text, p, binary);
        const bool inBlock = m_transport.transactionStatus() != PQTRANS_IDLE;
        PgResult result = m_transport.collect(
            [&] {
                return PQsendQueryPrepared(m_transport.conn(), statement.name.constData(),
                                           p.count(), p.values(), p.lengths(), p.formats(),
                                           statement.resultFormat);
            },
            rows);
        // Gone from the server, or its kept plan no longer gives the columns
        // it was prepared with: prepared again once. Inside a transaction
        // block the failure has spoilt the block, so it is only forgotten,
        // for after the rollback.
        const QByteArray state = PgSqlState(result.get());
        const bool stale = sqlstate::StaleStatement(state);
        if (stale) forget(key, sqlstate::StatementStillOnServer(state));
        // A second stale answer is thrown by checked() instead of tried again, since 0A000 can
        // also mean a feature the server really lacks, and that would loop for ever.
        if (!stale || retried || inBlock) return m_transport.checked(std::move(result));
    }
}

// Whether every column of the statement has a binary form that the value
// decoding reads: libpq asks for one form for all of them.
void PgStatements::describe(Statement& statement) {
    const PgResult r = m_transport.checked(m_transport.collect(
        [&] { return PQsendDescribePrepared(m_transport.conn(), statement.name.constData()); }));
    // A statement without result columns stays readable. If the round trip throws, described is
    // still false and the next binary run asks again.
    bool readable = true;
    for (int c = 0; c < PQnfields(r.get()); ++c)
        readable = readable && PgHasBinaryForm(PQftype(r.get(), c));
    statement.binaryResults = readable;
    statement.described = true;
}

PgStatements::Statement& PgStatements::prepare(const QByteArray& key, const QByteArray& text,
                                               const PgParamValues& p) {
    while (m_statements.size() >= kPgStatementCacheSize) {
        // Copied, because pop_back() destroys the node while its key and name are still needed.
        // With 256 kept, one goes here and the new one makes 256 again.
        const Statement oldest = m_order.back();
        m_order.pop_back();
        m_statements.remove(oldest.key);
        deallocate(oldest.name);
    }
    // The counter only goes up, so a new name cannot clash with an old one still waiting to be
    // dropped on the server.
    const QByteArray name = "varorer_" + QByteArray::number(++m_lastStatement);
    m_transport.checked(m_transport.collect([&] {
        return PQsendPrepare(m_transport.conn(), name.constData(), text.constData(), p.count(),
                             p.types());
    }));
    // Reached only when the server accepted the statement; checked() throws otherwise, and neither
    // list nor hash learns of it.
    m_order.push_front(Statement{key, name});
    m_statements.insert(key, m_order.begin());
    return m_order.front();
}

void PgStatements::forget(const QByteArray& key, bool onServer) {
    const auto found = m_statements.find(key);
    if (found == m_statements.end()) return;
    // The name is copied and the list node erased before the hash entry, which holds the only
    // iterator to that node.
    const QByteArray name = found.value()->name;
    m_order.erase(found.value());
    m_statements.erase(found);
    if (!onServer) return;
    if (m_transport.transactionStatus() == PQTRANS_INERROR) {
        m_waitingDeallocations.push_back(name);
    } else {
        deallocate(name);
    }
}

// After the caller's own DEALLOCATE or DISCARD, some of them may be gone
// already.
void PgStatements::forgetAll() {
    if (m_statements.isEmpty() && m_waitingDeallocations.empty()) return;
    // Emptied before the round trip, so that nothing stays kept even when the exchange throws.
    // DEALLOCATE ALL covers the waiting names too.
    clear();
    try {
        m_transport.exchange(QByteArrayLiteral("DEALLOCATE ALL"), PgParamValues(QVariantList()));
    } catch (const ConnectionError&) {
        throw;
    } catch (const Error&) {
    }
}

// To be called once the failed block has ended: each name leaves the vector before its round trip,
// and deallocate() swallows a refusal, so it would not be tried again.
void PgStatements::deallocateWaiting() {
    while (!m_waitingDeallocations.empty()) {
        const QByteArray name = m_waitingDeallocations.back();
        m_waitingDeallocations.pop_back();
        deallocate(name);
    }
}

// Sends nothing to the server, and leaves m_lastStatement running on.
void PgStatements::clear() {
    m_statements.clear();
    m_order.clear();
    m_waitingDeallocations.clear();
}

// Only a statement that is gone already makes it fail, and that is the
// wanted end as well.
void PgStatements::deallocate(const QByteArray& name) {
    try {
        m_transport.exchange("DEALLOCATE \"" + name + '"', PgParamValues(QVariantList()));
    } catch (const ConnectionError&) {
        throw;
    } catch (const Error&) {
    }
}

}  // namespace db
