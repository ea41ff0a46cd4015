// A PostgreSQL server at another office: the client layer's tables through
// a proxy on loopback that holds every byte 5 ms each way (a 10 ms round
// trip), against libpq reading the same rows through the same proxy in
// single-row mode. Two figures: a scan of TIMER from first to last in its
// index order, and opening the personnel window's table (Ansatt by
// INITIALER: its keyset and first page). Medians of three passes, ours and
// the reference in the same run. Rows: VARORER_BENCH_REMOTE_ROWS (default
// 100,000) for TIMER; 10,000 employees.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "bench/benchclock.h"
#include "bench/benchdata.h"
#include "bench/benchfolders.h"
#include "bench/rawdb.h"
#include "data/schema.h"
#include "db/engine.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/table.h"
#include "platform/environ.h"
#include "tests/support/delayproxy.h"
#include "tests/support/pgserver.h"

namespace {

using bench::Clock;
using bench::median;
using bench::print;
using bench::progress;
using bench::q;
using bench::secondsSince;
using bench::shown;
using bench::suiteTable;

// Applied in each direction, so a request and its answer wait 5 + 5 = 10 ms. The figure titles
// spell that round trip out as text and don't follow this constant.
constexpr auto kEachWay = std::chrono::milliseconds(5);
// One name in two roles: the session's alias, and the database that raw() connects to and the
// destructor drops.
constexpr const char* kAlias = "BenchRemote";
constexpr int kEmployees = 10000;

// The stored columns a table reads, the hidden ones first.
QString selectAll(const db::TableDef& def, int* number, int* date, const char* numberField,
                  const char* dateField) {
    // The two hidden columns take positions 0 and 1, so the first stored field lands at 2.
    QStringList columns{QStringLiteral("\"_rid\""), QStringLiteral("\"_rev\"")};
    for (const db::FieldDef& f : def.fields) {
        // Skipped before any position is taken, so the reported numbers match the select list.
        if (f.calculated) continue;
        // The list's size before the append is the zero-based position the field is about to get.
        // Names compare without regard to case, and with no match the caller's value stays as it
        // was.
        if (qstricmp(f.name, numberField) == 0) *number = static_cast<int>(columns.size());
        if (qstricmp(f.name, dateField) == 0) *date = static_cast<int>(columns.size());
        columns << q(f.name);
    }
    return QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") +
           q(def.tableName);
}

// Members are destroyed in reverse order, so the proxy and the engine outlive the session that
// works through them.
struct Remote {
    testsupport::PgServer& server = testsupport::PgServer::shared();
    testsupport::DelayProxy proxy{server.host(), server.port(), kEachWay};
    std::unique_ptr<db::Engine> engine;
    std::unique_ptr<db::Session> session;

    explicit Remote(const QString& folder) {
        engine = std::make_unique<db::Engine>();
        engine->setProtocol(QString::fromLatin1(db::kTcpIp));
        // The engine gets the proxy's address, not the server's, so everything the session sends
        // takes the delay.
        engine->setServerName(QStringLiteral("bench@") + proxy.host() + u':' +
                              QString::number(proxy.port()));
        engine->setUserName(server.user());
        engine->setPassword(server.password());
        engine->setActive(true);
        session = std::make_unique<db::Session>(*engine);
        session->setActive(true);
        session->addAlias(QString::fromLatin1(kAlias), folder);
    }
    // The session goes first, because PostgreSQL refuses a plain drop of a database that still has
    // connections. The catch keeps a failed drop from ending the program: an exception leaving a
    // destructor terminates it.
    ~Remote() {
        session.reset();
        try {
            server.dropDatabase(QString::fromLatin1(kAlias));
        } catch (...) {
        }
    }
    // Direct for loading, through the proxy for the reference.
    std::unique_ptr<bench::RawDb> raw(bool far) {
        return bench::openPostgres(far ? proxy.host() : server.host(),
                                   far ? proxy.port() : server.port(), QString::fromLatin1(kAlias),
                                   server.user(), server.password());
    }
    // The table is made through the session, so its definition is the layer's own, while the rows
    // go straight to the server and don't pay the delay. Analyzing comes after the load, so the
    // planner's statistics describe the full table.
    void load(const db::TableDef& def, qint64 rows, quint64 seed) {
        db::CreateTable(*session->connection(QString::fromLatin1(kAlias)), def);
        auto db = raw(false);
        bench::RowMaker maker(def, rows, seed);
        db->bulkLoad(def, maker);
        db->analyze(QString::fromUtf8(def.tableName));
    }
    // Returns the table unopened, so a caller can put the opening inside its timing.
    std::unique_ptr<db::Table> table(const db::TableDef& def) {
        auto t = std::make_unique<db::Table>(*session, def);
        t->setDatabaseName(QString::fromLatin1(kAlias));
        return t;
    }
};

// Both times are median seconds.
struct Figure {
    QString path;
    double ours;
    double reference;
};

// Also called after a failure, with only the figures finished by then. The goal is judged on the
// unrounded ratio: 1.2 s against 1.0 s gives 1.2 and "yes".
void report(const std::vector<Figure>& figures) {
    print(QString());
    print(QStringLiteral("| Path | Ours | Reference | Ratio | Goal | Met |"));
    print(QStringLiteral("|---|---|---|---|---|---|"));
    for (const Figure& f : figures) {
        const double ratio = f.ours / f.reference;
        print(QStringLiteral("| %1 | %2 s | libpq %3 s | %4 | <= 1.5x | %5 |")
                  .arg(f.path, shown(f.ours), shown(f.reference), shown(ratio),
                       ratio <= 1.5 ? QStringLiteral("yes") : QStringLiteral("no")));
    }
}

Figure scanFigure(Remote& r, qint64 rows) {
    const db::TableDef& def = suiteTable("TIMER");
    int hours = -1;
    int date = -1;
    // The row id breaks ties between equal dates, which gives the rows one definite order.
    const QString sql = selectAll(def, &hours, &date, "TIMER", "DATO") +
                        QStringLiteral(" ORDER BY \"DATO\", \"_rid\"");
    // Connected before any clock starts, so the reference times hold no connection set-up.
    auto raw = r.raw(true);
    std::vector<double> ours;
    std::vector<double> reference;
    for (int pass = 0; pass < 3; ++pass) {
        Clock::time_point start = Clock::now();
        const bench::ScanTotals totals = raw->scan(sql, hours, date);
        reference.push_back(secondsSince(start));
        start = Clock::now();
        // Making and opening the table count towards our time.
        auto t = r.table(def);
        t->open();
        // Both fields are looked up once; the same references then give the current row's values
        // as the loop moves on.
        db::Field& dato = t->fieldByName(QStringLiteral("DATO"));
        db::Field& timer = t->fieldByName(QStringLiteral("TIMER"));
        qint64 seen = 0;
        double sum = 0;
        for (t->first(); !t->eof(); t->next()) {
            ++seen;
            sum += timer.value().toDouble();
            // Reads the date on each row as well. A null date takes the row back out of the count,
            // so the check after the pass would fail.
            if (dato.isNull()) --seen;
        }
        ours.push_back(secondsSince(start));
        if (seen != totals.rows || seen != rows)
            throw std::runtime_error("the scan saw a different number of rows");
        progress(QStringLiteral("scan pass %1: ours %2 s, libpq %3 s (hours %4)")
                     .arg(pass)
                     .arg(shown(ours.back()), shown(reference.back()), shown(sum)));
    }
    return {QStringLiteral("scan of %1 TIMER rows, 10 ms round trip").arg(rows), median(ours),
            median(reference)};
}

Figure openFigure(Remote& r) {
    const db::TableDef& def = suiteTable("Ansatt");
    // A throwaway for both positions: the empty names passed below match no field, so it stays 0.
    int none = 0;
    const QString order = QStringLiteral(" ORDER BY \"INITIALER\", \"_rid\"");
    // The reference does the opening in two queries: all row ids in index order, then the stored
    // columns of the first 256 rows.
    const QString keyset = QStringLiteral("SELECT \"_rid\" FROM ") + q(def.tableName) + order;
    const QString page =
        selectAll(def, &none, &none, "", "") + order + QStringLiteral(" LIMIT 256");
    auto raw = r.raw(true);
    // The session's connection is open, as it is once the user has logged in.
    r.table(def)->open();
    std::vector<double> ours;
    std::vector<double> reference;
    for (int pass = 0; pass < 3; ++pass) {
        Clock::time_point start = Clock::now();
        const qint64 ids = raw->scan(keyset, 0, 0).rows;
        raw->scan(page, 0, 0);
        reference.push_back(secondsSince(start));
        start = Clock::now();
        auto t = r.table(def);
        t->open();
        // Read before the clock stops, so the time includes having a usable first row.
        const QString first = t->fieldByName(QStringLiteral("INITIALER")).asString();
        ours.push_back(secondsSince(start));
        // The count is compared outside the timed part.
        if (t->recordCount() != ids || first.isEmpty())
            throw std::runtime_error("the opened table differs from the rows read");
        progress(QStringLiteral("open pass %1: ours %2 s, libpq %3 s")
                     .arg(pass)
                     .arg(shown(ours.back()), shown(reference.back())));
    }
    return {QStringLiteral("opening the personnel window's table, %1 employees, 10 ms round trip")
                .arg(kEmployees),
            median(ours), median(reference)};
}

}  // namespace

int main(int argc, char** argv) {
    platform::SettleLocalTimeZone();
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/varorer-bench-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "bench_remote: no temporary folder\n");
        return 1;
    }
    bench::UsePrivateFolders(root.path());
    QCoreApplication app(argc, argv);
    bool ok = false;
    // An unset variable reads as an empty string, which fails to convert; that, other non-numbers,
    // zero and negatives all give the default.
    qint64 rows = qEnvironmentVariable("VARORER_BENCH_REMOTE_ROWS").toLongLong(&ok);
    if (!ok || rows <= 0) rows = 100000;
    // Declared outside the try, so a scan figure already measured is still printed if the second
    // one fails.
    std::vector<Figure> figures;
    try {
        // Lives inside the try, so its database is dropped before the handler reports.
        Remote r(root.path() + QStringLiteral("/db"));
        r.load(suiteTable("TIMER"), rows, 1);
        r.load(suiteTable("Ansatt"), kEmployees, 3);
        progress(QStringLiteral("loaded %1 TIMER rows and %2 employees").arg(rows).arg(kEmployees));
        figures.push_back(scanFigure(r, rows));
        figures.push_back(openFigure(r));
    } catch (const std::exception& e) {
        report(figures);
        std::fprintf(stderr, "bench_remote: %s\n", e.what());
        return 1;
    }
    report(figures);
    return 0;
}
