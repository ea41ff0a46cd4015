/*
 * Opens libpq connections under one deadline and runs the server-wide jobs that need one.
 * PgOpenConnection resolves a host name on a separate thread, hands the addresses to libpq and
 * drives the handshake by polling until it is done or time is up; a failure there goes through
 * PgRefusalReason, which tells a refused login from other faults. PgConnect wraps the raw
 * connection in a PgLink and applies its settings. Listing databases, creating one and checking
 * the server all start from PgConnect.
 */
#include "db/postgres/pgconnect.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/postgres/pglink.h"
#include "db/types.h"

namespace db {

using Ms = std::chrono::milliseconds;

namespace {

// The numeric addresses of a server name. The resolver has no time-out
// that the caller controls, so the lookup runs on a thread of its own; one
// still running at the deadline is left to end by itself.
QStringList resolveHost(const QString& host, int port, PgClock::time_point deadline,
                        int timeoutMs) {
    // The caller may give up and throw while getaddrinfo still runs, so the thread and the caller
    // share this state through a shared_ptr, and the last one to let go frees it. The mutex guards
    // finished, rc and addresses.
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
    // Detached, with its own copies of the name and the port: nothing in the caller's frame may be
    // used once the caller has thrown.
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
        // The slow work is done by now; the lock is held just to hand over the result, and
        // finished is set under it so that the waiting side cannot miss it.
        const std::lock_guard<std::mutex> guard(lookup->mutex);
        lookup->rc = rc;
        lookup->addresses = addresses;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    const PgClock::time_point start = PgClock::now();
    std::unique_lock<std::mutex> lock(lookup->mutex);
    while (!lookup->finished) {
        // Worked out anew each round, and the wait below is cut into slices, so a limit that
        // PgCapped brings forward is noticed before the full time has passed.
        const PgClock::time_point until = PgCapped(deadline, timeoutMs);
        if (PgClock::now() >= until) {
            const auto waited = std::chrono::duration_cast<Ms>(PgClock::now() - start).count();
            throw Error(
                QStringLiteral("navnet %1 ble ikke slått opp på %2 ms").arg(host).arg(waited));
        }
        lookup->done.wait_for(lock, Ms(PgSliceMs(until)));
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
    // With AI_NUMERICHOST getaddrinfo asks no name server: it succeeds for a numeric address and
    // fails at once for a name such as localhost, which then needs the lookup.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    const bool numeric = ::getaddrinfo(host.toStdString().c_str(), nullptr, &hints, &list) == 0;
    if (list) ::freeaddrinfo(list);
    return !numeric;
}

void ignoreNotice(void*, const char*) {}

}  // namespace

QString PgRefusalReason(const QString& message, const QString& user, const QString& database) {
    // Text before the first FATAL: is dropped, so that only the server's words are matched.
    // Without the marker the result is empty and PgOpenConnection throws an ordinary Error.
    const qsizetype fatal = message.indexOf(QLatin1String("FATAL:"));
    if (fatal < 0) return QString();
    const QString said = message.mid(fatal);
    const auto says = [&](const char* words) {
        return said.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    // A missing role gets the same answer as a wrong password: 'role "lager" does not exist' ends
    // here. The word role is asked for because a missing database also "does not exist".
    if (says("password authentication failed") || says("authentication failed") ||
        (says("role \"") && says("does not exist"))) {
        return QStringLiteral("Serveren godtar ikke brukernavnet %1 med dette passordet").arg(user);
    }
    if (says("database \"") && says("does not exist"))
        return QStringLiteral("Databasen %1 finnes ikke på serveren").arg(database);
    if (says("permission denied for database") || says("CONNECT privilege"))
        return QStringLiteral("Brukeren %1 har ikke rett til å koble til databasen %2")
            .arg(user, database);
    if (says("no pg_hba.conf entry"))
        return QStringLiteral("Serveren tar ikke imot brukeren %1 fra denne maskinen").arg(user);
    // Any other FATAL answer still gives a text, since an empty one means that the server did not
    // refuse.
    return QStringLiteral("Serveren avviste innloggingen");
}

PGconn* PgOpenConnection(const PgParams& p, PgClock::time_point start) {
    const int timeoutMs = PgEffectiveTimeout(p.timeoutMs);
    // Counted from start, not from now: with 5000 ms and 1200 spent on the lookup, 3800 are left
    // for the handshake.
    const PgClock::time_point deadline = start + Ms(timeoutMs);
    const QString database = p.database.isEmpty() ? QStringLiteral("postgres") : p.database;
    const QString what =
        QStringLiteral("Kan ikke koble til databasen ") + database + QStringLiteral(": ");
    // Owns the bytes that values points to further down, so it must live until
    // PQconnectStartParams has returned.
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
        // libpq pairs the two lists entry by entry and wants them equally long: the name db with
        // two addresses gives host db,db. The single port below serves them all.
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
    if (!p.serverCaFile.isEmpty()) {
        add("sslmode", "verify-full");
        add("sslrootcert", QFile::encodeName(p.serverCaFile));
    }
    // Whole seconds, rounded up and at least 1: 2500 ms gives 3.
    add("connect_timeout", QByteArray::number(std::max(1, (timeoutMs + 999) / 1000)));
    // On an idle connection a silent peer is given up after about 10 + 3 * 3 = 19 seconds.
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

    // The 0 turns off expand_dbname, so a database name with an equals sign in it is taken as a
    // name and not as a connection string.
    PGconn* conn = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!conn) throw Error(what + QStringLiteral("for lite minne"));
    // Closes the connection and throws, so nothing after a call to it runs. PQerrorMessage points
    // into conn, so the reason has to be a QString of its own before PQfinish.
    const auto fail = [&](const QString& reason) {
        PQfinish(conn);
        if (const QString refused = PgRefusalReason(reason, p.user, database); !refused.isEmpty())
            throw LoginRefusedError(refused, what + reason.trimmed());
        throw Error(what + reason);
    };
    if (PQstatus(conn) == CONNECTION_BAD) fail(PgText(PQerrorMessage(conn)));
    // libpq wants the first wait to be as if PQconnectPoll had just returned
    // PGRES_POLLING_WRITING.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) fail(PgText(PQerrorMessage(conn)));
        const short events = state == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        // The socket is asked for each round, as libpq may open another when it goes on to the
        // next address.
        const int ready = PgWaitSocket(PQsocket(conn), events, deadline, timeoutMs);
        if (ready == 0) {
            const auto waited = std::chrono::duration_cast<Ms>(PgClock::now() - start).count();
            fail(PgStopCutShort(deadline, timeoutMs)
                     ? QStringLiteral("programmet avsluttes; ga opp etter %1 ms").arg(waited)
                     : QStringLiteral("tidsavbrudd etter %1 ms").arg(waited));
        }
        if (ready < 0) fail(PgText(PQerrorMessage(conn)));
        state = PQconnectPoll(conn);
    }
    // libpq's default processor would print the server's notices to stderr.
    PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
    if (PQsetnonblocking(conn, 1) != 0) fail(PgText(PQerrorMessage(conn)));
    return conn;
}

// ---- the server's functions ----

std::unique_ptr<PgConnection> PgConnect(const PgParams& params) {
    // Taken before anything is opened, so that the lookup, the handshake and applySettings count
    // from the same moment.
    const PgClock::time_point start = PgClock::now();
    auto link = std::make_shared<PgLink>(PgOpenConnection(params, start), params.timeoutMs);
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
    // CREATE DATABASE takes no parameters, so the name goes into the text quoted. PostgreSQL lets
    // a copy of template0 differ from it in encoding and locale; a copy of template1 with others
    // than its own is refused.
    connection->execute(
        QStringLiteral("CREATE DATABASE ") + Dialect::quote(name) +
        QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C'"));
}

void PgCheckServer(const PgParams& params) {
    // The connection is closed again at once; an exception on the way is the answer.
    PgConnect(params);
}

}  // namespace db
