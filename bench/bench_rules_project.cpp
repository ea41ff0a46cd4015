// The whole-project totals (SummerHeleProsjektet) of a project of 50 parts
// with 200,000 time entries, against the same totals as one SQL aggregate
// query per part through the sqlite3 C API over the same rows, in the same
// run: the median of five runs each and their ratio (goal: within 3x). The
// totals of both must be equal; a difference fails the program. The rows
// are written through the raw API into the database the data module makes
// with db::CreateTable. Rows: VARORER_BENCH_PROJECT_ROWS (default 200000).

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchclock.h"
#include "bench/benchfolders.h"
#include "data/Tableuni.h"
#include "data/datafile.h"
#include "data/projectrules.h"
#include "db/datetime.h"
#include "db/session.h"
#include "db/sqlite/sqliteconnection.h"
#include "env/catalogue.h"
#include "env/environment.h"
#include "env/folders.h"
#include "env/settings.h"

namespace {

using bench::Clock;
using bench::median;
using bench::print;
using bench::progress;
using bench::secondsSince;
using bench::shown;

// Parts are numbered 1 to kParts; the result vectors hold part p at index p - 1.
constexpr int kParts = 50;
// A double, as the number columns are bound and searched as doubles.
constexpr double kProject = 1;
constexpr int kRuns = 5;
// Missing the goal only adds a note to the printed line; the exit code stays the same.
constexpr double kGoal = 3.0;

// Nothing of the user's: settings, folders and the database in the bench's
// own folder.
void useFolder(const QString& root) {
    // Runs before the data module is made, so the module finds the private settings and folders
    // already in place.
    bench::UsePrivateFolders(root, {"/etc"});
    env::Env().EtcFolder = root + QStringLiteral("/etc/");
    env::Env().MainSettingsPath = env::Env().EtcFolder + QStringLiteral("TARVENOR.INI");
    env::Settings().open(env::Env().MainSettingsPath);
    env::Env().LogToFile = false;
}

// Owns one connection to the database file. It can't be copied, since two owners would close the
// same handle twice.
class Sqlite {
  public:
    explicit Sqlite(const QString& file) {
        // Opened without the create flag: a wrong path fails here instead of giving a new, empty
        // database.
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.toStdString());
        // Waits up to 10 s for a lock held by another connection, such as the data module's on the
        // same file, before a statement fails as busy.
        sqlite3_busy_timeout(m_db, 10000);
        // The text columns sort in the layer's own collation.
        db::RegisterTextCollation(m_db);
    }
    ~Sqlite() { sqlite3_close(m_db); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    void execute(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is copied before it is freed; SQLite allocated it, so sqlite3_free must
            // release it.
            const std::string why = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error("sqlite: " + why + " in " + sql);
        }
    }
    // The caller owns the statement and must finalize it before the connection closes:
    // sqlite3_close refuses while statements are left.
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(m_db) + " in " + sql);
        return s;
    }
    // For statements that return no rows. The reset makes the statement ready for the next run but
    // keeps its bound values.
    void done(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE)
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(m_db));
        sqlite3_reset(s);
    }

  private:
    sqlite3* m_db = nullptr;
};

// Rows of one stored table: the hidden revision 1 and the named columns.
class Inserter {
  public:
    Inserter(Sqlite& db, const char* table, std::initializer_list<const char*> columns) : m_db(db) {
        // Builds both lists side by side. Columns A and B give ("_rev","A","B") and (1,?,?), so
        // the revision is a constant and the marks count from 1 for the named columns.
        std::string names = "\"_rev\"";
        std::string marks = "1";
        for (const char* c : columns) {
            names += std::string(",\"") + c + "\"";
            marks += ",?";
        }
        m_statement = db.prepare(std::string("INSERT INTO \"") + table + "\" (" + names +
                                 ") VALUES (" + marks + ")");
    }
    ~Inserter() { sqlite3_finalize(m_statement); }
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;
    // Values come in the order of the constructor's columns and must be as many. With fewer, the
    // remaining marks would keep the previous row's values, because the reset in done() doesn't
    // clear them.
    void row(std::initializer_list<double> values) {
        int n = 1;
        for (double v : values) sqlite3_bind_double(m_statement, n++, v);
        m_db.done(m_statement);
    }

  private:
    // Only a reference: the connection must outlive the inserter.
    Sqlite& m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// Quarter hours and whole amounts: every sum is exact in either order.
void fill(Sqlite& db, qint64 timeRows) {
    // A fixed seed, and a generator whose sequence the C++ standard defines, so the draws repeat
    // from run to run. Adding, removing or moving a draw changes all the data after it.
    std::mt19937_64 rng(11);
    // Gives 0 to n - 1.
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const double firstDay = db::toDayNumber(QDateTime(QDate(2017, 1, 1), QTime(0, 0)));
    // One transaction for the whole load; otherwise each insert would be a commit of its own. The
    // block inside it ends before COMMIT, so the inserters' statements are finalized by then.
    db.execute("BEGIN");
    {
        Inserter project(db, "PROSJEKT", {"PROSJEKTNR", "TIMEPRIS", "CALTIMEPRI", "REST"});
        // The project that is totalled. The next row adds a second project, with one part of its
        // own further down, so the part table holds 50 + 1 = 51 rows and the project number has to
        // be respected.
        project.row({kProject, 650, 600, 1000});
        project.row({kProject + 1, 650, 600, 0});
        Inserter part(
            db, "SYSTEMER",
            {"PROSJEKTNR", "SYSTEMNR", "CALARBEID", "CALVARER", "CALINNFAKT", "CALUTFAKT"});
        for (int p = 1; p <= kParts; ++p) part.row({kProject, double(p), 10, 20, 30, 40});
        part.row({kProject + 1, 1, 10, 20, 30, 40});

        Inserter time(db, "TIMER",
                      {"PROSJEKTNR", "SYSTEMNR", "DATO", "TIMER", "OVERTID_50", "OVERTID_10"});
        for (qint64 i = 0; i < timeRows; ++i) {
            // Whole days 0 to 3649 after 1 January 2017, with 0 to 8 ordinary hours and up to 2
            // and 1 hours in the overtime columns. Quarters are exact in binary. Values in braces
            // are evaluated from left to right, so the order of the draws is fixed too.
            time.row({kProject, double(1 + below(kParts)), firstDay + below(3650), below(33) / 4.0,
                      below(9) / 4.0, below(5) / 4.0});
        }
        Inserter goods(db, "VAREUTAK", {"PROSJEKTNR", "SYSTEMNR", "SUM", "ANTALL", "TOTAL"});
        for (int i = 0; i < 5000; ++i) {
            const double price = 1 + below(500);
            const double quantity = 1 + below(10);
            // The total is stored ready multiplied, at most 500 * 10 = 5000; the SQL side sums
            // that column and doesn't multiply again.
            goods.row({kProject, double(1 + below(kParts)), price, quantity, price * quantity});
        }
        Inserter postings(db, "POSTER", {"REGNR", "PROSJEKTNR", "SYSTEMNR", "POSTTYPE", "POSTSUM"});
        for (int i = 0; i < 5000; ++i) {
            // Posting types run from 0 to 11, of which the part query counts 1, 2, 4, 6 and 10.
            // The others are there to be ignored.
            postings.row({double(i + 1), kProject, double(1 + below(kParts)), double(below(12)),
                          double(1 + below(20000))});
        }
        Inserter trips(db, "KM",
                       {"PROSJEKTNR", "SYSTEMNR", "KMTOTAL", "PASSASJERE", "HENGER", "SKOGSVEI",
                        "UTSTYRFRAK"});
        for (int i = 0; i < 2000; ++i) {
            // Some trips belong to no part: only the project's sundries count them.
            trips.row({kProject, double(below(kParts + 5)), double(1 + below(300)),
                       double(below(4)), double(below(2)), double(below(2)), double(below(2))});
        }
        // Like the trips, these draw a part from 0 to 54: 0 and 51 to 54 match no part and reach
        // only the project's sundries.
        Inserter travel(db, "REISER", {"REGNR", "PROSJEKTNR", "SYSTEMNR", "SUMUTGIFT"});
        for (int i = 0; i < 500; ++i)
            travel.row({double(i + 1), kProject, double(below(kParts + 5)), double(below(5000))});
    }
    db.execute("COMMIT");
    // Moves the write-ahead log into the database file and empties it, so the timed reads don't
    // start with the whole load still in the log. It has to follow COMMIT, as a checkpoint can't
    // run inside an open write transaction.
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// Amounts per kilometre, the passenger one per passenger and kilometre; mileage() applies them.
struct Rates {
    double car, trailer, passenger, equipment;
};

// The dates of a part or project without time entries.
const double kNoStart = db::toDayNumber(QDateTime(QDate(1999, 12, 31), QTime(0, 0)));
// Earlier than kNoStart, so the pair is no real range and must not be mixed into one by widen().
const double kNoEnd = db::toDayNumber(QDateTime(QDate(1980, 1, 1), QTime(0, 0)));

// One part's totals. Payments per part are filled from SQL only; storedTotals() leaves them at 0
// and compare() checks payments for the project alone.
struct PartSums {
    double hours = 0;
    std::optional<double> first, last;  // day numbers
    double goods = 0, invoicedOut = 0, invoicedIn = 0, payments = 0, sundries = 0;
};

// Project figures beside those of the parts. The project's sundries can exceed the sum over the
// parts, because trips and travel without a part count here.
struct Totals {
    std::vector<PartSums> parts;
    double hours = 0, goods = 0, invoicedOut = 0, invoicedIn = 0, payments = 0, sundries = 0;
    std::optional<double> first, last;
};

// Each subquery is an aggregate without GROUP BY and so gives exactly one row, which makes the
// join one row even for a part with no data. TOTAL gives 0.0 over nothing, where SUM would give
// null; MIN and MAX do give null, which rawTotals() tests for. Type 10 postings count against type
// 1: 1000 and 200 make 800 invoiced out. The part number is bound twice, as ?2 and as ?3 for trips
// and travel.
const char* const kPartQuery = R"(
SELECT t.h, t.mn, t.mx, g.v, p.o, p.i, p.pay, k.total, k.trailer, k.pass, k.road, k.freight, r.travel
FROM (SELECT TOTAL(COALESCE("TIMER",0)+COALESCE("OVERTID_50",0)+COALESCE("OVERTID_10",0)) AS h,
             MIN("DATO") AS mn, MAX("DATO") AS mx
      FROM "TIMER" WHERE "PROSJEKTNR"=?1 AND "SYSTEMNR"=?2) t,
     (SELECT TOTAL("TOTAL") AS v FROM "VAREUTAK" WHERE "PROSJEKTNR"=?1 AND "SYSTEMNR"=?2) g,
     (SELECT TOTAL(CASE WHEN CAST(ROUND("POSTTYPE") AS INTEGER)=1 THEN "POSTSUM"
                        WHEN CAST(ROUND("POSTTYPE") AS INTEGER)=10 THEN -"POSTSUM" END) AS o,
             TOTAL(CASE WHEN CAST(ROUND("POSTTYPE") AS INTEGER) IN (2,4) THEN "POSTSUM" END) AS i,
             TOTAL(CASE WHEN CAST(ROUND("POSTTYPE") AS INTEGER)=6 THEN "POSTSUM" END) AS pay
      FROM "POSTER" WHERE "PROSJEKTNR"=?1 AND "SYSTEMNR"=?2) p,
     (SELECT TOTAL("KMTOTAL") AS total, TOTAL(CASE WHEN "HENGER" THEN "KMTOTAL" END) AS trailer,
             TOTAL(CASE WHEN "PASSASJERE">0 THEN "KMTOTAL"*"PASSASJERE" END) AS pass,
             TOTAL(CASE WHEN "SKOGSVEI" THEN "KMTOTAL" END) AS road,
             TOTAL(CASE WHEN "UTSTYRFRAK" THEN "KMTOTAL" END) AS freight
      FROM "KM" WHERE "PROSJEKTNR"=?1 AND "SYSTEMNR"=?3) k,
     (SELECT TOTAL("SUMUTGIFT") AS travel FROM "REISER" WHERE "PROSJEKTNR"=?1 AND "SYSTEMNR"=?3) r
)";

// The same trip and travel sums without the part condition, so rows whose part doesn't exist are
// included. The first five columns keep the order mileage() expects.
const char* const kProjectQuery = R"(
SELECT k.total, k.trailer, k.pass, k.road, k.freight, r.travel
FROM (SELECT TOTAL("KMTOTAL") AS total, TOTAL(CASE WHEN "HENGER" THEN "KMTOTAL" END) AS trailer,
             TOTAL(CASE WHEN "PASSASJERE">0 THEN "KMTOTAL"*"PASSASJERE" END) AS pass,
             TOTAL(CASE WHEN "SKOGSVEI" THEN "KMTOTAL" END) AS road,
             TOTAL(CASE WHEN "UTSTYRFRAK" THEN "KMTOTAL" END) AS freight
      FROM "KM" WHERE "PROSJEKTNR"=?1) k,
     (SELECT TOTAL("SUMUTGIFT") AS travel FROM "REISER" WHERE "PROSJEKTNR"=?1) r
)";

// Reads five columns starting at from: all kilometres, with trailer, kilometres times passengers,
// forest road, freight. Freight is paid at the trailer rate and forest road at the equipment rate.
// With the rates set in run(), a 100 km trip with a trailer and two passengers costs 3.5 * 100 +
// 1.25 * 100 + 0.5 * 200 = 575.
double mileage(sqlite3_stmt* s, int from, const Rates& r) {
    auto c = [&](int i) { return sqlite3_column_double(s, from + i); };
    return r.car * c(0) + r.trailer * (c(1) + c(4)) + r.passenger * c(2) + r.equipment * c(3);
}

// Stretches the range to take in a to b; an empty end simply takes the new value.
void widen(std::optional<double>& first, std::optional<double>& last, double a, double b) {
    if (!first || a < *first) first = a;
    if (!last || b > *last) last = b;
}

// The same totals straight from SQL: one aggregate query per part and one
// for the project's sundries.
Totals rawTotals(Sqlite& db, const Rates& rates) {
    Totals totals;
    sqlite3_stmt* part = db.prepare(kPartQuery);
    for (int p = 1; p <= kParts; ++p) {
        // A statement that has returned a row must be reset before it is bound again, or SQLite
        // rejects the new values.
        sqlite3_reset(part);
        sqlite3_bind_double(part, 1, kProject);
        sqlite3_bind_double(part, 2, p);
        sqlite3_bind_double(part, 3, p);
        if (sqlite3_step(part) != SQLITE_ROW) throw std::runtime_error("part query");
        PartSums s;
        s.hours = sqlite3_column_double(part, 0);
        // Both dates are null together, when the part has no dated entry, so testing the first is
        // enough.
        if (sqlite3_column_type(part, 1) != SQLITE_NULL) {
            s.first = sqlite3_column_double(part, 1);
            s.last = sqlite3_column_double(part, 2);
            // Only real dates widen the project's range. The 1999 placeholder would otherwise
            // become the start of a project whose entries begin in 2017.
            widen(totals.first, totals.last, *s.first, *s.last);
        } else {
            s.first = kNoStart;
            s.last = kNoEnd;
        }
        s.goods = sqlite3_column_double(part, 3);
        s.invoicedOut = sqlite3_column_double(part, 4);
        s.invoicedIn = sqlite3_column_double(part, 5);
        s.payments = sqlite3_column_double(part, 6);
        s.sundries = mileage(part, 7, rates) + sqlite3_column_double(part, 12);
        // The part's sundries are left out of these running sums; the project's come from their
        // own query below.
        totals.hours += s.hours;
        totals.goods += s.goods;
        totals.invoicedOut += s.invoicedOut;
        totals.invoicedIn += s.invoicedIn;
        totals.payments += s.payments;
        // Appended in part order, which puts part p at index p - 1.
        totals.parts.push_back(s);
    }
    sqlite3_finalize(part);
    sqlite3_stmt* project = db.prepare(kProjectQuery);
    sqlite3_bind_double(project, 1, kProject);
    if (sqlite3_step(project) != SQLITE_ROW) throw std::runtime_error("project query");
    // Columns 0 to 4 are the mileage, column 5 the travel expenses.
    totals.sundries = mileage(project, 0, rates) + sqlite3_column_double(project, 5);
    sqlite3_finalize(project);
    // Still empty only if no part had a dated entry; widen() sets both ends, so one test covers
    // them.
    if (!totals.first) {
        totals.first = kNoStart;
        totals.last = kNoEnd;
    }
    return totals;
}

double field(db::Table& t, const char* name) {
    return t.fieldByName(QString::fromLatin1(name)).asFloat();
}
double day(db::Table& t, const char* name) {
    return db::toDayNumber(t.fieldByName(QString::fromLatin1(name)).asDateTime());
}

// What the rules stored, read back from the project and its parts.
Totals storedTotals(data::TDataFiler& module) {
    Totals totals;
    db::Table& project = module.table(QStringLiteral("ProsjektTable"));
    db::Table& parts = module.table(QStringLiteral("SystemTable"));
    // Sized up front, since the rows are placed by part number and not by the order they are read
    // in. A part that never turns up keeps zero sums and empty dates, which compare() then
    // reports.
    totals.parts.resize(kParts);
    for (parts.first(); !parts.eof(); parts.next()) {
        const int p = static_cast<int>(field(parts, "SYSTEMNR"));
        // Keeps a number outside 1 to kParts from indexing past the vector.
        if (p < 1 || p > kParts) continue;
        PartSums& s = totals.parts[static_cast<std::size_t>(p - 1)];
        s.hours = field(parts, "ARBEID");
        s.first = day(parts, "STARTDATO");
        s.last = day(parts, "SLUTTDATO");
        s.goods = field(parts, "VARER");
        s.invoicedOut = field(parts, "UTFAKT");
        s.invoicedIn = field(parts, "INNFAKT");
        s.sundries = field(parts, "DIVERSE");
    }
    // Read from the project table's current record, which run() has placed on kProject.
    totals.hours = field(project, "SUMTIMER");
    totals.goods = field(project, "SUMVARER");
    totals.invoicedOut = field(project, "UTFAKTURER");
    totals.invoicedIn = field(project, "SUMFAKTURA");
    totals.payments = field(project, "INNBETALT");
    totals.sundries = field(project, "SUMDIVERSE");
    totals.first = day(project, "DATOSTART");
    totals.last = day(project, "DATOSLUTT");
    return totals;
}

// A relative tolerance with a floor: values around 1,000,000 may differ by 0.001, values below 1
// by 1e-9. The floor keeps sums near zero from needing a bit-for-bit match.
bool same(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// The differences, one line each; none when the totals agree.
QStringList compare(const Totals& ours, const Totals& raw) {
    QStringList out;
    // Adds a line only for a pair that differs.
    auto check = [&](const QString& what, double a, double b) {
        if (!same(a, b))
            out << QStringLiteral("%1: rules %2, SQL %3")
                       .arg(what)
                       .arg(a, 0, 'f', 4)
                       .arg(b, 0, 'f', 4);
    };
    for (int p = 0; p < kParts; ++p) {
        const PartSums& a = ours.parts[static_cast<std::size_t>(p)];
        const PartSums& b = raw.parts[static_cast<std::size_t>(p)];
        const QString part = QStringLiteral("part %1 ").arg(p + 1);
        check(part + QStringLiteral("ARBEID"), a.hours, b.hours);
        // An absent date becomes -1, so a date missing on one side only shows up as a difference.
        check(part + QStringLiteral("STARTDATO"), a.first.value_or(-1), b.first.value_or(-1));
        check(part + QStringLiteral("SLUTTDATO"), a.last.value_or(-1), b.last.value_or(-1));
        check(part + QStringLiteral("VARER"), a.goods, b.goods);
        check(part + QStringLiteral("UTFAKT"), a.invoicedOut, b.invoicedOut);
        check(part + QStringLiteral("INNFAKT"), a.invoicedIn, b.invoicedIn);
        check(part + QStringLiteral("DIVERSE"), a.sundries, b.sundries);
    }
    check(QStringLiteral("SUMTIMER"), ours.hours, raw.hours);
    check(QStringLiteral("SUMVARER"), ours.goods, raw.goods);
    check(QStringLiteral("UTFAKTURER"), ours.invoicedOut, raw.invoicedOut);
    check(QStringLiteral("SUMFAKTURA"), ours.invoicedIn, raw.invoicedIn);
    check(QStringLiteral("INNBETALT"), ours.payments, raw.payments);
    check(QStringLiteral("SUMDIVERSE"), ours.sundries, raw.sundries);
    check(QStringLiteral("DATOSTART"), ours.first.value_or(-1), raw.first.value_or(-1));
    check(QStringLiteral("DATOSLUTT"), ours.last.value_or(-1), raw.last.value_or(-1));
    return out;
}

int run(const QString& root, qint64 rows) {
    useFolder(root);
    using env::value::SetText;
    // The rates go in as text with a decimal comma and must be the same numbers as in the struct
    // below, which feeds the SQL side; otherwise the sundries disagree.
    SetText(env::Key::ArbeidKmSumBil, QStringLiteral("3,5"));
    SetText(env::Key::ArbeidKmSumHenger, QStringLiteral("1,25"));
    SetText(env::Key::ArbeidKmSumPassasjer, QStringLiteral("0,5"));
    SetText(env::Key::ArbeidKmSumUtstyr, QStringLiteral("2"));
    const Rates rates{3.5, 1.25, 0.5, 2};

    data::TDataFiler module;
    data::SetDataFiler(&module);
    module.DataFilerCreate({QStringLiteral("-autologon")}, nullptr);
    // Closed so the raw connection can load the rows without the module's tables open; they are
    // opened again after the load.
    module.CloseAllFiles();
    const QString file = db::SingleUserDatabaseFile(env::AppFolder(QStringLiteral("data\\ff2")));
    Sqlite raw(file);
    const Clock::time_point loading = Clock::now();
    fill(raw, rows);
    print(QStringLiteral("bench_rules_project: %1 time entries in %2 parts loaded in %3 s")
              .arg(rows)
              .arg(kParts)
              .arg(secondsSince(loading), 0, 'f', 1));

    // Opened after the load and before the first clock, so opening them is in neither time.
    for (const char* name : {"ProsjektTable", "SystemTable", "TidTable", "VareTable",
                             "PosteringTable", "KmTable", "ReiseTable"})
        data::OpenTable(module.table(QString::fromLatin1(name)));
    db::Table& project = module.table(QStringLiteral("ProsjektTable"));
    // Places the project table on the project to total. The rules are handed the module and no
    // project number, and storedTotals() later reads this same record.
    if (!project.findKey({kProject})) throw std::runtime_error("no project");

    std::vector<double> ours;
    std::vector<double> sql;
    Totals rawResult;
    // The two sides take turns, so a slow spell on the machine tends to touch both. The SQL time
    // includes preparing its two statements on each run.
    for (int i = 0; i < kRuns; ++i) {
        Clock::time_point start = Clock::now();
        data::SummerHeleProsjektet(module);
        ours.push_back(secondsSince(start));
        start = Clock::now();
        rawResult = rawTotals(raw, rates);
        sql.push_back(secondsSince(start));
    }
    // Compares what the last run of the rules left stored with the last SQL result, outside both
    // timings.
    const QStringList differences = compare(storedTotals(module), rawResult);

    const double a = median(ours);
    const double b = median(sql);
    // The goal is tested on the unrounded ratio, and the last placeholder is empty when it is met.
    print(
        QStringLiteral("bench_rules_project: SummerHeleProsjektet %1 s, SQL aggregates (%2) %3 s, "
                       "median of %4; ratio %5 (goal within %6x)%7")
            .arg(a, 0, 'f', 3)
            .arg(QString::fromLatin1(sqlite3_libversion()))
            .arg(b, 0, 'f', 3)
            .arg(kRuns)
            .arg(a / b, 0, 'f', 2)
            .arg(kGoal, 0, 'f', 0)
            .arg(a / b <= kGoal ? QString() : QStringLiteral(": GOAL MISSED")));
    if (!differences.isEmpty()) {
        print(QStringLiteral("bench_rules_project: TOTALS DIFFER:"));
        // At most 20 lines: 7 checks for each of 50 parts and 8 for the project could give 358.
        for (const QString& d : differences.mid(0, 20)) print(QStringLiteral("  ") + d);
        return 1;
    }
    print(QStringLiteral("bench_rules_project: totals equal (50 parts and the project)"));
    module.CloseAllFiles();
    // The module is a local, so the shared pointer to it is cleared before it goes out of scope.
    data::SetDataFiler(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Declared outside run(), so the folder is removed only after the module and the raw
    // connection in there are gone.
    QTemporaryDir dir;
    if (!dir.isValid()) return 2;
    bool ok = false;
    qint64 rows = qEnvironmentVariableIntValue("VARORER_BENCH_PROJECT_ROWS", &ok);
    // An unset variable, text that is no number, zero and negatives all lead to the default.
    if (!ok || rows <= 0) rows = 200000;
    try {
        // The exit code is 0 when the totals agree, even with the goal missed, 1 when they differ,
        // and 2 when there is no temporary folder or an exception ends the run.
        return run(dir.path(), rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_rules_project: %s\n", e.what());
        return 2;
    }
}
