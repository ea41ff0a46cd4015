// The client layer's tables measured against the backends' own C APIs on
// the same data: a full scan reading 2 and all fields, the memory of the
// process, the current-year filter, the nearest key search (the first after
// opening and warm) against the same seek in the index, and single-record
// posts.
// The PostgreSQL server runs as a user runs it (fsync on); the posts are
// measured without fsync as well.
// Each figure is the median of three passes, with its reference from the
// same run, their ratio and the goal; a goal that is missed is printed, not
// failed, and the whole run ends with the figures as one table.
// Row counts: VARORER_BENCH_ROWS (default 1,000,000); the memory on a second,
// larger table as well: VARORER_BENCH_HUGE_ROWS (e.g. 10000000; off by
// default, its load takes minutes); backends: VARORER_BENCH_BACKENDS
// (default "sqlite,postgresql"); figures: VARORER_BENCH_FIGURES (default
// "scan,memory,filter,nearest,post").

#include <malloc.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>

#include "bench/benchclock.h"
#include "bench/benchdata.h"
#include "bench/benchengine.h"
#include "bench/benchfolders.h"
#include "bench/rawdb.h"
#include "data/schema.h"
#include "db/engine.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/table.h"
#include "platform/environ.h"
#include "tests/support/pgserver.h"

namespace {

using bench::Cell;
using bench::Clock;
using bench::median;
using bench::print;
using bench::progress;
using bench::q;
using bench::secondsSince;
using bench::shown;
using bench::suiteTable;

// One line of the closing table.
struct Figure {
    QString path;
    QString backend;
    QString ours;
    QString reference;
    double ratio = 0;  // 0: a figure without a reference
    QString goal;
    bool met = false;
};
std::vector<Figure> g_figures;

void record(Figure f) {
    print(QStringLiteral("%1 %2: %3 against %4, ratio %5 (goal %6)%7")
              .arg(f.backend, f.path, f.ours,
                   f.reference.isEmpty() ? QStringLiteral("-") : f.reference,
                   f.ratio > 0 ? shown(f.ratio) : QStringLiteral("-"), f.goal,
                   f.met ? QString() : QStringLiteral(" MISSED")));
    g_figures.push_back(std::move(f));
}

void printTable() {
    print(QString());
    print(QStringLiteral("| Path | Backend | Ours | Reference | Ratio | Goal | Met |"));
    print(QStringLiteral("|---|---|---|---|---|---|---|"));
    for (const Figure& f : g_figures) {
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |")
                  .arg(f.path, f.backend, f.ours,
                       f.reference.isEmpty() ? QStringLiteral("-") : f.reference,
                       f.ratio > 0 ? shown(f.ratio) : QStringLiteral("-"), f.goal,
                       f.met ? QStringLiteral("yes") : QStringLiteral("**no**")));
    }
}

QString seconds(double s) {
    return shown(s) + QStringLiteral(" s");
}

// The peak resident size of the process since the last resetPeak(), MB.
double peakMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void resetPeak() {
    ::malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

qint64 rowsFromEnvironment(const char* name, qint64 fallback) {
    bool ok = false;
    const qint64 rows = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && rows > 0 ? rows : fallback;
}

// One backend: an engine and session as the program sets them up, three
// databases ("large" with the full row count, "small" with the posting
// target, "huge" for the memory on more rows) and the raw API on each.
class World {
  public:
    static constexpr const char* kLarge = "BenchLarge";
    static constexpr const char* kSmall = "BenchSmall";
    static constexpr const char* kHuge = "BenchHuge";

    World(const QString& backend, const QString& root) : m_backend(backend), m_root(root) {
        m_engine = std::make_unique<db::Engine>();
        bench::ConnectEngine(*m_engine, backend);
        m_session = std::make_unique<db::Session>(*m_engine);
        m_session->setActive(true);
        for (const char* alias : {kLarge, kSmall, kHuge})
            m_session->addAlias(QString::fromLatin1(alias), folder(alias));
    }

    ~World() {
        m_session.reset();
        if (m_backend != QLatin1String("sqlite")) {
            for (const char* alias : {kLarge, kSmall, kHuge}) {
                try {
                    testsupport::PgServer::shared().dropDatabase(QString::fromLatin1(alias));
                } catch (...) {
                }
            }
        }
    }

    const QString& name() const { return m_backend; }
    db::Session& session() { return *m_session; }

    std::unique_ptr<bench::RawDb> raw(const char* alias) const {
        if (m_backend == QLatin1String("sqlite"))
            return bench::openSqlite(db::SingleUserDatabaseFile(folder(alias)));
        testsupport::PgServer& server = testsupport::PgServer::shared();
        return bench::openPostgres(server.host(), server.port(), QString::fromLatin1(alias),
                                   server.user(), server.password());
    }

    // Creates the table from its declaration and fills it through the raw API.
    void load(const char* alias, const db::TableDef& def, qint64 rows, quint64 seed) {
        db::CreateTable(*m_session->connection(QString::fromLatin1(alias)), def);
        if (rows == 0) return;
        const Clock::time_point start = Clock::now();
        auto db = raw(alias);
        bench::RowMaker maker(def, rows, seed);
        db->bulkLoad(def, maker);
        db->analyze(QString::fromUtf8(def.tableName));
        progress(QStringLiteral("%1: %2 rows into %3 (%4) in %5 s")
                     .arg(m_backend)
                     .arg(rows)
                     .arg(QString::fromUtf8(def.tableName), QString::fromLatin1(alias),
                          shown(secondsSince(start))));
    }

    std::unique_ptr<db::Table> table(const char* alias, const db::TableDef& def) {
        auto t = std::make_unique<db::Table>(*m_session, def);
        t->setDatabaseName(QString::fromLatin1(alias));
        return t;
    }

  private:
    QString folder(const char* alias) const {
        return m_root + QStringLiteral("/db/") + QString::fromLatin1(alias);
    }

    QString m_backend;
    QString m_root;
    std::unique_ptr<db::Engine> m_engine;
    std::unique_ptr<db::Session> m_session;
};

struct Sizes {
    qint64 rows;      // the large tables
    qint64 hugeRows;  // the memory on a larger TIMER; 0: not measured
    int posts;
    int searches;
};

// 1. Every record of TIMER from first to last, in its index order (DATO),
// reading two fields or every one; the peak memory of the process meanwhile.
struct ScanRun {
    bench::ScanTotals totals;
    double seconds = 0;
    double peakMb = 0;
};

// Every field's value of the current record, as a window shows it; the
// fields not empty.
std::size_t readRecord(db::Table& t) {
    std::size_t filled = 0;
    for (int i = 0; i < t.fieldCount(); ++i) filled += t.field(i).value().isNull() ? 0 : 1;
    return filled;
}

ScanRun tableScan(World& w, const char* alias, const db::TableDef& def, bool allFields) {
    resetPeak();
    ScanRun run;
    const Clock::time_point start = Clock::now();
    auto t = w.table(alias, def);
    t->open();
    db::Field& dato = t->fieldByName(QStringLiteral("DATO"));
    db::Field& timer = t->fieldByName(QStringLiteral("TIMER"));
    const QDate epoch(1899, 12, 30);
    std::size_t touched = 0;
    for (t->first(); !t->eof(); t->next()) {
        ++run.totals.rows;
        run.totals.hours += timer.value().toDouble();
        run.totals.days += epoch.daysTo(dato.value().toDateTime().date());
        if (allFields) touched += readRecord(*t);
    }
    run.seconds = secondsSince(start);
    run.peakMb = peakMb();
    if (touched == 1) run.totals.rows = -run.totals.rows;
    return run;
}

void scanFigure(World& w, const Sizes& sizes) {
    const db::TableDef& def = suiteTable("TIMER");
    auto raw = w.raw(World::kLarge);
    // The columns the table reads, in the same order.
    QStringList columns{QStringLiteral("\"_rid\""), QStringLiteral("\"_rev\"")};
    int hoursColumn = -1;
    int dateColumn = -1;
    for (const db::FieldDef& f : def.fields) {
        if (f.calculated) continue;
        if (qstricmp(f.name, "TIMER") == 0) hoursColumn = static_cast<int>(columns.size());
        if (qstricmp(f.name, "DATO") == 0) dateColumn = static_cast<int>(columns.size());
        columns << q(f.name);
    }
    const QString order = QStringLiteral(" ORDER BY \"DATO\", \"_rid\"");
    const QString all = QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") +
                        q(def.tableName) + order;
    const QString two =
        QStringLiteral("SELECT \"DATO\", \"TIMER\" FROM ") + q(def.tableName) + order;
    raw->scan(all, hoursColumn, dateColumn);  // the same pages in the caches for both
    const qsizetype storedFields = columns.size() - 2;

    for (const bool allFields : {false, true}) {
        std::vector<double> ours;
        std::vector<double> reference;
        for (int pass = 0; pass < 3; ++pass) {
            const ScanRun run = tableScan(w, World::kLarge, def, allFields);
            ours.push_back(run.seconds);
            const Clock::time_point start = Clock::now();
            const bench::ScanTotals ref =
                allFields ? raw->scan(all, hoursColumn, dateColumn) : raw->scan(two, 1, 0);
            reference.push_back(secondsSince(start));
            if (run.totals.rows != sizes.rows || ref.rows != run.totals.rows ||
                ref.hours != run.totals.hours || ref.days != run.totals.days) {
                throw std::runtime_error(
                    QStringLiteral("%1 scan: the table read %2 rows (%3 hours, %4 days), the raw "
                                   "API %5 (%6, %7)")
                        .arg(w.name())
                        .arg(run.totals.rows)
                        .arg(run.totals.hours)
                        .arg(run.totals.days)
                        .arg(ref.rows)
                        .arg(ref.hours)
                        .arg(ref.days)
                        .toStdString());
            }
        }
        const double a = median(ours);
        const double b = median(reference);
        const double goal = allFields ? 2.0 : 1.5;
        record(
            {QStringLiteral("scan of %1 TIMER rows First..Next reading %2 fields")
                 .arg(sizes.rows)
                 .arg(allFields ? QStringLiteral("all %1").arg(storedFields) : QStringLiteral("2")),
             w.name(), seconds(a), raw->apiName() + u' ' + seconds(b), a / b,
             QStringLiteral("<= %1x").arg(goal), a / b <= goal});
    }
}

// The peak memory of the process with TIMER open and scanned, reading two
// fields and all: only the keyset's 4 bytes a row grow with the rows.
void memoryFigure(World& w, const char* alias, qint64 rows, double goalMb) {
    const db::TableDef& def = suiteTable("TIMER");
    double peak = 0;
    double scanned = 0;
    for (const bool allFields : {false, true}) {
        const ScanRun run = tableScan(w, alias, def, allFields);
        if (run.totals.rows != rows)
            throw std::runtime_error(QStringLiteral("%1 memory: the scan read %2 of %3 rows")
                                         .arg(w.name())
                                         .arg(run.totals.rows)
                                         .arg(rows)
                                         .toStdString());
        peak = std::max(peak, run.peakMb);
        if (!allFields) scanned = run.seconds;
    }
    record({QStringLiteral("peak memory of the process, TIMER open and scanned, %1 rows").arg(rows),
            w.name(), shown(peak) + QStringLiteral(" MB"),
            QStringLiteral("scan %1").arg(seconds(scanned)), 0,
            QStringLiteral("< %1 MB").arg(goalMb), peak < goalMb});
}

// 2. The current-year filter over POSTER: until the record count is known.
void filterFigure(World& w, const Sizes& sizes) {
    const db::TableDef& def = suiteTable("POSTER");
    auto raw = w.raw(World::kLarge);
    const QString filter = QStringLiteral("DATO<='31.12.2026' AND DATO>='01.01.2026'");
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + q(def.tableName) +
                        QStringLiteral(" WHERE \"DATO\" <= ? AND \"DATO\" >= ?");
    const std::vector<Cell> params{Cell::ofDate(QDate(2026, 12, 31)),
                                   Cell::ofDate(QDate(2026, 1, 1))};
    const qint64 expected = raw->count(sql, params);

    auto t = w.table(World::kLarge, def);
    t->open();
    std::vector<double> ours;
    std::vector<double> reference;
    for (int round = 0; round < 3; ++round) {
        const Clock::time_point start = Clock::now();
        t->setFilterText(filter);
        t->setFiltered(true);
        const int found = t->recordCount();
        ours.push_back(secondsSince(start));
        if (found != expected) {
            throw std::runtime_error(
                QStringLiteral("%1 filter: the table found %2 records, COUNT(*) %3")
                    .arg(w.name())
                    .arg(found)
                    .arg(expected)
                    .toStdString());
        }
        t->setFiltered(false);
        t->setFilterText(QString());

        const Clock::time_point rawStart = Clock::now();
        raw->count(sql, params);
        reference.push_back(secondsSince(rawStart));
    }
    const double a = median(ours);
    const double b = median(reference);
    record({QStringLiteral("current-year filter over %1 POSTER rows (%2 match) against COUNT(*)")
                .arg(sizes.rows)
                .arg(expected),
            w.name(), seconds(a), raw->apiName() + u' ' + seconds(b), a / b,
            QStringLiteral("<= 1.5x"), a / b <= 1.5});
}

// 3. findNearest on INITIALER and every field of the record found read:
// the first search after opening (nothing of the table read yet but the
// order) and the warm ones after it, against the statement the table runs
// for each (the seek in the index, every column of the record it gives),
// prepared once, on a connection that has walked the same index. The record found is checked
// against the raw API: as many records come before it as have a lower or no key.
struct NearestRun {
    double firstMs = 0;
    double warmMs = 0;
};

NearestRun nearestRun(World& w, const QString& firstKey, const std::vector<QString>& keys) {
    auto raw = w.raw(World::kLarge);
    auto t = w.table(World::kLarge, suiteTable("Ansatt"));
    t->open();
    const auto check = [&](const QString& key) {
        const qint64 before =
            raw->count(QStringLiteral("SELECT COUNT(*) FROM \"Ansatt\" WHERE \"INITIALER\" < ? OR "
                                      "\"INITIALER\" IS NULL"),
                       {Cell::ofText(key.toStdString())});
        const qint64 wanted = std::min<qint64>(before, t->recordCount() - 1);
        if (t->recNo() != wanted) {
            throw std::runtime_error(QStringLiteral("%1 findNearest(%2) stopped at %3, not %4")
                                         .arg(w.name(), key)
                                         .arg(t->recNo())
                                         .arg(wanted)
                                         .toStdString());
        }
    };
    NearestRun run;
    std::size_t filled = 0;
    Clock::time_point start = Clock::now();
    t->findNearest({firstKey});
    filled += readRecord(*t);
    run.firstMs = secondsSince(start) * 1000.0;
    check(firstKey);
    double warm = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        start = Clock::now();
        t->findNearest({keys[i]});
        filled += readRecord(*t);
        warm += secondsSince(start);
        if (i % 10 == 0) check(keys[i]);
    }
    run.warmMs = warm * 1000.0 / static_cast<double>(keys.size());
    if (filled == 0) throw std::runtime_error("findNearest: every record found was empty");
    return run;
}

// The seek the table runs: the key fields first, then the rest, as it reads
// a record.
QString seekStatement() {
    const db::TableDef& def = suiteTable("Ansatt");
    QStringList columns{QStringLiteral("\"_rid\""), QStringLiteral("\"_rev\""),
                        QStringLiteral("\"INITIALER\"")};
    for (const db::FieldDef& f : def.fields) {
        if (!f.calculated && qstricmp(f.name, "INITIALER") != 0) columns << q(f.name);
    }
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(
               " FROM \"Ansatt\" WHERE (\"INITIALER\") >= (?) ORDER BY \"INITIALER\" "
               "NULLS FIRST, \"_rid\" LIMIT 1");
}

NearestRun nearestReference(World& w, const std::string& firstKey,
                            const std::vector<std::string>& keys) {
    auto raw = w.raw(World::kLarge);
    // The index walked as the table's open walks it for the keyset.
    raw->scan(QStringLiteral("SELECT \"_rid\", \"_rid\" FROM \"Ansatt\" ORDER BY \"INITIALER\" "
                             "NULLS FIRST, \"_rid\""),
              0, 1);
    std::vector<std::string> all{firstKey};
    all.insert(all.end(), keys.begin(), keys.end());
    const std::vector<double> times = raw->seekEach(seekStatement(), all);
    NearestRun run;
    run.firstMs = times.front() * 1000.0;
    double warm = 0;
    for (std::size_t i = 1; i <= keys.size(); ++i) warm += times[i];
    run.warmMs = warm * 1000.0 / static_cast<double>(keys.size());
    return run;
}

void nearestFigure(World& w, const Sizes& sizes) {
    std::mt19937_64 rng(7);
    std::vector<QString> keys;
    std::vector<std::string> rawKeys;
    for (int i = 0; i < sizes.searches; ++i) {
        rawKeys.push_back(bench::RowMaker::randomInitials(rng));
        keys.push_back(QString::fromStdString(rawKeys.back()));
    }
    std::vector<double> firstOurs, firstRaw, warmOurs, warmRaw;
    for (int pass = 0; pass < 3; ++pass) {
        const std::string first = bench::RowMaker::randomInitials(rng);
        const NearestRun ours = nearestRun(w, QString::fromStdString(first), keys);
        const NearestRun reference = nearestReference(w, first, rawKeys);
        firstOurs.push_back(ours.firstMs);
        firstRaw.push_back(reference.firstMs);
        warmOurs.push_back(ours.warmMs);
        warmRaw.push_back(reference.warmMs);
    }
    const QString api = w.raw(World::kLarge)->apiName() + u' ';
    const auto ms = [](double v) -> QString { return shown(v) + QStringLiteral(" ms"); };
    const double fo = median(firstOurs), fr = median(firstRaw);
    const double wo = median(warmOurs), wr = median(warmRaw);
    record({QStringLiteral("first nearest key search after open, %1 Ansatt rows, against the "
                           "seek prepared and run")
                .arg(sizes.rows),
            w.name(), ms(fo), api + ms(fr), fo / fr, QStringLiteral("<= 1.5x"), fo / fr <= 1.5});
    record({QStringLiteral("warm nearest key search (%1 keys), %2 Ansatt rows, against the same "
                           "seeks")
                .arg(sizes.searches)
                .arg(sizes.rows),
            w.name(), ms(wo), api + ms(wr), wo / wr, QStringLiteral("<= 1.5x"), wo / wr <= 1.5});
}

// 4. Single-record posts into TIMER, each its own transaction. On the
// server as a user runs it, and beside it without fsync.
struct PostRuns {
    std::vector<double> ours;
    std::vector<double> reference;
};

PostRuns postRuns(World& w, const db::TableDef& def, const std::vector<std::vector<Cell>>& rows,
                  bench::RawDb& raw) {
    const QString empty = QStringLiteral("DELETE FROM ") + q(def.tableName);
    PostRuns runs;
    for (int pass = 0; pass < 3; ++pass) {
        raw.execute(empty);
        raw.execute(QStringLiteral("VACUUM"));
        Clock::time_point start = Clock::now();
        raw.insertEach(QStringLiteral("INSERT INTO ") + q(def.tableName) +
                           QStringLiteral(" (\"_rev\",\"DATO\",\"INITIALER\",\"TIMER\",\"TEKST\","
                                          "\"PROSJEKTNR\") VALUES (1,?,?,?,?,?)"),
                       rows);
        runs.reference.push_back(secondsSince(start));
        raw.execute(empty);
        raw.execute(QStringLiteral("VACUUM"));

        auto t = w.table(World::kSmall, def);
        t->open();
        db::Field& dato = t->fieldByName(QStringLiteral("DATO"));
        db::Field& initials = t->fieldByName(QStringLiteral("INITIALER"));
        db::Field& timer = t->fieldByName(QStringLiteral("TIMER"));
        db::Field& tekst = t->fieldByName(QStringLiteral("TEKST"));
        db::Field& prosjekt = t->fieldByName(QStringLiteral("PROSJEKTNR"));
        start = Clock::now();
        for (const std::vector<Cell>& row : rows) {
            t->append();
            dato.setValue(QDateTime(row[0].date, QTime(0, 0)));
            initials.setValue(QString::fromStdString(row[1].text));
            timer.setValue(row[2].real);
            tekst.setValue(QString::fromStdString(row[3].text));
            prosjekt.setValue(row[4].real);
            t->post();
        }
        runs.ours.push_back(secondsSince(start));
        if (t->recordCount() != static_cast<int>(rows.size())) {
            throw std::runtime_error(QStringLiteral("%1 posts: the table holds %2 records")
                                         .arg(w.name())
                                         .arg(t->recordCount())
                                         .toStdString());
        }
    }
    return runs;
}

void postFigure(World& w, const Sizes& sizes) {
    const db::TableDef& def = suiteTable("TIMER");
    std::mt19937_64 rng(11);
    std::vector<std::vector<Cell>> rows;
    for (int i = 0; i < sizes.posts; ++i) {
        rows.push_back({Cell::ofDate(bench::kFirstDay.addDays(static_cast<qint64>(rng() % 3650))),
                        Cell::ofText(bench::RowMaker::randomInitials(rng)),
                        Cell::ofReal(0.5 * static_cast<double>(1 + rng() % 20)),
                        Cell::ofText("montering av tavle"),
                        Cell::ofReal(static_cast<double>(1000 + rng() % 4000))});
    }
    auto raw = w.raw(World::kSmall);
    const bool server = w.name() != QLatin1String("sqlite");
    for (const bool durable : {true, false}) {
        if (!durable && !server) break;
        if (server)
            bench::SetServerDurable(*w.session().connection(QString::fromLatin1(World::kSmall)),
                                    durable);
        const PostRuns runs = postRuns(w, def, rows, *raw);
        const double a = median(runs.ours);
        const double b = median(runs.reference);
        record(
            {QStringLiteral("%1 single posts into TIMER against prepared inserts").arg(sizes.posts),
             server ? w.name() + QStringLiteral(", ") + bench::DurabilityName(durable) : w.name(),
             seconds(a), raw->apiName() + u' ' + seconds(b), a / b, QStringLiteral("<= 1.5x"),
             a / b <= 1.5});
    }
    if (server)
        bench::SetServerDurable(*w.session().connection(QString::fromLatin1(World::kSmall)), true);
}

void runBackend(const QString& backend, const QString& root, const Sizes& sizes,
                const QStringList& figures) {
    progress(backend + QStringLiteral(": setting up"));
    World w(backend, root + u'/' + backend);
    const auto wanted = [&](const char* figure) { return figures.contains(QLatin1String(figure)); };
    const bool huge = wanted("memory") && sizes.hugeRows > 0;
    if (wanted("scan") || wanted("memory"))
        w.load(World::kLarge, suiteTable("TIMER"), sizes.rows, 1);
    if (wanted("filter")) w.load(World::kLarge, suiteTable("POSTER"), sizes.rows, 2);
    if (wanted("nearest")) w.load(World::kLarge, suiteTable("Ansatt"), sizes.rows, 3);
    if (wanted("post")) w.load(World::kSmall, suiteTable("TIMER"), 0, 5);
    if (huge) w.load(World::kHuge, suiteTable("TIMER"), sizes.hugeRows, 6);
    // The figures on the server as a user runs it; the loads went faster
    // without fsync.
    if (backend != QLatin1String("sqlite")) {
        std::vector<const char*> loaded;
        if (wanted("scan") || wanted("memory") || wanted("filter") || wanted("nearest"))
            loaded.push_back(World::kLarge);
        if (wanted("post")) loaded.push_back(World::kSmall);
        if (huge) loaded.push_back(World::kHuge);
        for (const char* alias : loaded)
            bench::SetServerDurable(*w.session().connection(QString::fromLatin1(alias)), true);
    }
    if (wanted("scan")) scanFigure(w, sizes);
    if (wanted("memory")) memoryFigure(w, World::kLarge, sizes.rows, 64);
    if (huge) memoryFigure(w, World::kHuge, sizes.hugeRows, 128);
    if (wanted("filter")) filterFigure(w, sizes);
    if (wanted("nearest")) nearestFigure(w, sizes);
    if (wanted("post")) postFigure(w, sizes);
}

}  // namespace

int main(int argc, char** argv) {
    // As the program itself does at its start.
    platform::SettleLocalTimeZone();
    // Nothing of the user's: the client configuration with the local aliases
    // and every database live in a temporary folder.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/varorer-bench-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "bench_table: no temporary folder\n");
        return 1;
    }
    bench::UsePrivateFolders(root.path());
    QCoreApplication app(argc, argv);

    const qint64 rows = rowsFromEnvironment("VARORER_BENCH_ROWS", 1000000);
    const Sizes sizes{rows, rowsFromEnvironment("VARORER_BENCH_HUGE_ROWS", 0),
                      static_cast<int>(std::min<qint64>(rows, 10000)), 300};
    QStringList backends =
        qEnvironmentVariable("VARORER_BENCH_BACKENDS", QStringLiteral("sqlite,postgresql"))
            .split(u',', Qt::SkipEmptyParts);
    // For a quick look at one of them: VARORER_BENCH_FIGURES=scan,memory,filter,nearest,post.
    const QStringList figures =
        qEnvironmentVariable("VARORER_BENCH_FIGURES",
                             QStringLiteral("scan,memory,filter,nearest,post"))
            .split(u',', Qt::SkipEmptyParts);
    try {
        for (const QString& backend : backends) {
            if (backend != QLatin1String("sqlite") && backend != QLatin1String("postgresql")) {
                throw std::runtime_error("unknown backend " + backend.toStdString());
            }
            runBackend(backend, root.path(), sizes, figures);
        }
    } catch (const std::exception& e) {
        printTable();
        std::fprintf(stderr, "bench_table: %s\n", e.what());
        return 1;
    }
    printTable();
    return 0;
}
