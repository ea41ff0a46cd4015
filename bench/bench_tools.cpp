// varorer-db import-csv and export-csv of many employees against the sqlite3
// shell doing the same work, each command a process of its own, by turns in
// the same run: wall time and the peak memory (resident set) of each
// process. The rows are the employees `varorer-db demo` makes, without their
// pictures, repeated with initials of their own. A goal that is missed is
// printed, not failed. Rows: VARORER_BENCH_ROWS (default 100,000); runs:
// VARORER_BENCH_RUNS (default 3).
//
// The shell has not the program's text collation, and an INSERT into a table
// whose index uses it fails; its reference table is the same table with the
// same index, ordered by bytes instead.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "bench/benchclock.h"
#include "bench/benchfolders.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/sqlite/sqliteconnection.h"
#include "platform/environ.h"
#include "tools/csv.h"

// Runs each command as a child process and compares the program's wall times with the shell's.
// main has makeFile build one CSV file from the demo's export, and in each run makes new
// databases, times the imports and exports through runProcess and collects them in Figures, which
// row turns into table lines at the end. Bench carries the paths and the row count between the
// steps. makeFile must come before makeReference, which reads the schema of the demo database, and
// the exports read the database that the raw import of the same run filled. Failures travel as
// std::runtime_error to main, which prints them and returns 1.
extern char** environ;

namespace {

using bench::Clock;
using bench::median;
using bench::progress;
using bench::secondsSince;
using bench::shown;

// An unset variable, text that is not a whole number, zero and negative values all give the
// fallback, so the row and run counts read here are positive.
qint64 fromEnvironment(const char* name, qint64 fallback) {
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

struct Run {
    double seconds = 0;
    double peakMiB = 0;  // the resident set of the process at its largest
};

// Runs a program with its standard input and output from and to files (empty:
// /dev/null) and waits for it; a failure throws with what it wrote.
Run runProcess(const QString& program, const QStringList& args, const QString& input,
               const QString& output) {
    // One file is enough for all children because they run one after another: each start truncates
    // it, so after a failure it holds only what the failed process wrote.
    const QString errors =
        QDir::tempPath() +
        QStringLiteral("/bench_tools%1.err").arg(QCoreApplication::applicationPid());
    // argv holds bare pointers into these byte arrays, so words must be complete before the
    // pointers are taken and must stay alive and unchanged until the spawn.
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& a : args) words.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const QByteArray in = input.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(input);
    const QByteArray out = output.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(output);
    const QByteArray err = QFile::encodeName(errors);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The clock starts after the arguments and file actions are ready, so the time covers the
    // child's start, work and exit but not this preparation.
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    // posix_spawn reports an error by its return value and does not search PATH, so program has to
    // be a path that can be opened as it stands.
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) throw std::runtime_error("cannot start " + program.toStdString());
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children so far, and a small process after a big one would show the big
    // one's figure.
    if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Linux counts ru_maxrss in KiB, so 65,536 becomes 64 MiB.
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB
    // A child ended by a signal has no exit status and counts as failed, just like one with a
    // nonzero status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QFile text(errors);
        text.open(QIODevice::ReadOnly);
        throw std::runtime_error(QFileInfo(program).fileName().toStdString() + " " +
                                 args.join(u' ').toStdString() + ": " +
                                 text.readAll().toStdString());
    }
    return run;
}

// Holds the whole file in memory, so it is used for the demo's own export and the short scripts.
// The full-size files go through countLines and sameBytes, which read in pieces.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

// Read a piece at a time: a child's peak memory counts the parent's
// resident set at the start (the kernel carries it over the exec), so this
// process stays small.
qint64 countLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    // These are newline bytes, not records: a quoted field with a line break inside adds to the
    // count, so the result can be above the number of rows.
    qint64 lines = 0;
    while (!f.atEnd()) lines += f.read(1 << 16).count('\n');
    return lines;
}

// Files of different length are told apart without reading them. Equal ones are compared 64 KiB at
// a time, which keeps this process small for the reason given at countLines.
bool sameBytes(const QString& a, const QString& b) {
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the exports");
    if (fa.size() != fb.size()) return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16)) return false;
    }
    return true;
}

// An earlier file of the same name is truncated, as happens to schema.sql on each call of
// makeReference. The file is closed on return, before a child is started to read it.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Each database is known by a short name, which is also the name of its folder under root.
struct Bench {
    QString tool;
    QString shell;
    QString root;
    qint64 rows;

    // The name serves as both folder and alias: "raw0" gives --folder <root>/raw0 --alias raw0.
    QStringList target(const QString& name) const {
        return {QStringLiteral("--folder"), root + u'/' + name, QStringLiteral("--alias"), name};
    }
    // The file inside the folder that target names, for opening it directly, past the tool:
    // makeReference reads the schema this way and the shell its export.
    QString databaseFile(const QString& name) const {
        return db::SingleUserDatabaseFile(root + u'/' + name);
    }
    // For the steps whose time is of no interest: the figures are dropped, but a failure still
    // throws.
    void tool0(const QStringList& args, const QString& output = QString()) const {
        runProcess(tool, args, QString(), output);
    }
};

// The demo's employees without pictures, repeated to the number of rows
// with initials of their own; gives the header's fields.
QStringList makeFile(const Bench& b, const QString& path) {
    // The order matters: init creates the database, demo fills it and export-csv reads it. The
    // database stays in place afterwards for makeReference.
    b.tool0(QStringList{QStringLiteral("init")} + b.target(QStringLiteral("demo")));
    b.tool0(QStringList{QStringLiteral("demo")} + b.target(QStringLiteral("demo")));
    const QString exported = b.root + QStringLiteral("/demo.csv");
    b.tool0(QStringList{QStringLiteral("export-csv"), QStringLiteral("Ansatt")} +
                b.target(QStringLiteral("demo")),
            exported);
    const QList<tools::CsvRecord> demo = tools::ParseCsv(QString::fromUtf8(readAll(exported)));
    // Record 0 is the header, so fewer than two records means no employee. The loop below would
    // then divide by zero when it takes i modulo demo.size() - 1.
    if (demo.size() < 2) throw std::runtime_error("the demo made no employees");
    const QStringList header = demo[0].fields;
    const qsizetype picture = header.indexOf(QStringLiteral("BILDE"));
    const qsizetype initials = header.indexOf(QStringLiteral("INITIALER"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the file");
    // The bytes of this file are also the yardstick for the exports: main compares the program's
    // export with it, so header, column order and quoting all count.
    QByteArray text = tools::CsvLine(header).toUtf8();
    for (qint64 i = 0; i < b.rows; ++i) {
        // Goes round the demo's employees and steps over the header. With 5 employees, i = 0 to 4
        // picks records 1 to 5 and i = 5 starts again at record 1.
        QStringList fields = demo[1 + i % (demo.size() - 1)].fields;
        if (picture >= 0) fields[picture].clear();
        QString code;
        // Writes i as a number of four base-26 digits, A for 0, the lowest digit last: 0 is AAAA,
        // 1 is AAAB, 26 is AABA, 27 is AABB. The codes are distinct for up to 26^4 = 456,976 rows.
        for (qint64 n = i, k = 0; k < 4; ++k, n /= 26)
            code.prepend(QChar(static_cast<char16_t>(u'A' + n % 26)));
        fields[initials] = code;
        text += tools::CsvLine(fields).toUtf8();
        // Writing out at about 1 MiB keeps the whole file from gathering in memory, which would
        // raise the peak measured for the children.
        if (text.size() > (1 << 20)) {
            file.write(text);
            text.clear();
        }
    }
    // Writes what is left after the last full piece; for a small file that is all of it.
    file.write(text);
    return header;
}

// The stored employee and history tables and their indexes as the program
// creates them, ordered by bytes, in a database of its own for the shell.
void makeReference(const Bench& b, const QString& file) {
    auto ours = db::SqliteConnection::open(b.databaseFile(QStringLiteral("demo")),
                                           QStringLiteral("R"), false, 10000);
    // sql is null for the indexes SQLite makes by itself for a key or a unique constraint; the
    // table's own statement brings those back. The sort key is 0 for a table and 1 for an index,
    // so each table is created before its indexes.
    const db::Rows schema = ours->query(QStringLiteral(
        "SELECT sql FROM sqlite_master WHERE tbl_name IN ('Ansatt', '_varorer_history') AND sql "
        "IS NOT NULL ORDER BY type = 'index'"));
    QStringList statements;
    for (const QVariantList& row : schema) {
        QString sql = row.value(0).toString();
        sql.replace(QStringLiteral(" COLLATE \"varorer_nb\""), QString())
            .replace(QStringLiteral(" COLLATE varorer_nb"), QString());
        // The replacements match two exact spellings. Another one would get through and fail later
        // inside the shell, so it is stopped here with the statement in the message.
        if (sql.contains(QLatin1String("varorer_nb")))
            throw std::runtime_error("the collation is still in " + sql.toStdString());
        // sqlite_master keeps the statements without their closing semicolon, and the shell needs
        // one to end each.
        statements << sql + u';';
    }
    // CREATE TABLE would fail on a file that already holds the tables. When there is no file,
    // remove does nothing and its result is ignored.
    QFile::remove(file);
    const QString script = b.root + QStringLiteral("/schema.sql");
    writeAll(script, statements.join(u'\n').toUtf8());
    runProcess(b.shell, {file}, script, QString());
}

// One entry for each run. Only the program's own peak is kept, as the memory goal is not measured
// against the shell.
struct Figures {
    std::vector<double> ours, theirs, peak;
    void add(const Run& o, const Run& t) {
        ours.push_back(o.seconds);
        theirs.push_back(t.seconds);
        peak.push_back(o.peakMiB);
    }
};

// Times are medians, but the peak is the largest of the runs, so a single big run is enough to
// miss the memory goal. The ratio may equal its goal: 3 s against 2 s is 1.5 and meets 1.5, while
// a peak of exactly 64 MiB misses. Both the median and the maximum need at least one run.
void row(const QString& path, const QString& reference, const Figures& f, double goal) {
    const double o = median(f.ours);
    const double t = median(f.theirs);
    const double peak = *std::max_element(f.peak.begin(), f.peak.end());
    // The temporary byte arrays live to the end of the whole statement, so the pointers from
    // constData are valid while printf reads them.
    std::printf("| %-24s | %-44s | %7s | %7s | %5s (<= %.1f)%s | %6s (< 64)%s |\n",
                path.toUtf8().constData(), reference.toUtf8().constData(),
                shown(o).toUtf8().constData(), shown(t).toUtf8().constData(),
                shown(o / t).toUtf8().constData(), goal, o / t <= goal ? "  " : " !",
                shown(peak).toUtf8().constData(), peak < 64 ? "  " : " !");
}

}  // namespace

int main(int argc, char** argv) {
    platform::SettleLocalTimeZone();
    // The folder and everything in it is removed when root goes out of scope, on the early returns
    // too. The databases of all runs stay until then, so the disk must hold them together.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/varorer-bench-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "bench_tools: no temporary folder\n");
        return 1;
    }
    bench::UsePrivateFolders(root.path(), {"/runtime"});
    // runProcess hands environ to the children, so what is set here holds for them as well and
    // must be in place before the first one starts.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.path() + QStringLiteral("/runtime")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);

    Bench b;
    b.tool = QStringLiteral(VARORER_DB_BINARY);
    b.shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    b.root = root.path();
    b.rows = fromEnvironment("VARORER_BENCH_ROWS", 100000);
    const int runs = static_cast<int>(fromEnvironment("VARORER_BENCH_RUNS", 3));
    if (b.shell.isEmpty()) {
        std::fprintf(stderr, "bench_tools: the sqlite3 shell is not installed\n");
        return 1;
    }
    try {
        const QString csv = b.root + QStringLiteral("/ansatt.csv");
        const QStringList header = makeFile(b, csv);
        progress(QStringLiteral("%1 employees, %2 MB of CSV")
                     .arg(b.rows)
                     .arg(shown(static_cast<double>(QFileInfo(csv).size()) / 1e6)));
        QStringList columns;
        for (const QString& h : header) columns << db::Dialect::quote(h);
        // The same quoted list, in the order of the CSV header, serves the shell's INSERT, its
        // SELECT from the staging table and its export, so values cannot land in the wrong column.
        const QString list = columns.join(u',');
        // The shell's import: the file into a staging table, then into the
        // indexed table in one statement; with the client layer's settings
        // (WAL, synchronous NORMAL).
        const QString importScript = b.root + QStringLiteral("/import.sql");
        // .separator has to follow .mode csv, which sets the separator to a comma. There is no
        // table named staging yet, so .import creates it with the names in the file's first line
        // and does not load that line as a row.
        writeAll(importScript,
                 (QStringLiteral("PRAGMA journal_mode = WAL;\nPRAGMA synchronous = NORMAL;\n"
                                 ".mode csv\n.separator ;\n.import ") +
                  csv + QStringLiteral(" staging\nINSERT INTO \"Ansatt\" (") + list +
                  QStringLiteral(") SELECT ") + list + QStringLiteral(" FROM staging;\n"))
                     .toUtf8());

        // The same, with the history rows the program writes for the new
        // records: one "ny" row each.
        const QString historyScript = b.root + QStringLiteral("/import-history.sql");
        // Builds on the whole import script, so the two references differ only by this statement.
        // It must come last, since it reads the employees just inserted.
        writeAll(
            historyScript,
            readAll(importScript) +
                "INSERT INTO \"_varorer_history\" (\"LOPENR\", \"TIDSPUNKT\", \"BRUKER\", "
                "\"VERTSBRUKER\", \"POSTID\", \"INITIALER\", \"HENDELSE\") SELECT \"_rid\", "
                "julianday('now') - 2415018.5, 'BENCH', 'bench', \"_rid\", \"INITIALER\", 'ny' "
                "FROM \"Ansatt\";\n");

        // Each of the program's two imports is set against both references, without and with the
        // history rows, so its one measured run goes into two of these.
        Figures raw, rules, exported, rawHistory, rulesHistory;
        for (int run = 0; run < runs; ++run) {
            const QString reference = b.root + QStringLiteral("/reference%1.db").arg(run);
            // A new database for each run and each import: the import starts with an empty table,
            // and no run pays for the rows of the one before.
            makeReference(b, reference);
            const Run shell = runProcess(b.shell, {reference}, importScript, QString());
            const QString withHistory = b.root + QStringLiteral("/history%1.db").arg(run);
            makeReference(b, withHistory);
            const Run shellHistory = runProcess(b.shell, {withHistory}, historyScript, QString());
            const QString rawName = QStringLiteral("raw%1").arg(run);
            const QString rulesName = QStringLiteral("rules%1").arg(run);
            // The databases are created ahead of the timed imports, so init is not part of the
            // figures.
            b.tool0(QStringList{QStringLiteral("init")} + b.target(rawName));
            b.tool0(QStringList{QStringLiteral("init")} + b.target(rulesName));
            const Run ourRaw =
                runProcess(b.tool,
                           QStringList{QStringLiteral("--raw"), QStringLiteral("import-csv"),
                                       QStringLiteral("Ansatt"), csv} +
                               b.target(rawName),
                           QString(), QString());
            const Run ourRules = runProcess(
                b.tool,
                QStringList{QStringLiteral("import-csv"), QStringLiteral("Ansatt"), csv} +
                    b.target(rulesName),
                QString(), QString());
            raw.add(ourRaw, shell);
            rules.add(ourRules, shell);
            rawHistory.add(ourRaw, shellHistory);
            rulesHistory.add(ourRules, shellHistory);

            const QString ourFile = b.root + QStringLiteral("/ours.csv");
            const QString theirFile = b.root + QStringLiteral("/theirs.csv");
            // Reads the file that the program's raw import filled, so both sides export the same
            // rows. The SELECT has no ORDER BY and so does not call for the collation the shell
            // lacks. Its output is checked by line count only.
            const Run theirExport =
                runProcess(b.shell,
                           {QStringLiteral("-csv"), QStringLiteral("-separator"),
                            QStringLiteral(";"), b.databaseFile(rawName),
                            QStringLiteral("SELECT ") + list + QStringLiteral(" FROM \"Ansatt\"")},
                           QString(), theirFile);
            const Run ourExport =
                runProcess(b.tool,
                           QStringList{QStringLiteral("export-csv"), QStringLiteral("Ansatt")} +
                               b.target(rawName),
                           QString(), ourFile);
            exported.add(ourExport, theirExport);
            // Every row went in and came out.
            if (countLines(theirFile) < b.rows)
                throw std::runtime_error("the shell did not export every row");
            // A full round trip: the rows must come back in the order, with the columns and
            // quoting, that makeFile wrote.
            if (!sameBytes(ourFile, csv))
                throw std::runtime_error("the export differs from the imported file");
            // The first arg fills %1 alone, as Qt reads %10 as a marker of its own. The second
            // takes nine strings for %2 to %10 in one go, so their order must follow the text.
            progress(QStringLiteral("run %1: import --raw %2 s (%3 MiB), with the rules %4 s "
                                    "(%5 MiB), sqlite3 .import %6 s (%7 s with the history "
                                    "rows); export %8 s (%9 MiB), sqlite3 -csv %10 s")
                         .arg(run + 1)
                         .arg(shown(ourRaw.seconds), shown(ourRaw.peakMiB), shown(ourRules.seconds),
                              shown(ourRules.peakMiB), shown(shell.seconds),
                              shown(shellHistory.seconds), shown(ourExport.seconds),
                              shown(ourExport.peakMiB), shown(theirExport.seconds)));
        }
        std::printf(
            "\nvarorer-db against the sqlite3 shell, %lld employees (%lld fields, no "
            "pictures), SQLite, median of %d runs\n\n",
            static_cast<long long>(b.rows), static_cast<long long>(header.size()), runs);
        std::printf("| %-24s | %-44s | %7s | %7s | %-18s | %-18s |\n", "Path", "Reference",
                    "ours s", "ref. s", "ratio (goal)", "peak MiB (goal)");
        // Each rule is as wide as its column plus the blank on either side: 24 + 2 = 26, 44 + 2 =
        // 46.
        std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(26, '-').c_str(),
                    std::string(46, '-').c_str(), std::string(9, '-').c_str(),
                    std::string(9, '-').c_str(), std::string(20, '-').c_str(),
                    std::string(20, '-').c_str());
        const QString importReference =
            QStringLiteral("sqlite3 .import + INSERT ... SELECT (bytes)");
        const QString historyReference = QStringLiteral("the same + the history rows");
        row(QStringLiteral("import-csv --raw"), importReference, raw, 2);
        row(QStringLiteral("import-csv --raw"), historyReference, rawHistory, 2);
        row(QStringLiteral("import-csv (the rules)"), importReference, rules, 4);
        row(QStringLiteral("import-csv (the rules)"), historyReference, rulesHistory, 4);
        row(QStringLiteral("export-csv"), QStringLiteral("sqlite3 -csv SELECT"), exported, 1.5);
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_tools: %s\n", e.what());
        return 1;
    }
    return 0;
}
