// The HTML export of a large table against the sqlite3 shell's own HTML
// output of the same columns of the same rows, read in the same order, run by
// turns in the same process. The median of the runs is printed with its
// reference, their ratio and the goal; a goal that is missed is printed,
// not failed. Rows: VARORER_BENCH_ROWS (default 100,000); runs:
// VARORER_BENCH_RUNS (default 3); tables: VARORER_BENCH_TABLES (default
// "TIMER,Ansatt").

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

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
#include "platform/launcher.h"
#include "print/sHtml.h"

namespace {

using bench::Clock;
using bench::median;
using bench::print;
using bench::progress;
using bench::secondsSince;
using bench::shown;

void report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

qint64 fromEnvironment(const char* name, qint64 fallback) {
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

// No browser comes up for the benchmark's files.
class SilentLauncher final : public platform::Launcher {
  public:
    bool launch(const QString&, const QString&, const QString&) override { return true; }
};

QString q(const QString& identifier) {
    return db::Dialect::quote(identifier);
}

// The query that gives the shell the rows the table reads: the visible
// stored fields, in the order of the table's index. The shell has not the
// program's text collation, so over a text index it gets that order from
// a table of the row ids in it, made here, and looks every row up by its
// id as the table's walk of the index does.
QString shellQuery(db::Table& table, db::Connection& c) {
    const db::TableDef& def = table.def();
    const QString stored = q(QString::fromUtf8(def.tableName));
    QStringList columns;
    for (db::Field* f : table.fields()) {
        if (!f->visible()) continue;
        columns << (f->calculated() ? QStringLiteral("NULL") : stored + u'.' + q(f->name()));
    }
    QStringList order;
    bool text = false;
    if (const db::IndexDef* index = def.index(table.indexName())) {
        for (const QString& field : QString::fromUtf8(index->fields).split(u';')) {
            order << q(field) + (index->descending ? QStringLiteral(" DESC") : QString());
            const db::FieldDef* f = def.field(field);
            text =
                text || (f && (f->type == db::FieldType::Text || f->type == db::FieldType::Memo));
        }
    }
    order << QStringLiteral("\"_rid\"");
    const QString select =
        QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ");
    if (!text) return select + stored + QStringLiteral(" ORDER BY ") + order.join(u',');
    const QString walk = QStringLiteral("\"_bench_order\"");
    c.execute(QStringLiteral("DROP TABLE IF EXISTS ") + walk);
    c.execute(QStringLiteral("CREATE TABLE ") + walk +
              QStringLiteral(" (pos INTEGER PRIMARY KEY, rid INTEGER NOT NULL)"));
    c.execute(QStringLiteral("INSERT INTO ") + walk +
              QStringLiteral(" (rid) SELECT \"_rid\" FROM ") + stored +
              QStringLiteral(" ORDER BY ") + order.join(u','));
    return select + walk + QStringLiteral(" AS o CROSS JOIN ") + stored + QStringLiteral(" ON ") +
           stored + QStringLiteral(".\"_rid\" = o.rid ORDER BY o.pos");
}

struct Figure {
    QString shell;
    db::Session& session;
    QString alias;
    QString databaseFile;
    QString out;
    qint64 rows;
    int runs;
};

void measure(const Figure& f, const QString& tableName, quint64 seed) {
    const db::TableDef* def = data::FindTable(tableName);
    if (!def) throw std::runtime_error("the suite has no table " + tableName.toStdString());
    db::CreateTable(*f.session.connection(f.alias), *def);
    {
        const Clock::time_point start = Clock::now();
        auto raw = bench::openSqlite(f.databaseFile);
        bench::RowMaker maker(*def, f.rows, seed);
        raw->bulkLoad(*def, maker);
        raw->analyze(QString::fromUtf8(def->tableName));
        progress(QStringLiteral("%1 rows into %2 in %3 s")
                     .arg(f.rows)
                     .arg(tableName, shown(secondsSince(start))));
    }

    db::Table table(f.session, *def);
    table.setDatabaseName(f.alias);
    table.open();
    const QString sql = shellQuery(table, *f.session.connection(f.alias));
    int visible = 0;
    for (db::Field* field : table.fields()) visible += field->visible() ? 1 : 0;
    const QString ours = f.out + u'/' + print::HtmlFileName(table.tableName());
    const QString theirs = f.out + QStringLiteral("/sqlite3.html");

    std::vector<double> ourTimes;
    std::vector<double> shellTimes;
    std::vector<double> scanTimes;
    for (int run = 0; run < f.runs; ++run) {
        Clock::time_point start = Clock::now();
        QProcess process;
        process.setStandardOutputFile(theirs);
        process.start(f.shell, {QStringLiteral("-html"), f.databaseFile, sql});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            throw std::runtime_error(
                "sqlite3: " + QString::fromLocal8Bit(process.readAllStandardError()).toStdString());
        }
        shellTimes.push_back(secondsSince(start));

        start = Clock::now();
        print::ExportTableHtml(table, table.tableName());
        ourTimes.push_back(secondsSince(start));

        // What the table itself takes to go through its records.
        start = Clock::now();
        qint64 seen = 0;
        for (table.first(); !table.eof(); table.next()) ++seen;
        scanTimes.push_back(secondsSince(start));
        if (seen != f.rows) throw std::runtime_error("the table did not read every row");
        progress(
            QStringLiteral("%1 run %2: export %3 s, sqlite3 -html %4 s, table scan %5 s")
                .arg(tableName)
                .arg(run + 1)
                .arg(shown(ourTimes.back()), shown(shellTimes.back()), shown(scanTimes.back())));
    }

    // Both wrote every row: a heading row and one row per record here, one
    // row per record there.
    QFile ourFile(ours);
    QFile theirFile(theirs);
    if (!ourFile.open(QIODevice::ReadOnly) || !theirFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("an output file is missing");
    const QByteArray ourBytes = ourFile.readAll();
    const QByteArray theirBytes = theirFile.readAll();
    if (ourBytes.count("<tr>\r\n") != f.rows + 1 || theirBytes.count("<TR>") != f.rows)
        throw std::runtime_error("the outputs do not hold every row");

    const double ourMedian = median(ourTimes);
    const double shellMedian = median(shellTimes);
    report(QStringLiteral("sqlite %1 rows of %2 (%3 of %4 fields shown) as HTML: export %5 s "
                          "(%6 MB), sqlite3 -html %7 s (%8 MB), ratio %9 (goal <= 1.5); the "
                          "table's own scan %10 s; median of %11")
               .arg(f.rows)
               .arg(tableName)
               .arg(visible)
               .arg(table.fieldCount())
               .arg(shown(ourMedian), shown(static_cast<double>(ourBytes.size()) / 1e6),
                    shown(shellMedian), shown(static_cast<double>(theirBytes.size()) / 1e6),
                    shown(ourMedian / shellMedian), shown(median(scanTimes)))
               .arg(f.runs));
}

}  // namespace

int main(int argc, char** argv) {
    platform::SettleLocalTimeZone();
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/varorer-bench-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "bench_html: no temporary folder\n");
        return 1;
    }
    bench::UsePrivateFolders(root.path(), {"/out"});
    QCoreApplication app(argc, argv);

    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::fprintf(stderr, "bench_html: the sqlite3 shell is not installed\n");
        return 1;
    }
    const qint64 rows = fromEnvironment("VARORER_BENCH_ROWS", 100000);
    const int runs = static_cast<int>(fromEnvironment("VARORER_BENCH_RUNS", 3));
    SilentLauncher launcher;
    platform::setLauncher(&launcher);
    try {
        db::Engine engine;
        engine.setProtocol(QString::fromLatin1(db::kSingleUser));
        engine.setActive(true);
        db::Session session(engine);
        session.setActive(true);
        const QString alias = QStringLiteral("BenchHtml");
        const QString folder = root.path() + QStringLiteral("/db");
        session.addAlias(alias, folder);
        const QString out = root.path() + QStringLiteral("/out");
        QDir::setCurrent(out);
        const Figure figure{shell, session, alias, db::SingleUserDatabaseFile(folder),
                            out,   rows,    runs};
        // Most of its fields shown; then the employees, with most of theirs
        // hidden, read in the random order of their initials.
        const QStringList tables =
            qEnvironmentVariable("VARORER_BENCH_TABLES", QStringLiteral("TIMER,Ansatt"))
                .split(u',', Qt::SkipEmptyParts);
        quint64 seed = 0;
        for (const QString& name : tables) measure(figure, name, ++seed);
    } catch (const std::exception& e) {
        platform::setLauncher(nullptr);
        std::fprintf(stderr, "bench_html: %s\n", e.what());
        return 1;
    }
    platform::setLauncher(nullptr);
    return 0;
}
