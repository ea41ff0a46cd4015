// import-csv of long files and streams: the progress line on a terminal, and one
// import at a time in a database.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QScopeGuard>
#include <cerrno>
#include <csignal>
#include <functional>
#include <stdexcept>

#include "data/schema.h"
#include "db/engine.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/sqlite/sqliteconnection.h"
#include "db/table.h"
#include "tests/support/pgserver.h"
#include "tests/support/testenv.h"
#include "tests/tools/toolfixture.h"
#include "tools/csv.h"

namespace {

using tooltest::columnsOf;
using tooltest::ToolRun;
using tooltest::ToolTest;

// The tool with its standard error on a terminal, read while the command
// runs so that it never fills, and its standard input from a descriptor
// when one is given.
class TerminalRun {
  public:
    TerminalRun(const QString& folder, const QStringList& args, int input = -1) {
        if (openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_process.setWorkingDirectory(folder);
        m_process.setChildProcessModifier([slave = m_slave, input] {
            dup2(slave, STDERR_FILENO);
            if (input >= 0) dup2(input, STDIN_FILENO);
        });
        m_process.start(QStringLiteral(VARORER_BINARY_DIR "/tools/varorer-db"), args);
    }
    ~TerminalRun() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
        close(m_slave);
        close(m_master);
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Whether the text shows on the terminal before the command ends.
    bool waitForText(const QString& text) {
        for (;;) {
            drain();
            if (terminal().contains(text)) return true;
            if (m_process.state() == QProcess::NotRunning) return false;
            m_process.waitForFinished(50);
        }
    }
    // The exit code, once the command has ended.
    int finish() {
        while (!m_process.waitForFinished(50)) drain();
        drain();
        return m_process.exitCode();
    }
    QByteArray out() { return m_process.readAllStandardOutput(); }
    QString terminal() const { return QString::fromUtf8(m_seen); }

  private:
    void drain() {
        char chunk[4096];
        for (ssize_t n; (n = read(m_master, chunk, sizeof chunk)) > 0;) m_seen.append(chunk, n);
    }
    int m_master = -1;
    int m_slave = -1;
    QProcess m_process;
    QByteArray m_seen;
};

// Employees with initials of their own, one a line, and a last line.
QByteArray employees(int count, const QByteArray& last = {}) {
    QByteArray text = "INITIALER;NAVN;NOTAT;KJELEDRESS\r\n";
    for (int i = 0; i < count; ++i) {
        const char initials[] = {static_cast<char>('A' + i / 676 % 26),
                                 static_cast<char>('A' + i / 26 % 26),
                                 static_cast<char>('A' + i % 26), 0};
        text += initials + QByteArray(";Bj\xC3\xB8rn ") + QByteArray::number(i) +
                ";\"to\r\nlinjer\";" + QByteArray::number(i % 60) + "\r\n";
    }
    return text + last;
}

// A file larger than the reader's buffer goes in whole, or not at all with
// the line of its bad row. The progress line is written to a terminal only:
// not into a pipe, and not among the rows of an export.
TEST_F(ToolTest, ALongFileStreamsWithProgressOnATerminalOnly) {
    constexpr int kRows = 5000;
    ASSERT_GT(employees(kRows).size(), 2 * tools::CsvReader::kBufferSize);
    for (const QStringList& mode : {QStringList(), QStringList{QStringLiteral("--raw")}}) {
        const QStringList target{QStringLiteral("--folder"),
                                 m_env.root() + QStringLiteral("/lang") + mode.join(QString()),
                                 QStringLiteral("--alias"), QStringLiteral("Lang")};
        ASSERT_EQ(run(QStringList{QStringLiteral("init")} + target).code, 0);
        // Every row but the last is good; its line counts the quoted breaks.
        const ToolRun bad = run(
            mode +
            QStringList{QStringLiteral("import-csv"), QStringLiteral("Ansatt"),
                        csvFile(QStringLiteral("bad.csv"), employees(kRows, "ZZZ;Siste;;x\r\n"))} +
            target);
        EXPECT_EQ(bad.code, 1);
        EXPECT_EQ(bad.err.count(u'\n'), 1) << bad.err.toStdString();
        EXPECT_TRUE(bad.err.startsWith(QStringLiteral("varorer-db: linje %1: ").arg(2 * kRows + 2)))
            << bad.err.toStdString();
        EXPECT_TRUE(bad.err.contains(QStringLiteral("KJELEDRESS")));
        EXPECT_EQ(rows(QStringLiteral("Ansatt"), target), 0);

        const QString good = csvFile(QStringLiteral("good.csv"), employees(kRows));
        const ToolRun piped =
            run(mode + QStringList{QStringLiteral("import-csv"), QStringLiteral("Ansatt"), good} +
                target);
        ASSERT_EQ(piped.code, 0) << piped.err.toStdString();
        EXPECT_EQ(piped.out.toStdString(), "import-csv: 5000 poster importert i Ansatt\n");
        EXPECT_EQ(piped.err.toStdString(), "");
        const ToolRun exported =
            run(QStringList{QStringLiteral("export-csv"), QStringLiteral("Ansatt")} + target);
        EXPECT_EQ(exported.err.toStdString(), "");
        const QList<tools::CsvRecord> back = tools::ParseCsv(exported.out);
        ASSERT_EQ(back.size(), kRows + 1);
        const qsizetype notat = back[0].fields.indexOf(QStringLiteral("NOTAT"));
        const qsizetype name = back[0].fields.indexOf(QStringLiteral("NAVN"));
        EXPECT_EQ(back[kRows].fields.value(notat), QStringLiteral("to\r\nlinjer"));
        EXPECT_EQ(back[kRows].fields.value(name), QStringLiteral("Bjørn %1").arg(kRows - 1));
    }

    // The same commands with their standard error on a terminal.
    const auto onTerminal = [&](const QStringList& args, QByteArray* out) {
        TerminalRun command(m_env.root(), args);
        EXPECT_EQ(command.finish(), 0) << command.terminal().toStdString();
        if (out) *out = command.out();
        return command.terminal();
    };
    const QStringList fresh{QStringLiteral("--folder"), m_env.root() + QStringLiteral("/tty"),
                            QStringLiteral("--alias"), QStringLiteral("Tty")};
    ASSERT_EQ(run(QStringList{QStringLiteral("init")} + fresh).code, 0);
    QByteArray out;
    const QString imported =
        onTerminal(QStringList{QStringLiteral("import-csv"), QStringLiteral("Ansatt"),
                               csvFile(QStringLiteral("tty.csv"), employees(kRows))} +
                       fresh,
                   &out);
    EXPECT_TRUE(imported.contains(QStringLiteral("\rimport-csv: 4096 poster, ")))
        << imported.toStdString();
    EXPECT_TRUE(imported.contains(QStringLiteral(" poster/s"))) << imported.toStdString();
    EXPECT_EQ(out.toStdString(), "import-csv: 5000 poster importert i Ansatt\n");
    const QString exportedOnTerminal = onTerminal(
        QStringList{QStringLiteral("export-csv"), QStringLiteral("Ansatt")} + fresh, &out);
    EXPECT_TRUE(exportedOnTerminal.contains(QStringLiteral("\rexport-csv: 4096 poster, ")))
        << exportedOnTerminal.toStdString();
    EXPECT_FALSE(out.contains("poster/s"));
    EXPECT_EQ(tools::ParseCsv(QString::fromUtf8(out)).size(), kRows + 1);
}

// Writes all the bytes, blocking while the pipe is full; false when the
// reader went away.
bool writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.constData() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Two imports into the same numbered table, on both backends: while the
// first holds its transaction, a second waits for it for a time of its own
// and then gives up with its line and nothing imported; one that may wait
// long enough goes in after the first, with the numbers after its numbers.
// The first is held by its input, a pipe the test feeds and closes.
TEST_F(ToolTest, ASecondImportWaitsForTheFirst) {
    struct IgnoreBrokenPipe {
        IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }
        ~IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_DFL); }
    } ignore;
    const QString second = csvFile(QStringLiteral("b.csv"), "NAVN\r\nB\r\n");
    const QStringList local;
    for (const QStringList& target :
         {local, serverTarget(QStringLiteral("vent%1").arg(QCoreApplication::applicationPid()))}) {
        const char* backend = target.isEmpty() ? "SQLite" : "PostgreSQL";
        ASSERT_EQ(run(QStringList{QStringLiteral("init")} + target).code, 0) << backend;
        int input[2];
        ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
        const auto closeInput = qScopeGuard([&] {
            for (int& fd : input) {
                if (fd >= 0) close(std::exchange(fd, -1));
            }
        });
        TerminalRun first(m_env.root(),
                          QStringList{QStringLiteral("import-csv"), QStringLiteral("REISER"),
                                      QStringLiteral("/dev/stdin")} +
                              target,
                          input[0]);
        close(std::exchange(input[0], -1));
        // Once the pipe has taken all of this, the first import has read past
        // its first buffer, so it has stored the rows of that: it holds its
        // transaction until the pipe is closed.
        const qsizetype bytes = fcntl(input[1], F_GETPIPE_SZ) + 4 * tools::CsvReader::kBufferSize;
        QByteArray file = "NAVN;NOTAT\r\n";
        int claims = 0;
        while (file.size() < bytes)
            file += 'A' + QByteArray::number(claims++) + ';' + QByteArray(8000, 'x') + "\r\n";
        ASSERT_TRUE(writeAll(input[1], file)) << backend << ": " << first.terminal().toStdString();

        TerminalRun impatient(
            m_env.root(),
            QStringList{QStringLiteral("--wait"), QStringLiteral("1"), QStringLiteral("import-csv"),
                        QStringLiteral("REISER"), second} +
                target);
        EXPECT_EQ(impatient.finish(), 1) << backend;
        EXPECT_TRUE(impatient.terminal().contains(QStringLiteral("venter på en annen import …")))
            << backend << ": " << impatient.terminal().toStdString();
        EXPECT_TRUE(impatient.terminal().contains(
            QStringLiteral("varorer-db: linje 2: ga opp etter 1 s: en annen import i databasen "
                           "er ikke ferdig (ingenting importert)")))
            << backend << ": " << impatient.terminal().toStdString();

        TerminalRun patient(
            m_env.root(),
            QStringList{QStringLiteral("import-csv"), QStringLiteral("REISER"), second} + target);
        ASSERT_TRUE(patient.waitForText(QStringLiteral("venter på en annen import …")))
            << backend << ": " << patient.terminal().toStdString();
        close(std::exchange(input[1], -1));
        EXPECT_EQ(first.finish(), 0) << backend << ": " << first.terminal().toStdString();
        EXPECT_EQ(patient.finish(), 0) << backend << ": " << patient.terminal().toStdString();
        EXPECT_EQ(patient.out().toStdString(), "import-csv: 1 poster importert i REISER\n");
        const QList<QStringList> stored = columnsOf(
            run(QStringList{QStringLiteral("export-csv"), QStringLiteral("REISER")} + target).out,
            {QStringLiteral("REGNR"), QStringLiteral("NAVN")});
        ASSERT_EQ(stored.size(), claims + 1) << backend;
        EXPECT_EQ(stored.first(), (QStringList{QStringLiteral("1"), QStringLiteral("A0")}));
        EXPECT_EQ(stored.last(), (QStringList{QString::number(claims + 1), QStringLiteral("B")}))
            << backend;
    }
}

}  // namespace
