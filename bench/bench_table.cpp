// The client layer's tables measured against the backends' own C APIs on
// the same data: a full scan and its memory, the current-year filter, the
// nearest key search on a large and a small table, and single-record posts.
// Each figure is printed with its reference, their ratio and the goal; a
// goal that is missed is printed, not failed. Row counts: VARORER_BENCH_ROWS
// (default 1,000,000); backends: VARORER_BENCH_BACKENDS (default
// "sqlite,postgresql"); figures: VARORER_BENCH_FIGURES (default
// "scan,filter,nearest,post").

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

#include "bench/benchdata.h"
#include "bench/rawdb.h"
#include "data/schema.h"
#include "platform/environ.h"
#include "db/engine.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/table.h"
#include "tests/support/pgserver.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Cell;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Whole numbers from 100, two decimals from 1, three significant digits below.
QString shown(double v) {
    if (v >= 100) return QString::number(v, 'f', 0);
    if (v >= 1) return QString::number(v, 'f', 2);
    return QString::number(v, 'g', 3);
}

void print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void progress(const QString& line) {
    std::fprintf(stderr, "  %s\n", line.toUtf8().constData());
}

double residentMb() {
    long size = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

qint64 rowsFromEnvironment() {
    bool ok = false;
    const qint64 rows = qEnvironmentVariable("VARORER_BENCH_ROWS").toLongLong(&ok);
    return ok && rows > 0 ? rows : 1000000;
}

const db::TableDef& suiteTable(const char* name) {
    const db::TableDef* def = data::FindTable(QString::fromLatin1(name));
    if (!def) throw std::runtime_error(std::string("the suite has no table ") + name);
    return *def;
}

QString q(const char* identifier) {
    return db::Dialect::quote(QString::fromUtf8(identifier));
}

// One backend: an engine and session as the program sets them up, two
// databases ("large" with the full row count, "small" with the small
// table and the posting target) and the raw API on each.
class World {
  public:
    static constexpr const char* kLarge = "BenchLarge";
    static constexpr const char* kSmall = "BenchSmall";

    World(const QString& backend, const QString& root) : m_backend(backend), m_root(root) {
        m_engine = std::make_unique<db::Engine>();
        if (backend == QLatin1String("sqlite")) {
            m_engine->setProtocol(QString::fromLatin1(db::kSingleUser));
        } else {
            testsupport::PgServer& server = testsupport::PgServer::shared();
            m_engine->setProtocol(QString::fromLatin1(db::kTcpIp));
            m_engine->setServerName(QStringLiteral("bench@") + server.host() + u':' +
                                    QString::number(server.port()));
            m_engine->setUserName(server.user());
            m_engine->setPassword(server.password());
        }
        m_engine->setActive(true);
        m_session = std::make_unique<db::Session>(*m_engine);
        m_session->setActive(true);
        for (const char* alias : {kLarge, kSmall})
            m_session->addAlias(QString::fromLatin1(alias), folder(alias));
    }

    ~World() {
        m_session.reset();
        if (m_backend != QLatin1String("sqlite")) {
            for (const char* alias : {kLarge, kSmall}) {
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
    qint64 rows;       // the large tables
    qint64 smallRows;  // the small employee table
    int posts;
    int searches;
};

// 1. Every record of TIMER from first to last, in its index order (DATO).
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
    const QString sql = QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") +
                        q(def.tableName) + QStringLiteral(" ORDER BY \"DATO\", \"_rid\"");
    raw->scan(sql, hoursColumn, dateColumn);  // the same pages in the caches for both

    // Memory freed earlier (the other backend, the loads) goes back first, so
    // that it cannot hide what the table takes.
    ::malloc_trim(0);
    const double before = residentMb();
    Clock::time_point start = Clock::now();
    auto t = w.table(World::kLarge, def);
    t->open();
    db::Field& dato = t->fieldByName(QStringLiteral("DATO"));
    db::Field& timer = t->fieldByName(QStringLiteral("TIMER"));
    bench::ScanTotals ours;
    const QDate epoch(1899, 12, 30);
    for (t->first(); !t->eof(); t->next()) {
        ++ours.rows;
        ours.hours += timer.value().toDouble();
        ours.days += epoch.daysTo(dato.value().toDateTime().date());
    }
    const double tableSeconds = secondsSince(start);
    const double after = residentMb();

    start = Clock::now();
    const bench::ScanTotals reference = raw->scan(sql, hoursColumn, dateColumn);
    const double rawSeconds = secondsSince(start);
    if (ours.rows != sizes.rows || reference.rows != ours.rows || reference.hours != ours.hours ||
        reference.days != ours.days) {
        throw std::runtime_error(
            QStringLiteral(
                "%1 scan: the table read %2 rows (%3 hours, %4 days), the raw API %5 (%6, %7)")
                .arg(w.name())
                .arg(ours.rows)
                .arg(ours.hours)
                .arg(ours.days)
                .arg(reference.rows)
                .arg(reference.hours)
                .arg(reference.days)
                .toStdString());
    }
    print(QStringLiteral("%1 scan %2 TIMER rows: table %3 s, %4 %5 s, ratio %6 (goal <= 3)")
              .arg(w.name())
              .arg(sizes.rows)
              .arg(shown(tableSeconds), raw->apiName(), shown(rawSeconds),
                   shown(tableSeconds / rawSeconds)));
    print(QStringLiteral("%1 memory of the open TIMER table after the scan: %2 MB (resident %3 MB "
                         "before opening, "
                         "%4 MB after the scan) (goal < 64 MB)")
              .arg(w.name(), shown(after - before), shown(before), shown(after)));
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
    print(
        QStringLiteral(
            "%1 filter DATO in 2026 over %2 POSTER rows (%3 match): table %4 s, %5 COUNT(*) %6 s, "
            "ratio %7 (goal <= 2)")
            .arg(w.name())
            .arg(sizes.rows)
            .arg(expected)
            .arg(shown(a), raw->apiName(), shown(b), shown(a / b)));
}

// 3. findNearest on INITIALER: the average over random keys, large against small.
double nearestMs(World& w, const char* alias, const std::vector<QString>& keys) {
    auto t = w.table(alias, suiteTable("Ansatt"));
    t->open();
    db::Field& initials = t->fieldByName(QStringLiteral("INITIALER"));
    const Clock::time_point start = Clock::now();
    for (const QString& key : keys) {
        t->findNearest({key});
        // The first record at or after the key, unless none is.
        const QByteArray found = initials.value().toString().toUtf8();
        if (found < key.toUtf8() && t->recNo() != t->recordCount() - 1) {
            throw std::runtime_error(QStringLiteral("%1 findNearest(%2) stopped at %3")
                                         .arg(w.name(), key, initials.value().toString())
                                         .toStdString());
        }
    }
    return secondsSince(start) * 1000.0 / static_cast<double>(keys.size());
}

void nearestFigure(World& w, const Sizes& sizes) {
    std::mt19937_64 rng(7);
    std::vector<QString> keys;
    for (int i = 0; i < sizes.searches; ++i)
        keys.push_back(QString::fromStdString(bench::RowMaker::randomInitials(rng)));
    const double large = nearestMs(w, World::kLarge, keys);
    const double small = nearestMs(w, World::kSmall, keys);
    print(QStringLiteral("%1 findNearest on INITIALER, %2 random keys: %3 Ansatt rows %4 ms per "
                         "search, %5 rows %6 ms "
                         "per search, ratio %7 (goal <= 2)")
              .arg(w.name())
              .arg(sizes.searches)
              .arg(sizes.rows)
              .arg(shown(large))
              .arg(sizes.smallRows)
              .arg(shown(small), shown(large / small)));
}

// 4. Single-record posts into TIMER, each its own transaction.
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
    Clock::time_point start = Clock::now();
    raw->insertEach(
        QStringLiteral("INSERT INTO ") + q(def.tableName) +
            QStringLiteral(" (\"_rev\",\"DATO\",\"INITIALER\",\"TIMER\",\"TEKST\",\"PROSJEKTNR\") "
                           "VALUES (1,?,?,?,?,?)"),
        rows);
    const double rawSeconds = secondsSince(start);
    raw->execute(QStringLiteral("DELETE FROM ") + q(def.tableName));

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
    const double tableSeconds = secondsSince(start);
    if (t->recordCount() != sizes.posts) {
        throw std::runtime_error(QStringLiteral("%1 posts: the table holds %2 records")
                                     .arg(w.name())
                                     .arg(t->recordCount())
                                     .toStdString());
    }
    print(
        QStringLiteral(
            "%1 %2 single-record posts into TIMER: table %3 s, %4 prepared inserts %5 s, ratio %6 "
            "(goal <= 2)")
            .arg(w.name())
            .arg(sizes.posts)
            .arg(shown(tableSeconds), raw->apiName(), shown(rawSeconds),
                 shown(tableSeconds / rawSeconds)));
}

void runBackend(const QString& backend, const QString& root, const Sizes& sizes,
                const QStringList& figures) {
    progress(backend + QStringLiteral(": setting up"));
    World w(backend, root + u'/' + backend);
    const auto wanted = [&](const char* figure) { return figures.contains(QLatin1String(figure)); };
    if (wanted("scan")) w.load(World::kLarge, suiteTable("TIMER"), sizes.rows, 1);
    if (wanted("filter")) w.load(World::kLarge, suiteTable("POSTER"), sizes.rows, 2);
    if (wanted("nearest")) {
        w.load(World::kLarge, suiteTable("Ansatt"), sizes.rows, 3);
        w.load(World::kSmall, suiteTable("Ansatt"), sizes.smallRows, 4);
    }
    if (wanted("post")) w.load(World::kSmall, suiteTable("TIMER"), 0, 5);
    if (wanted("scan")) scanFigure(w, sizes);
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
    for (const char* sub : {"/appdata", "/home", "/xdgconfig", "/xdgdata", "/xdgcache"})
        QDir().mkpath(root.path() + QLatin1String(sub));
    qputenv("APPDATA", QFile::encodeName(root.path() + QStringLiteral("/appdata")));
    qputenv("HOME", QFile::encodeName(root.path() + QStringLiteral("/home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path() + QStringLiteral("/xdgconfig")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.path() + QStringLiteral("/xdgdata")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.path() + QStringLiteral("/xdgcache")));
    QCoreApplication app(argc, argv);

    const qint64 rows = rowsFromEnvironment();
    const Sizes sizes{rows, std::min<qint64>(rows, 10000),
                      static_cast<int>(std::min<qint64>(rows, 10000)), 300};
    QStringList backends =
        qEnvironmentVariable("VARORER_BENCH_BACKENDS", QStringLiteral("sqlite,postgresql"))
            .split(u',', Qt::SkipEmptyParts);
    // For a quick look at one of them: VARORER_BENCH_FIGURES=scan,filter,nearest,post.
    const QStringList figures =
        qEnvironmentVariable("VARORER_BENCH_FIGURES", QStringLiteral("scan,filter,nearest,post"))
            .split(u',', Qt::SkipEmptyParts);
    try {
        for (const QString& backend : backends) {
            if (backend != QLatin1String("sqlite") && backend != QLatin1String("postgresql")) {
                throw std::runtime_error("unknown backend " + backend.toStdString());
            }
            runBackend(backend, root.path(), sizes, figures);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_table: %s\n", e.what());
        return 1;
    }
    return 0;
}
