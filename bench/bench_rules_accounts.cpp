// All accounts summed for the current year (SummerAlleKontoer) over 200
// accounts and 1,000,000 postings, against one SQL aggregate query per
// account over the same rows through the sqlite3 C API (the same arithmetic:
// VAT for the accounts that count with it, "KONTOINN" adds, "KONTOUT"
// subtracts, each of the eight distributions likewise). The median of three
// runs each, in the same run of the program, and their ratio (goal <= 3).
// The accounts' stored totals are checked against the queries' after every
// run. Rows: VARORER_BENCH_ACCOUNT_ROWS (default 1000000).

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchclock.h"
#include "data/accountrules.h"
#include "data/datafile.h"
#include "db/connection.h"
#include "db/datetime.h"
#include "db/engine.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/sqlite/sqliteconnection.h"
#include "db/table.h"
#include "env/environment.h"
#include "env/settings.h"

namespace {

using bench::Clock;
using bench::median;
using bench::print;
using bench::progress;
using bench::secondsSince;
using bench::shown;

// run numbers the accounts 1000, 1010 and so on up to 2990. A larger chart must not reach 99999,
// which load uses as the number of an account outside the chart.
constexpr int kAccounts = 200;
constexpr int kRuns = 3;
constexpr double kGoal = 3;
// The fields are named FORDELING1 to FORDELING8 while the arrays start at 0, so FORDELING3 is
// element 2.
constexpr int kDistributions = 8;
const QString kAlias = QStringLiteral("BenchAccounts");

// An unset variable, text that is no whole number, zero and negative values all fall back to
// 1,000,000 rows.
qint64 rowsFromEnvironment() {
    bool ok = false;
    const qint64 rows = qEnvironmentVariable("VARORER_BENCH_ACCOUNT_ROWS").toLongLong(&ok);
    return ok && rows > 0 ? rows : 1000000;
}

QString q(const QString& identifier) {
    return db::Dialect::quote(identifier);
}

// One account's result in the same shape from both sides, so that largestDeviation can compare the
// query's figures and the stored ones field by field.
struct Sums {
    double balance = 0;
    std::array<double, kDistributions> distribution{};
};

// The number is a double because it is bound as one, both in the loaded rows and as the key of the
// queries.
struct Account {
    double number;
    bool withVat;
};

// The database file through the sqlite3 C API alone.
class Raw {
  public:
    // Opens without the create flag, so the database must already exist: run makes the tables
    // through the db layer before the first Raw is constructed.
    explicit Raw(const QString& file) {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK)
            fail("open");
        // The data module keeps its own connection to the same file, so a lock held there is
        // waited for up to 10 seconds instead of failing at once.
        sqlite3_busy_timeout(m_db, 10000);
        // The text columns sort in the layer's own collation.
        db::RegisterTextCollation(m_db);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so
    // whoever calls prepare must finalize the statement before the Raw goes out of scope.
    ~Raw() { sqlite3_close(m_db); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The message belongs to SQLite and is copied before it is freed, since the exception
            // text still needs it.
            const std::string why = error ? error : "unknown";
            sqlite3_free(error);
            throw std::runtime_error("sqlite: " + why + " in " + sql);
        }
    }
    // The caller owns the returned statement and ends it with sqlite3_finalize. The length passed
    // is that of the UTF-8 bytes, not of the QString's characters.
    sqlite3_stmt* prepare(const QString& sql) {
        sqlite3_stmt* s = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &s,
                               nullptr) != SQLITE_OK)
            fail("prepare " + sql.toStdString());
        return s;
    }
    // The text comes from the connection's latest error, so this has to be called before any other
    // SQLite call on the same connection.
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("sqlite: " + what + ": " + sqlite3_errmsg(m_db));
    }
    // For statements that return no rows: a row counts as a failure here. The reset makes the
    // statement ready for the next bindings but keeps the old ones, which is why load clears them
    // itself.
    void step(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) fail("step");
        sqlite3_reset(s);
    }

  private:
    sqlite3* m_db = nullptr;
};

// Builds the insert for the stored fields and appends their names to the list in column order. The
// revision is the literal 1 and takes no parameter, so the field at position c in the list is
// always parameter c + 1. The list is not emptied here; a caller that reuses it must clear it
// first.
QString insertSql(const db::TableDef& def, QStringList* names) {
    QStringList columns{QStringLiteral("\"_rev\"")};
    QStringList marks{QStringLiteral("1")};
    for (const db::FieldDef* f : def.storedFields()) {
        columns << q(QString::fromUtf8(f->name));
        marks << QStringLiteral("?");
        *names << QString::fromUtf8(f->name);
    }
    return QStringLiteral("INSERT INTO ") + q(QString::fromUtf8(def.tableName)) + u" (" +
           columns.join(u',') + QStringLiteral(") VALUES (") + marks.join(u',') + u')';
}

void load(Raw& raw, const db::TableDef& accountsDef, const db::TableDef& journalDef,
          const std::vector<Account>& accounts, qint64 rows, int year) {
    // One transaction around all rows; otherwise each insert would be a commit of its own and
    // loading a million postings would take far longer.
    raw.exec("BEGIN");
    QStringList names;
    sqlite3_stmt* s = raw.prepare(insertSql(accountsDef, &names));
    for (const Account& a : accounts) {
        sqlite3_reset(s);
        // Columns that no branch below binds are stored as NULL. Without this they would keep the
        // value of the row before.
        sqlite3_clear_bindings(s);
        for (int c = 0; c < names.size(); ++c) {
            if (names[c] == QLatin1String("KONTONR")) sqlite3_bind_double(s, c + 1, a.number);
            if (names[c] == QLatin1String("KONTOLIKVI")) sqlite3_bind_int(s, c + 1, a.withVat);
            if (names[c] == QLatin1String("KONTONAVN")) {
                const std::string name = "Konto " + std::to_string(static_cast<int>(a.number));
                // The string dies at the end of this block, before the step runs, so SQLite has to
                // take its own copy.
                sqlite3_bind_text(s, c + 1, name.c_str(), -1, SQLITE_TRANSIENT);
            }
        }
        raw.step(s);
    }
    sqlite3_finalize(s);

    names.clear();
    s = raw.prepare(insertSql(journalDef, &names));
    // The fixed seed draws the same sequence in every run with the same chart and row count, so
    // that timings can be compared between runs.
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<std::size_t> pick(0, accounts.size() - 1);
    // Amounts from -500.00 to 20,000.00, so negative postings are summed too.
    std::uniform_int_distribution<int> cents(-50000, 2000000);
    // Offsets from 1 January: 0 to 364, or 365 in a leap year. Every posting thus falls within the
    // year, which the record count check in run relies on.
    std::uniform_int_distribution<int> day(0, QDate(year, 12, 31).dayOfYear() - 1);
    std::uniform_int_distribution<int> share(0, 9);
    const double vats[] = {25, 15, 12, 0};
    const QDate first(year, 1, 1);
    for (qint64 row = 0; row < rows; ++row) {
        const double sum = cents(rng) / 100.0;
        // A posting with the same account on both sides is added and subtracted and so leaves its
        // balance unchanged. Row 101 becomes such a posting and row 97 goes out to 99999; row 0
        // meets both conditions and the first one wins.
        const double in = accounts[pick(rng)].number;
        // A few postings from an account to itself, and a few to none in the chart.
        const double out =
            row % 101 == 0 ? in : (row % 97 == 0 ? 99999 : accounts[pick(rng)].number);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        for (int c = 0; c < names.size(); ++c) {
            const QString& n = names[c];
            const int at = c + 1;
            if (n == QLatin1String("REGNR")) {
                sqlite3_bind_double(s, at, static_cast<double>(row + 1));
            } else if (n == QLatin1String("DATO")) {
                sqlite3_bind_double(
                    s, at, db::toDayNumber(QDateTime(first.addDays(day(rng)), QTime(0, 0))));
            } else if (n == QLatin1String("POSTSUM")) {
                sqlite3_bind_double(s, at, sum);
            } else if (n == QLatin1String("KONTOINN")) {
                sqlite3_bind_double(s, at, in);
            } else if (n == QLatin1String("KONTOUT")) {
                sqlite3_bind_double(s, at, out);
            } else if (n == QLatin1String("MVAPROSENT")) {
                // The rate follows the row number: row 4 gets 25, row 5 gets 15, row 6 gets 12 and
                // row 7 gets 0.
                sqlite3_bind_double(s, at, vats[row % 4]);
            } else if (n.startsWith(QLatin1String("FORDELING"))) {
                // Draws of 1, 2 and 3 give 10, 20 and 30 percent of the amount; 0 and 4 to 9 give
                // nothing. For 200.00 and a draw of 3 the distribution is 60.00.
                const int part = share(rng);
                sqlite3_bind_double(s, at, part < 4 ? sum * part / 10.0 : 0.0);
            } else if (n == QLatin1String("POSTTYPE") || n == QLatin1String("NR")) {
                sqlite3_bind_double(s, at, 0);
            } else if (n == QLatin1String("NAVN")) {
                sqlite3_bind_text(s, at, "Leverandør AS", -1, SQLITE_STATIC);
            }
        }
        raw.step(s);
    }
    sqlite3_finalize(s);
    raw.exec("COMMIT");
    // Moves the log into the database file and empties it, so that the timed reads do not have to
    // go through a log holding the whole load.
    raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// One aggregate query per account, with the account's own arithmetic.
std::vector<Sums> sqlSums(Raw& raw, const std::vector<Account>& accounts, int year) {
    // The amount's expression is part of the SQL text, so accounts with and without VAT need a
    // statement each. With VAT, 1000 at 25 percent counts as 1250; the distributions are summed as
    // stored in both.
    const auto statement = [&](bool withVat) {
        const QString amount = withVat
                                   ? QStringLiteral("\"POSTSUM\" * (1 + \"MVAPROSENT\" / 100.0)")
                                   : QStringLiteral("\"POSTSUM\"");
        QStringList terms;
        // Both places of %1 take the same value. TOTAL gives 0.0 where SUM would give NULL, so an
        // account without postings on one side, or on both, still yields a number.
        const auto signedSum = [](const QString& value) {
            return QStringLiteral(
                       "TOTAL(CASE WHEN \"KONTOINN\" = ?1 THEN %1 ELSE 0 END) - "
                       "TOTAL(CASE WHEN \"KONTOUT\" = ?1 THEN %1 ELSE 0 END)")
                .arg(value);
        };
        // The balance must come first: the reading below takes column 0 as the balance and column
        // i as FORDELING i.
        terms << signedSum(amount);
        for (int i = 1; i <= kDistributions; ++i)
            terms << signedSum(QStringLiteral("\"FORDELING%1\"").arg(i));
        return raw.prepare(QStringLiteral("SELECT ") + terms.join(QStringLiteral(", ")) +
                           QStringLiteral(" FROM \"POSTER\" WHERE \"DATO\" <= ?2 AND \"DATO\" >= "
                                          "?3 AND (\"KONTOINN\" = ?1 OR \"KONTOUT\" = ?1)"));
    };
    sqlite3_stmt* plain = statement(false);
    sqlite3_stmt* vat = statement(true);
    const double last = db::toDayNumber(QDateTime(QDate(year, 12, 31), QTime(0, 0)));
    const double first = db::toDayNumber(QDateTime(QDate(year, 1, 1), QTime(0, 0)));
    std::vector<Sums> all;
    for (const Account& a : accounts) {
        sqlite3_stmt* s = a.withVat ? vat : plain;
        // The statement still stands on the row of an earlier account, and SQLite rejects new
        // bindings until it is reset.
        sqlite3_reset(s);
        sqlite3_bind_double(s, 1, a.number);
        sqlite3_bind_double(s, 2, last);
        sqlite3_bind_double(s, 3, first);
        // An aggregate without GROUP BY returns exactly one row, even when no posting matches, so
        // anything else is an error.
        if (sqlite3_step(s) != SQLITE_ROW) raw.fail("sum");
        Sums sums;
        sums.balance = sqlite3_column_double(s, 0);
        for (int i = 0; i < kDistributions; ++i)
            sums.distribution[static_cast<std::size_t>(i)] = sqlite3_column_double(s, i + 1);
        all.push_back(sums);
    }
    sqlite3_finalize(plain);
    sqlite3_finalize(vat);
    return all;
}

// What the accounts hold, in the chart's order (by number).
std::vector<Sums> storedSums(db::Table& accounts) {
    std::vector<Sums> all;
    // Walks the table's own cursor and puts it back on the first account afterwards. The results
    // are matched by position, so the table's order must be that of the chart in run, by rising
    // number.
    for (accounts.first(); !accounts.eof(); accounts.next()) {
        Sums s;
        s.balance = accounts.fieldByName(QStringLiteral("KONTOSUM")).asFloat();
        for (int i = 0; i < kDistributions; ++i) {
            s.distribution[static_cast<std::size_t>(i)] =
                accounts.fieldByName(QStringLiteral("FORDELING%1").arg(i + 1)).asFloat();
        }
        all.push_back(s);
    }
    accounts.first();
    return all;
}

// The largest difference between the two, in kroner: the two add the same
// amounts in another order.
double largestDeviation(const std::vector<Sums>& a, const std::vector<Sums>& b) {
    // Checked before the loop, which indexes both lists with the size of the first.
    if (a.size() != b.size()) throw std::runtime_error("the account counts differ");
    double worst = 0;
    const auto compare = [&](double x, double y) { worst = std::max(worst, std::fabs(x - y)); };
    for (std::size_t i = 0; i < a.size(); ++i) {
        compare(a[i].balance, b[i].balance);
        for (int d = 0; d < kDistributions; ++d)
            compare(a[i].distribution[static_cast<std::size_t>(d)],
                    b[i].distribution[static_cast<std::size_t>(d)]);
    }
    return worst;
}

int run() {
    const qint64 rows = rowsFromEnvironment();
    // Declared first and so destroyed last: the folder is removed only after the connections and
    // the data module in it are gone.
    QTemporaryDir root;
    if (!root.isValid()) throw std::runtime_error("no temporary folder");
    // The settings of the run stay in the temporary folder.
    env::Env().EtcFolder = root.path() + QStringLiteral("/etc/");
    env::Env().MainSettingsPath = env::Env().EtcFolder + QStringLiteral("TARVENOR.INI");
    QDir().mkpath(env::Env().EtcFolder);
    env::Settings().open(env::Env().MainSettingsPath);

    data::TDataFiler module;
    module.StavhallEngine().setProtocol(QString::fromLatin1(db::kSingleUser));
    module.StavhallEngine().setActive(true);
    module.Serversession().setActive(true);
    const QString folder = root.path() + QStringLiteral("/db/") + kAlias;
    module.Serversession().addAlias(kAlias, folder);
    module.LoadRuleSettings();

    db::Table& accounts = module.table(QStringLiteral("KontoTable"));
    db::Table& journal = module.table(QStringLiteral("PosteringTable"));
    auto connection = module.Serversession().connection(kAlias);
    // The tables are made by the db layer itself, so that the raw inserts fill the same schema the
    // rules work on.
    db::CreateTable(*connection, accounts.def());
    db::CreateTable(*connection, journal.def());

    const int year = QDate::currentDate().year();
    std::vector<Account> chart;
    // Every fourth account counts with VAT: 1000 and 1040 do, 1010 to 1030 do not.
    for (int i = 0; i < kAccounts; ++i) chart.push_back({1000.0 + 10 * i, i % 4 == 0});
    {
        const Clock::time_point start = Clock::now();
        // This connection lives only in this block and is closed before the tables are opened on
        // the loaded rows.
        Raw raw(db::SingleUserDatabaseFile(folder));
        load(raw, accounts.def(), journal.def(), chart, rows, year);
        progress(QStringLiteral("%1 accounts and %2 postings in %3 s")
                     .arg(kAccounts)
                     .arg(rows)
                     .arg(shown(secondsSince(start))));
    }

    for (db::Table* t : {&accounts, &journal}) {
        t->setDatabaseName(kAlias);
        t->open();
    }
    // Opened once, outside the timing, so that the reference measures the preparing and running of
    // the queries but not the opening of the file.
    Raw raw(db::SingleUserDatabaseFile(folder));

    std::vector<double> ours;
    std::vector<double> reference;
    double worst = 0;
    for (int round = 0; round < kRuns; ++round) {
        // Each run filters the journal itself.
        journal.setFiltered(false);
        Clock::time_point start = Clock::now();
        if (!data::SummerAlleKontoer(module)) throw std::runtime_error("SummerAlleKontoer failed");
        ours.push_back(secondsSince(start));
        // All loaded postings lie in the current year, so the filter left by the call must let
        // every row through; any other count means that the two sides summed different rows.
        if (journal.recordCount() != rows)
            throw std::runtime_error("the journal is not filtered to the year's postings");

        start = Clock::now();
        const std::vector<Sums> expected = sqlSums(raw, chart, year);
        reference.push_back(secondsSince(start));

        // Read after both clocks have stopped. The worst deviation over all rounds is kept, so a
        // difference in a single round still fails the run below.
        worst = std::max(worst, largestDeviation(storedSums(accounts), expected));
        progress(QStringLiteral("run %1: SummerAlleKontoer %2 s, SQL %3 s")
                     .arg(round + 1)
                     .arg(shown(ours.back()), shown(reference.back())));
    }
    // Adding doubles in another order changes the last digits, so a hundredth of an øre is
    // allowed; a wrong or missing posting would normally exceed that.
    if (worst > 1e-4) {
        throw std::runtime_error(QStringLiteral("the accounts' totals differ from SQL's by %1 kr")
                                     .arg(worst)
                                     .toStdString());
    }
    const double a = median(ours);
    const double b = median(reference);
    print(QStringLiteral("sqlite SummerAlleKontoer, %1 accounts over %2 postings of %3: %4 s, "
                         "sqlite3 C API %1 aggregate queries %5 s, ratio %6 (goal <= %7)%8; "
                         "totals agree within %9 kr")
              .arg(kAccounts)
              .arg(rows)
              .arg(year)
              .arg(shown(a), shown(b), shown(a / b), shown(kGoal),
                   a / b <= kGoal ? QString() : QStringLiteral(" MISSED"))
              .arg(worst, 0, 'g', 3));
    for (db::Table* t : {&accounts, &journal}) t->close();
    env::Settings().release();
    return 0;
}

}  // namespace

// Returns 0 when the totals agree, even if the time goal is missed, and 1 on any exception, a
// deviation in the totals included.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_rules_accounts: %s\n", e.what());
        return 1;
    }
}
