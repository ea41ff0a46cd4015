#pragma once

#include <libpq-fe.h>

#include <QString>

#include "db/postgres/pgconnection.h"
#include "db/postgres/pgtransport.h"

// Making a libpq connection within the time-out, the lookup of the
// server's name included.
namespace db {

// A connection in non-blocking mode, made within the time-out from start.
// Credentials are passed as parameters, never as a connection string; what
// is not given (password, SSL mode and root certificate when no CA file is
// set, service) comes from libpq's environment and files. Throws LoginRefusedError when the server
// refused the login, else db::Error with libpq's reason.
PGconn* PgOpenConnection(const PgParams& p, PgClock::time_point start);

// What the server said when it refused a login, in Norwegian; empty when
// the failure was not the server's answer (no server, a network fault).
// libpq gives no error code for a refused connection, only the server's
// message after "FATAL:", which servers send in English unless told other.
QString PgRefusalReason(const QString& message, const QString& user, const QString& database);

}  // namespace db
