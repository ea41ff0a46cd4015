// The personnel window's find over 100,000 employees: the time from a text
// typed to the first page of the list (30 rows read), with the former
// employees hidden, on each backend. Each figure is the median of three
// passes; the reference is the same page with the former employees hidden
// and no find. A
// goal that is missed (100 ms) is printed, not failed.
// Rows: VARORER_BENCH_ROWS (default 100,000); backends: VARORER_BENCH_BACKENDS
// (default "sqlite,postgresql").

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/benchclock.h"
#include "bench/benchdata.h"
#include "bench/benchengine.h"
#include "bench/benchfolders.h"
#include "bench/rawdb.h"
#include "data/schema.h"
#include "db/engine.h"
#include "db/field.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/table.h"
#include "personnel/listfilter.h"
#include "platform/environ.h"
#include "tests/support/pgserver.h"

namespace {

using bench::Clock;
using bench::median;
using bench::print;
using bench::secondsSince;
using bench::shown;

constexpr const char* kAlias = "BenchFind";
constexpr int kPage = 30;
constexpr int kPasses = 3;
constexpr double kGoalMs = 100;

const db::TableDef& ansatt() {
    return *data::FindTable(QStringLiteral("Ansatt"));
}

// The rows of the list's first page, read as the grid reads them.
void readPage(db::Table& t) {
    const int name = t.fieldByName(QStringLiteral("NAVN")).index();
    const int initials = t.fieldByName(QStringLiteral("INITIALER")).index();
    for (int row = 0; row < std::min(kPage, t.recordCount()); ++row) {
        t.valueAt(row, initials);
        t.valueAt(row, name);
    }
}

// From the list of everyone to the first page of the list the filter now
// gives.
double pageAfter(db::Table& t, personnel::ListFilter& filter, const QString& find,
                 bool showFormer) {
    filter.setFindText(QString());
    filter.setShowFormer(true);
    filter.apply(t, QDate::currentDate());
    const Clock::time_point start = Clock::now();
    filter.setFindText(find);
    filter.setShowFormer(showFormer);
    filter.apply(t, QDate::currentDate());
    readPage(t);
    return secondsSince(start) * 1000;
}

void run(const QString& backend, const QString& root, qint64 rows) {
    db::Engine engine;
    bench::ConnectEngine(engine, backend);
    db::Session session(engine);
    session.setActive(true);
    const QString alias = QString::fromLatin1(kAlias);
    const QString folder = root + QStringLiteral("/db/") + alias;
    session.addAlias(alias, folder);
    db::CreateTable(*session.connection(alias), ansatt());
    std::unique_ptr<bench::RawDb> raw =
        backend == QLatin1String("sqlite")
            ? bench::openSqlite(db::SingleUserDatabaseFile(folder))
            : bench::openPostgres(testsupport::PgServer::shared().host(),
                                  testsupport::PgServer::shared().port(), alias,
                                  testsupport::PgServer::shared().user(),
                                  testsupport::PgServer::shared().password());
    bench::RowMaker maker(ansatt(), rows, 7);
    raw->bulkLoad(ansatt(), maker);
    // Nine in ten still employed.
    raw->execute(QStringLiteral("UPDATE \"Ansatt\" SET \"SLUTT\" = NULL WHERE \"_rid\" % 10 <> 0"));
    raw->analyze(QStringLiteral("Ansatt"));

    db::Table t(session, ansatt());
    t.setDatabaseName(alias);
    t.setIndexName(QStringLiteral("INITIALER"));
    t.setReadOnly(true);
    t.open();
    personnel::ListFilter filter;
    filter.adopt(t);
    const struct {
        const char* what;
        const char* find;
    } finds[] = {
        {"a common word, aa as å", "aalesund"},
        {"one letter", "ø"},
        {"a telephone's digits", "12"},
        {"no employee", "zqxw"},
    };
    std::vector<double> reference;
    for (int pass = 0; pass < kPasses; ++pass)
        reference.push_back(pageAfter(t, filter, QString(), false));
    for (const auto& f : finds) {
        std::vector<double> ms;
        for (int pass = 0; pass < kPasses; ++pass)
            ms.push_back(pageAfter(t, filter, QString::fromUtf8(f.find), false));
        const double ours = median(ms);
        print(QStringLiteral("%1 find \"%2\" (%3, %4 found): first page %5 ms against %6 ms "
                             "with the former employees hidden alone (goal %7 ms)%8")
                  .arg(backend, QString::fromUtf8(f.find), QString::fromUtf8(f.what))
                  .arg(t.recordCount())
                  .arg(shown(ours), shown(median(reference)), shown(kGoalMs),
                       ours <= kGoalMs ? QString() : QStringLiteral(" MISSED")));
    }
    t.close();
    raw.reset();
    if (backend != QLatin1String("sqlite")) {
        session.setActive(false);
        testsupport::PgServer::shared().dropDatabase(alias);
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::SettleLocalTimeZone();
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/varorer-bench-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "bench_find: no temporary folder\n");
        return 1;
    }
    bench::UsePrivateFolders(root.path());
    QCoreApplication app(argc, argv);
    bool ok = false;
    qint64 rows = qEnvironmentVariable("VARORER_BENCH_ROWS").toLongLong(&ok);
    if (!ok || rows <= 0) rows = 100000;
    const QStringList backends =
        qEnvironmentVariable("VARORER_BENCH_BACKENDS", QStringLiteral("sqlite,postgresql"))
            .split(u',', Qt::SkipEmptyParts);
    try {
        for (const QString& backend : backends) run(backend.trimmed(), root.path(), rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_find: %s\n", e.what());
        return 1;
    }
    return 0;
}
