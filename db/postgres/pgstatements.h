#pragma once

#include <QByteArray>
#include <QHash>
#include <list>
#include <vector>

#include "db/postgres/pgtransport.h"
#include "db/postgres/pgvalues.h"

// The statements a PostgreSQL connection keeps prepared on the server.
namespace db {

// Prepared statements kept per connection; the oldest unused one goes first.
inline constexpr int kPgStatementCacheSize = 256;

// What a statement is, by its first word, for whether it is worth keeping
// prepared: the statements that plan a query are; transaction control and
// settings are not, and schema changes can change what kept statements
// return.
enum class PgStatementKind { Reusable, Once, SchemaChange, DropsPrepared };
PgStatementKind PgStatementKindOf(const QByteArray& sql);

// A kept statement by its text and the parameter types that are fixed.
QByteArray PgStatementKey(const QByteArray& text, const PgParamValues& p);
// The parameters' values and forms, for telling whether a statement sent
// ahead is the one asked for.
QByteArray PgParameterKey(const PgParamValues& p);

class PgStatements {
  public:
    // The round trips go through the transport, which outlives the cache.
    explicit PgStatements(PgTransport& transport) : m_transport(transport) {}

    // A kept statement to execute by name, and the result form to ask for.
    struct Prepared {
        QByteArray name;
        int resultFormat = 0;
    };
    // The statement for key, prepared now when it is not kept yet. With
    // binary, its rows come in the server's binary form when every column
    // has one the value decoding reads. A statement that fails to prepare
    // is not kept.
    Prepared prepared(const QByteArray& key, const QByteArray& text, const PgParamValues& p,
                      bool binary);
    // Runs a statement worth keeping: prepared once by its key, then
    // executed by name; a result that succeeded. With rows, its rows go
    // there one by one as they come (see PgTransport::collect).
    PgResult run(const QByteArray& text, const PgParamValues& p, bool binary,
                 const PgRowSink* rows = nullptr);
    // After a schema change on this connection: the kept statements are
    // dropped, so that none of them fails later inside a transaction block,
    // where it could not be prepared again.
    void forgetAll();
    // The statements dropped while a failed transaction refused it, dropped
    // on the server now.
    void deallocateWaiting();
    // Gone with the session: nothing is kept any more.
    void clear();

  private:
    struct Statement {
        QByteArray key;
        QByteArray name;
        bool described = false;      // the result columns looked at
        bool binaryResults = false;  // all of them readable in binary form
    };

    void describe(Statement& statement);
    Statement& prepare(const QByteArray& key, const QByteArray& text, const PgParamValues& p);
    void forget(const QByteArray& key, bool onServer);
    void deallocate(const QByteArray& name);

    PgTransport& m_transport;
    std::list<Statement> m_order;  // the most recently used first
    QHash<QByteArray, std::list<Statement>::iterator> m_statements;
    std::vector<QByteArray> m_waitingDeallocations;  // for after a failed transaction
    quint64 m_lastStatement = 0;
};

}  // namespace db
