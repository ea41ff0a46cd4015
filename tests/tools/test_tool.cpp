/*
 * Runs the command line tool as a child process on databases made for the test, and checks its
 * exit code, its two output streams and what the tables hold afterwards. ToolTest starts the
 * binary, writes its input files and counts rows through a further export; server databases it
 * hands out are dropped in TearDown. TerminalRun takes over where standard error must be a
 * terminal or the input a pipe that the test holds open. The CSV tests call the reader directly,
 * without a database. Order matters in the rest: init makes the tables that demo, imports and
 * exports then need.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <cerrno>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <utility>

#include "data/schema.h"
#include "db/engine.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/sqlite/sqliteconnection.h"
#include "db/table.h"
#include "tests/support/pgserver.h"
#include "tests/support/testenv.h"
#include "tools/csv.h"

namespace {

// A byte string that may hold NUL bytes.
template <std::size_t N>
QByteArray raw(const char (&text)[N]) {
    // N counts the zero that ends the literal, so N - 1 is the number of bytes written in it. A
    // constructor that looks for the end itself would cut "Ol\0a" down to "Ol".
    return QByteArray(text, N - 1);
}

// Every record of the bytes, read through a buffer of the given size.
QList<tools::CsvRecord> readCsv(QByteArray bytes, qsizetype bufferSize) {
    // QBuffer works on the byte array it is pointed at. The argument is taken by value, so that
    // array lives as long as the device and the reader do.
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    tools::CsvReader reader(device, bufferSize);
    QList<tools::CsvRecord> records;
    // One record is filled again and again, and the list keeps a copy of each. The loop ends when
    // next returns false; bad input leaves it by an exception instead, and the records read so far
    // are lost to the caller.
    tools::CsvRecord record;
    while (reader.next(record)) records << record;
    return records;
}

// Both streams are decoded from UTF-8. The tests expect code 0 for success, 1 for a command that
// ran and failed, and 2 for a command line that was refused.
struct ToolRun {
    int code;
    QString out;
    QString err;
};

// The tool with its standard error on a terminal, read while the command
// runs so that it never fills, and its standard input from a descriptor
// when one is given.
class TerminalRun {
  public:
    // The terminal is opened before the process starts, because the child needs its slave end at
    // once. An input of -1 leaves standard input to QProcess.
    TerminalRun(const QString& folder, const QStringList& args, int input = -1) {
        if (openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        // Without O_NONBLOCK the read in drain would hang as soon as the terminal had nothing more
        // to give, and the loops that watch the process would stand still.
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_process.setWorkingDirectory(folder);
        // This runs in the child between fork and exec, after QProcess has set up its own
        // channels, so it overrides them and must keep to plain system calls such as dup2. The
        // copies dup2 makes are not closed on exec, so a descriptor opened with O_CLOEXEC still
        // reaches the tool as its standard input.
        m_process.setChildProcessModifier([slave = m_slave, input] {
            dup2(slave, STDERR_FILENO);
            if (input >= 0) dup2(input, STDIN_FILENO);
        });
        // Standard out stays on the pipe of QProcess, which is how out() and terminal() can tell
        // the two streams apart.
        m_process.start(QStringLiteral(VARORER_BINARY_DIR "/tools/varorer-db"), args);
    }
    // A test that returns early can leave the command running, for example an import still waiting
    // for its input. It is killed and waited for before the terminal is closed.
    ~TerminalRun() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
        close(m_slave);
        close(m_master);
    }
    // A copy would close the same two descriptors a second time.
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Whether the text shows on the terminal before the command ends.
    bool waitForText(const QString& text) {
        // The terminal is read and searched before the state is looked at, so the text counts even
        // if the command has just ended. The wait of 50 ms sets the pace, and it is also what lets
        // QProcess notice the end, as no event loop runs meanwhile. There is no limit of its own:
        // the loop lasts until the text shows or the command ends.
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
        // Picks up what the command wrote between the last read in the loop and its end, which is
        // where a final error message would be.
        drain();
        return m_process.exitCode();
    }
    // Takes what QProcess has buffered out of it, so a second call gives just what has come since.
    QByteArray out() { return m_process.readAllStandardOutput(); }
    // The collected bytes are decoded as a whole on each call, so a character split between two
    // reads comes out right. A terminal normally turns a line feed into CR LF, so callers search
    // this text for parts and do not compare it whole.
    QString terminal() const { return QString::fromUtf8(m_seen); }

  private:
    void drain() {
        char chunk[4096];
        // Reads until nothing is waiting. A read that fails because the terminal is empty gives -1
        // and ends the loop just as an end of file would.
        for (ssize_t n; (n = read(m_master, chunk, sizeof chunk)) > 0;) m_seen.append(chunk, n);
    }
    int m_master = -1;
    // Kept open here until the destructor, so the terminal still has a holder of this end after
    // the child has gone.
    int m_slave = -1;
    QProcess m_process;
    QByteArray m_seen;
};

// The base class supplies m_env, with the root folder, the settings folder and the application
// data that the paths below are built from.
class ToolTest : public testsupport::EnvTest {
  protected:
    ToolRun run(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(m_env.root());
        p.start(QStringLiteral(VARORER_BINARY_DIR "/tools/varorer-db"), args);
        // The limit is two minutes. While it waits QProcess also takes in the output, so a long
        // export does not stall on a full pipe. A timeout is reported with EXPECT, and the result
        // is still returned.
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // The files lie in the root folder, and the tests use a name such as r.csv again for case
    // after case. A path is therefore good until the next call with the same name.
    QString csvFile(const QString& name, const QByteArray& text) {
        const QString path = m_env.root() + u'/' + name;
        testsupport::WriteFileBytes(path, text);
        return path;
    }
    // The options that reach a fresh database on the test server, which
    // init then creates; the password through the environment.
    QStringList serverTarget(const QString& database) {
        testsupport::PgServer& server = testsupport::PgServer::shared();
        m_env.setVariable("PGPASSWORD", server.password());
        // The name is noted before init has made the database, so that TearDown knows it however
        // the test ends.
        m_databases << database;
        return {QStringLiteral("--server"),
                QStringLiteral("kontor@127.0.0.1:") + QString::number(server.port()),
                QStringLiteral("--user"),
                server.user(),
                QStringLiteral("--alias"),
                database};
    }
    // The server is asked for inside the loop, so a test that used local databases alone does not
    // touch it here.
    void TearDown() override {
        for (const QString& d : std::as_const(m_databases))
            testsupport::PgServer::shared().dropDatabase(d);
    }
    QStringList m_databases;
    // The file the tool uses when no folder, server or alias is given. Tests open it directly to
    // store or look at what the commands themselves would not show.
    QString localFile() const {
        return db::SingleUserDatabaseFile(m_env.appData() + QStringLiteral("/Tarvenor/data/ff2"));
    }
    // Counts by way of the tool's own export and takes off the header, so an export of 5001
    // records is 5000 rows and a table with nothing but its header is 0. The extra arguments are
    // the target options.
    int rows(const QString& table, const QStringList& extra = {}) {
        const ToolRun r = run(QStringList{QStringLiteral("export-csv"), table} + extra);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return static_cast<int>(tools::ParseCsv(r.out).size()) - 1;
    }
};

TEST(Csv, QuotingRoundTrip) {
    // Four of these try the quoting: the separator, quotes, a line break and an empty text. The
    // decimal comma is no separator and must pass as it is.
    const QStringList fields{QStringLiteral("a;b"), QStringLiteral("si \"hei\""),
                             QStringLiteral("to\nlinjer"), QString(), QStringLiteral("1,5")};
    const QList<tools::CsvRecord> back =
        tools::ParseCsv(tools::CsvLine(fields) + tools::CsvLine({QStringLiteral("x")}));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].fields, fields);
    EXPECT_EQ(back[1].line, 3);  // the quoted line break counts
    EXPECT_THROW(tools::ParseCsv(QStringLiteral("a;\"open\n")), std::runtime_error);
}

// What a reader would otherwise change unseen is refused, with its line.
TEST(Csv, RefusesWhatItWouldChange) {
    const struct {
        QByteArray bytes;
        const char* message;  // empty: accepted
    } cases[] = {
        {"a;\"Ola\"xyz\r\n", "linje 1: tekst etter det avsluttende anførselstegnet i et felt"},
        {"a\r\nb;\"Ola\" \r\n", "linje 2: tekst etter det avsluttende anførselstegnet i et felt"},
        {"a\r\n\"to\nlinjer\"\"x\"y\r\n",
         "linje 3: tekst etter det avsluttende anførselstegnet i et felt"},
        {"a;b\r\n\"c;\r\n", "linje 2: et felt i anførselstegn er ikke avsluttet"},
        {"a;b\r\nc;d\r\ne;Bj\xF8rn\r\n", "linje 3: teksten er ikke gyldig UTF-8"},
        {"a;b\r\nc;\xC3", "linje 2: teksten er ikke gyldig UTF-8"},
        {"a;\xED\xA0\x80\r\n", "linje 1: teksten er ikke gyldig UTF-8"},
        {"\xEF\xBB\xBF"
         "a;\"Bj\xC3\xB8rn\";\"\"\r\n",
         ""},
    };
    // Whatever the buffer's size, so wherever the bytes are split.
    for (const auto& c : cases) {
        // The sizes go from 4 bytes, the length of the longest UTF-8 character, to one more than
        // the input, where a single read takes it whole.
        for (qsizetype size = 4; size <= c.bytes.size() + 1; ++size) {
            try {
                // Both outcomes are checked. When nothing is thrown the expected message must be
                // empty, and when something is thrown its text must equal the expected one, so the
                // accepted case fails if it is refused.
                const QList<tools::CsvRecord> records = readCsv(c.bytes, size);
                EXPECT_STREQ(c.message, "") << c.bytes.toStdString();
                ASSERT_EQ(records.size(), 1);
                EXPECT_EQ(records[0].fields,
                          (QStringList{QStringLiteral("a"), QStringLiteral("Bjørn"), QString()}));
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), std::string(c.message))
                    << c.bytes.toStdString() << " buffer " << size;
            }
        }
    }
    // A carriage return that ends no line is data.
    EXPECT_EQ(tools::ParseCsv(QStringLiteral("a\rb;c\r\n"))[0].fields,
              (QStringList{QStringLiteral("a\rb"), QStringLiteral("c")}));
}

// The reader's buffer may end anywhere: inside a quoted line break, between
// the bytes of a character, between the CR and LF of a line end, after the
// first quote of a doubled one or inside the byte order mark. Every split
// reads the same records on the same lines.
TEST(Csv, ReadsTheSameRecordsWhereverTheBufferEnds) {
    // The lines are: 1 the header after the mark, 2 and 3 one record with a quoted break, 4 blank,
    // 5 characters of two, three and four bytes and a lone CR, 6 quoted fields, and 7 without a
    // line end.
    const QByteArray bytes =
        "\xEF\xBB\xBF"
        "navn;notat;pris\r\n"
        "\"Bj\xC3\xB8rn\";\"to\r\nlinjer \"\"sitert\"\"\";1,5\r\n"
        "\r\n"
        "\xE2\x82\xAC;\xF0\x9D\x84\x9E\xC3\xA6;a\rb\r\n"
        "\"\";\"x;y\"\r\n"
        "slutt;uten;linjeskift";
    const QList<tools::CsvRecord> expected{
        {1, {QStringLiteral("navn"), QStringLiteral("notat"), QStringLiteral("pris")}},
        {2,
         {QStringLiteral("Bjørn"), QStringLiteral("to\r\nlinjer \"sitert\""),
          QStringLiteral("1,5")}},
        {5, {QStringLiteral("€"), QStringLiteral("𝄞æ"), QStringLiteral("a\rb")}},
        {6, {QString(), QStringLiteral("x;y")}},
        {7, {QStringLiteral("slutt"), QStringLiteral("uten"), QStringLiteral("linjeskift")}},
    };
    for (qsizetype size = 4; size <= bytes.size() + 1; ++size) {
        const QList<tools::CsvRecord> records = readCsv(bytes, size);
        // Asserted for each size before the records are matched by index, as a surplus record
        // would otherwise reach past the expected ones.
        ASSERT_EQ(records.size(), expected.size()) << "buffer " << size;
        for (qsizetype i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].line, expected[i].line) << "buffer " << size;
            EXPECT_EQ(records[i].fields, expected[i].fields) << "buffer " << size;
        }
    }
    // A bad byte in the second line of a quoted field names that line, and
    // a character cut off by the end of the file the last one.
    for (qsizetype size : {4, 5, 7, 64 * 1024}) {
        // The inner catch checks the text and throws again, so that EXPECT_THROW still sees the
        // exception. Without the second throw, a refusal would look the same as an input that was
        // accepted.
        EXPECT_THROW(
            {
                try {
                    readCsv("a\r\n\"en\r\nto\xFF\"\r\n", size);
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "linje 3: teksten er ikke gyldig UTF-8");
                    throw;
                }
            },
            std::runtime_error);
        EXPECT_THROW(
            {
                try {
                    // E2 82 are the first two of the three bytes of the euro sign. Nothing follows
                    // them, so the fault shows only at the end of the input.
                    readCsv("a\r\nb;\xE2\x82", size);
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "linje 2: teksten er ikke gyldig UTF-8");
                    throw;
                }
            },
            std::runtime_error);
    }
}

// Bytes as printf's format writes them back, whatever they are.
QString octalEscapes(const QByteArray& bytes) {
    // Each byte becomes a backslash and exactly three octal digits: CR is \015 and EF is \357. The
    // fixed width keeps a digit that follows from being read into the escape, and the cast keeps
    // bytes above 7F from turning negative.
    QString escaped;
    for (const char c : bytes)
        escaped += QStringLiteral("\\%1").arg(static_cast<unsigned char>(c), 3, 8, QChar(u'0'));
    return escaped;
}

// From a pipe a read returns what has arrived so far: the byte order mark
// may come alone or in parts, the records in the reads after it.
TEST(Csv, ReadsAPipeThatHandsOverTheStartInParts) {
    // The mark comes alone, then cut after its first byte, then not at all but with the line end
    // apart. The literals are broken after \xBF because a following a is a hex digit and would be
    // read into the escape.
    const QList<QByteArrayList> cases{
        {"\xEF\xBB\xBF", "a;b\r\n"},
        {"\xEF",
         "\xBB\xBF"
         "a;b\r\n"},
        {"a;b", "\r\n"},
    };
    for (const QByteArrayList& chunks : cases) {
        // The chunks are shown in hex when a check fails, since a byte order mark would not be
        // seen in the message.
        SCOPED_TRACE(chunks.join('|').toHex(' ').toStdString());
        // The writer sends each chunk once it has a line on its input.
        QStringList arguments{QStringLiteral("-c"),
                              QStringLiteral("for c; do printf \"$c\"; read x; done"),
                              QStringLiteral("sh")};
        for (const QByteArray& chunk : chunks) arguments << octalEscapes(chunk);
        // The script prints one chunk and then blocks in read, so the second chunk cannot arrive
        // before the test writes to it. This is what makes the first read short on each run and
        // not just by chance.
        QProcess writer;
        writer.start(QStringLiteral("sh"), arguments);
        ASSERT_TRUE(writer.waitForReadyRead(30000));
        // The reader's first read finds the first chunk and nothing more.
        ASSERT_EQ(writer.bytesAvailable(), chunks[0].size());
        // One line for each chunk lets the script run to its end. The rest arrives while the
        // reader is already at work, so a short read must not be taken for the end of the file.
        writer.write(QByteArray(chunks.size(), '\n'));
        tools::CsvReader reader(writer);
        QList<QStringList> records;
        tools::CsvRecord record;
        while (reader.next(record)) records << record.fields;
        // One record of two fields in all three cases: the mark is gone whether it came whole or
        // in parts, and no text is lost or split where the chunks meet.
        EXPECT_EQ(records, (QList<QStringList>{{QStringLiteral("a"), QStringLiteral("b")}}));
        writer.waitForFinished();
    }
}

TEST_F(ToolTest, HelpAndBadCommandsInNorwegian) {
    const ToolRun help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    // Beside the names of commands and options, the placeholder and the standard value of --wait
    // are looked for.
    for (const char* command :
         {"init", "demo", "import-csv", "export-csv", "check", "--folder", "--alias", "--server",
          "--user", "--force", "--wait <sekunder>", "(standard 300)"}) {
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(command))) << command;
    }
    for (const char* norwegian :
         {"Bruk:", "Kommandoer:", "Valg:", "Viser denne hjelpen", "Lokal databasemappe"}) {
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(norwegian))) << norwegian << "\n"
                                                                     << help.out.toStdString();
    }
    // Words an English help would have. The Norwegian texts above could all be there and some
    // English ones still be mixed in, so their absence is checked by itself.
    for (const char* english :
         {"Usage", "Options", "Displays", "Commands", "create the", "Local database"}) {
        EXPECT_FALSE(help.out.contains(QString::fromLatin1(english))) << english;
    }
    // Each of these is a fault of the command line alone, which is why code 2 is expected without
    // any database having been made. An option may stand before or after the command, and its
    // value may follow as a word or after an equals sign.
    const struct {
        QStringList args;
        const char* message;
    } bad[] = {
        {{}, "varorer-db: ingen kommando er gitt; se --help"},
        {{QStringLiteral("frobnicate")}, "varorer-db: ukjent kommando frobnicate; se --help"},
        {{QStringLiteral("export-csv")}, "varorer-db: export-csv tar ett argument; se --help"},
        {{QStringLiteral("init"), QStringLiteral("x")},
         "varorer-db: init tar ingen argumenter; se --help"},
        {{QStringLiteral("import-csv"), QStringLiteral("Ansatt")},
         "varorer-db: import-csv tar 2 argumenter; se --help"},
        {{QStringLiteral("--frob"), QStringLiteral("init")},
         "varorer-db: ukjent valg: frob; se --help"},
        {{QStringLiteral("init"), QStringLiteral("--alias")},
         "varorer-db: valget --alias mangler en verdi; se --help"},
        {{QStringLiteral("--force=ja"), QStringLiteral("init")},
         "varorer-db: valget --force tar ingen verdi; se --help"},
        {{QStringLiteral("--wait"), QStringLiteral("snart"), QStringLiteral("init")},
         "varorer-db: valget --wait må være et helt antall sekunder; se --help"},
        {{QStringLiteral("--wait=-1"), QStringLiteral("init")},
         "varorer-db: valget --wait må være et helt antall sekunder; se --help"},
    };
    for (const auto& b : bad) {
        const ToolRun r = run(b.args);
        EXPECT_EQ(r.code, 2) << b.args.join(u' ').toStdString();
        // The whole of standard error is compared, apart from the outer white space, so nothing
        // may be written beside the one message.
        EXPECT_EQ(r.err.trimmed().toStdString(), std::string(b.message));
    }
    // This command line is in order, so the code is 1 and not 2: the command starts and then finds
    // no database, as no init has run in this test.
    const ToolRun early = run({QStringLiteral("demo")});
    EXPECT_EQ(early.code, 1);
    EXPECT_TRUE(early.err.contains(QStringLiteral("kjør init først"))) << early.err.toStdString();
}

TEST_F(ToolTest, InitDemoExportAndCheckOnALocalDatabase) {
    const ToolRun init = run({QStringLiteral("init")});
    ASSERT_EQ(init.code, 0) << init.err.toStdString();
    // The first init reports 31 tables and the second 0, so running it again on a finished
    // database succeeds and creates nothing.
    EXPECT_TRUE(init.out.contains(QStringLiteral("31 tabeller"))) << init.out.toStdString();
    EXPECT_TRUE(run({QStringLiteral("init")}).out.contains(QStringLiteral("0 tabeller")));
    const ToolRun clean = run({QStringLiteral("check")});
    EXPECT_EQ(clean.code, 0);
    EXPECT_EQ(clean.out.toStdString(), "check: alle tabeller stemmer\n");
    const ToolRun demo = run({QStringLiteral("demo")});
    ASSERT_EQ(demo.code, 0) << demo.err.toStdString();
    const int employees = rows(QStringLiteral("Ansatt"));
    EXPECT_GE(employees, 30);
    // A second demo leaves a register with employees alone.
    EXPECT_EQ(run({QStringLiteral("demo")}).code, 0);
    EXPECT_EQ(rows(QStringLiteral("Ansatt")), employees);
    // The name is given in lower case here and as Ansatt elsewhere, so tables are found whatever
    // the case of the letters.
    const QList<tools::CsvRecord> people =
        tools::ParseCsv(run({QStringLiteral("export-csv"), QStringLiteral("ansatt")}).out);
    ASSERT_FALSE(people.isEmpty());
    EXPECT_EQ(people[0].fields.first(), QStringLiteral("INITIALER"));
    EXPECT_TRUE(people[0].fields.contains(QStringLiteral("BILDE")));

    // A table that went missing is named by the check.
    {
        // The table is dropped behind the tool's back, and the block lets go of the connection
        // before check opens the file.
        auto c = db::SqliteConnection::open(localFile(), QStringLiteral("S"), false, 1000);
        c->execute(QStringLiteral("DROP TABLE \"KM\""));
    }
    // A difference found gives code 1, but it is reported on standard out, as the result of the
    // command and not as an error.
    const ToolRun check = run({QStringLiteral("check")});
    EXPECT_EQ(check.code, 1);
    EXPECT_TRUE(check.out.contains(QStringLiteral("KM: tabellen finnes ikke")))
        << check.out.toStdString();
}

TEST_F(ToolTest, AnImportIsAllOrNothing) {
    ASSERT_EQ(run({QStringLiteral("init")}).code, 0);
    const QString bad = csvFile(QStringLiteral("bad.csv"),
                                "INITIALER;NAVN;KJELEDRESS;START\r\n"
                                "AA;Anne;50;01.02.2003\r\n"
                                "\"BB\";\"Bj\xC3\xB8rn; med semikolon\";52;\r\n"
                                "CC;Cecilie;70000;\r\n");
    const ToolRun failed = run({QStringLiteral("import-csv"), QStringLiteral("Ansatt"), bad});
    EXPECT_EQ(failed.code, 1);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("linje 4:"))) << failed.err.toStdString();
    EXPECT_TRUE(failed.err.contains(QStringLiteral("KJELEDRESS")));
    EXPECT_EQ(rows(QStringLiteral("Ansatt")), 0);

    const struct {
        QByteArray text;
        const char* reason;
    } refused[] = {
        {"INITIALER;UKJENT\r\nAA;1\r\n", "ukjent felt"},
        {"INITIALER;NAVN\r\nAA\r\n", "linje 2:"},
        {"INITIALER;START\r\nAA;31.02.2011\r\n", "linje 2:"},
    };
    for (const auto& r : refused) {
        const ToolRun result = run({QStringLiteral("import-csv"), QStringLiteral("Ansatt"),
                                    csvFile(QStringLiteral("r.csv"), r.text)});
        EXPECT_EQ(result.code, 1) << r.text.toStdString();
        EXPECT_TRUE(result.err.contains(QString::fromLatin1(r.reason))) << result.err.toStdString();
    }

    // The import into the same table succeeds after the failed ones, so they left neither rows nor
    // a lock behind.
    const QString good = csvFile(QStringLiteral("good.csv"),
                                 "INITIALER;NAVN;FASTLONN;FASTANSATT\r\nAA;Anne;450000,50;Ja\r\nBB;"
                                 "\"Bj\xC3\xB8rn\";;Nei\r\n");
    const ToolRun ok = run({QStringLiteral("import-csv"), QStringLiteral("Ansatt"), good});
    ASSERT_EQ(ok.code, 0) << ok.err.toStdString();
    const QList<tools::CsvRecord> back =
        tools::ParseCsv(run({QStringLiteral("export-csv"), QStringLiteral("Ansatt")}).out);
    ASSERT_EQ(back.size(), 3);
    // An export writes the fields of the table and not just the four in the file, so the positions
    // are looked up in its header.
    const qsizetype salary = back[0].fields.indexOf(QStringLiteral("FASTLONN"));
    // Read as a number and written again, so the trailing zero of 450000,50 is gone.
    EXPECT_EQ(back[1].fields[salary], QStringLiteral("450000,5"));
    EXPECT_EQ(back[2].fields[1 + back[0].fields.indexOf(QStringLiteral("NAVN")) - 1],
              QStringLiteral("Bjørn"));
}

// The values of some fields of every exported row, in file order.
QList<QStringList> columnsOf(const QString& csv, const QStringList& names) {
    // The header gives the position of each name. A name it lacks is found at -1, and value()
    // answers with an empty string for that, so a misspelt field shows up as empty values and not
    // as a crash.
    const QList<tools::CsvRecord> records = tools::ParseCsv(csv);
    QList<QStringList> rows;
    // The header is read from the first record, so an empty list must be turned away before that.
    if (records.isEmpty()) return rows;
    for (qsizetype r = 1; r < records.size(); ++r) {
        QStringList row;
        for (const QString& n : names) row << records[r].fields.value(records[0].fields.indexOf(n));
        rows << row;
    }
    return rows;
}

// An import runs the rules of a post in the program, with the program's
// settings: a time entry is filled from the one before and its hours split
// by the working day; --raw stores the values as they stand.
TEST_F(ToolTest, AnImportRunsTheRulesOfAPostUnlessRaw) {
    // The settings have to be in place before the import starts. They put the end of the working
    // day at 16:00 and a break of 30 minutes at 11:30.
    testsupport::WriteFileBytes(m_env.etcFolder() + QStringLiteral("TARVENOR.INI"),
                                "[STANDARD]\r\nArbeid_ArbeidstidSlutt=16:00\r\n"
                                "Arbeid_PauseTid1=11:30\r\nArbeid_PauseLengd1=30\r\n");
    // 04.01.2027 is a Monday.
    const QString entries = csvFile(QStringLiteral("timer.csv"),
                                    "DATO;FRA;TIL;INITIALER\r\n"
                                    "04.01.2027;7;17;KO\r\n"
                                    ";0800;1600;\r\n");
    const QStringList fields{QStringLiteral("DATO"),      QStringLiteral("FRA"),
                             QStringLiteral("TIL"),       QStringLiteral("INITIALER"),
                             QStringLiteral("TIMER"),     QStringLiteral("OVERTID_50"),
                             QStringLiteral("OVERTID_10")};
    const QStringList local;
    for (const QStringList& target :
         {local,
          serverTarget(QStringLiteral("regler%1").arg(QCoreApplication::applicationPid()))}) {
        ASSERT_EQ(run(QStringList{QStringLiteral("init")} + target).code, 0);
        const ToolRun in = run(
            QStringList{QStringLiteral("import-csv"), QStringLiteral("TIMER"), entries} + target);
        ASSERT_EQ(in.code, 0) << in.err.toStdString();
        // From 7 to 17 is 10 hours, and less the half hour of break 9,5: 7,5 in TIMER and 2 in
        // OVERTID_50. From 8 to 16 is 8 hours, less the break 7,5, with nothing over. Both
        // backends must give the same.
        EXPECT_EQ(
            columnsOf(
                run(QStringList{QStringLiteral("export-csv"), QStringLiteral("TIMER")} + target)
                    .out,
                fields),
            (QList<QStringList>{{QStringLiteral("04.01.2027 00:00:00"), QStringLiteral("07:00"),
                                 QStringLiteral("17:00"), QStringLiteral("KO"),
                                 QStringLiteral("7,5"), QStringLiteral("2"), QStringLiteral("0")},
                                {QStringLiteral("04.01.2027 00:00:00"), QStringLiteral("08:00"),
                                 QStringLiteral("16:00"), QStringLiteral("KO"),
                                 QStringLiteral("7,5"), QStringLiteral("0"), QStringLiteral("0")}}))
            << target.join(u' ').toStdString();
    }

    // The raw import gets a folder of its own, so that the rows the rules have filled in are not
    // among those it is compared with.
    const QStringList copy{QStringLiteral("--folder"), m_env.root() + QStringLiteral("/raa"),
                           QStringLiteral("--alias"), QStringLiteral("Raa")};
    ASSERT_EQ(run(QStringList{QStringLiteral("init")} + copy).code, 0);
    ASSERT_EQ(run(QStringList{QStringLiteral("--raw"), QStringLiteral("import-csv"),
                              QStringLiteral("TIMER"), entries} +
                  copy)
                  .code,
              0);
    // The same file without the rules: 7 stays 7, the second row keeps its empty date and
    // initials, and none of the hour fields is worked out.
    EXPECT_EQ(
        columnsOf(
            run(QStringList{QStringLiteral("export-csv"), QStringLiteral("TIMER")} + copy).out,
            fields),
        (QList<QStringList>{
            {QStringLiteral("04.01.2027 00:00:00"), QStringLiteral("7"), QStringLiteral("17"),
             QStringLiteral("KO"), QString(), QString(), QString()},
            {QString(), QStringLiteral("0800"), QStringLiteral("1600"), QString(), QString(),
             QString(), QString()}}));
}

// Where the program would ask, the import answers from the row: the first
// document of an empty table starts at its own number (or 1), a company is
// a customer or a supplier by its fields; a row the rules refuse stops the
// import with its line.
TEST_F(ToolTest, AnImportAnswersTheRulesQuestionsFromTheRow) {
    ASSERT_EQ(run({QStringLiteral("init")}).code, 0);
    // Writes the text to one file that each call replaces, and imports it at once with the rules
    // on.
    const auto import = [&](const char* table, const QByteArray& text) {
        return run({QStringLiteral("import-csv"), QString::fromLatin1(table),
                    csvFile(QStringLiteral("d.csv"), text)});
    };
    // The first row brings its own number, 1000, and the second has none and gets the next one,
    // 1001. The table o99 gets no number from its row and starts at 1. Systemnr follows the number
    // in both.
    ToolRun r = import("f99", "Nummer;Navn\r\n1000;Berg\r\n;Dahl\r\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = import("o99", "Navn\r\nBerg\r\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList number{QStringLiteral("Nummer"), QStringLiteral("Systemnr"),
                             QStringLiteral("Status")};
    EXPECT_EQ(columnsOf(run({QStringLiteral("export-csv"), QStringLiteral("f99")}).out, number),
              (QList<QStringList>{
                  {QStringLiteral("1000"), QStringLiteral("1000"), QStringLiteral("Ufakturert")},
                  {QStringLiteral("1001"), QStringLiteral("1001"), QStringLiteral("Ufakturert")}}));
    EXPECT_EQ(columnsOf(run({QStringLiteral("export-csv"), QStringLiteral("o99")}).out, number),
              (QList<QStringList>{
                  {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Ikke startet")}}));

    // The customer gets 12001 and the supplier 20001, so the fields of the row decide which series
    // a company is numbered in.
    r = import("Lever", "Navn;Kunde;Leverandor\r\nBerg AS;Ja;Nei\r\nDahl AS;;Ja\r\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(columnsOf(run({QStringLiteral("export-csv"), QStringLiteral("Lever")}).out,
                        {QStringLiteral("Navn"), QStringLiteral("Nr")}),
              (QList<QStringList>{{QStringLiteral("Berg AS"), QStringLiteral("12001")},
                                  {QStringLiteral("Dahl AS"), QStringLiteral("20001")}}));
    r = import("Lever", "Navn;Kunde\r\nEik AS;Ja\r\nFoss AS;Nei\r\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("linje 3: programpakkens regler avviste posten")))
        << r.err.toStdString();
    EXPECT_EQ(rows(QStringLiteral("Lever")), 2);
}

// Each of these would be stored otherwise than written (replaced, cut,
// decoded to garbage, read as 0): refused with its line, and nothing of the
// file imported.
TEST_F(ToolTest, AnImportRefusesWhatItWouldChangeOnBothBackends) {
    const QByteArray good = "AA;Anne\r\n";
    // The expected parts may stand anywhere in the error. The table is Ansatt unless a case names
    // another. The limit on a text counts an emoji as two, the pair it takes in UTF-16: for
    // Spesifikasjon that makes 2 + 4 + 15 = 21 against 20. The Avdeling case tries 32768, one past
    // the 32767 that the good row holds.
    const struct {
        QByteArray text;
        QStringList expected;
        QString table = QStringLiteral("Ansatt");
    } refused[] = {
        {"INITIALER;NAVN\r\n" + good + "BB;Bj\xF8rn\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("UTF-8")}},
        {"INITIALER;NAVN\r\n" + good + "BB;\"Ola\"xyz\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("anførselstegnet")}},
        {"INITIALER;NAVN\r\n" + good + "BB;\"Ola\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("ikke avsluttet")}},
        {"INITIALER;NAVN;BILDE\r\nAA;Anne;aGVp\r\nBB;Bo;ikke base64!\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("BILDE"), QStringLiteral("base64")}},
        {raw("INITIALER;NAVN\r\nAA;Anne\r\nBB;Ol\0a\r\n"),
         {QStringLiteral("linje 3:"), QStringLiteral("NAVN"), QStringLiteral("NUL")}},
        {raw("INITIALER;NAVN;NOTAT\r\nAA;Anne;x\r\nBB;Bo;\"en\0to\"\r\n"),
         {QStringLiteral("linje 3:"), QStringLiteral("NOTAT"), QStringLiteral("NUL")}},
        {"INITIALER;NAVN\r\n" + good + "BB;Bjørn Bjørnsen Bjørnstadæø\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("NAVN"), QStringLiteral("26 tegn"),
          QStringLiteral("rommer 25")}},
        {"INITIALER;NAVN\r\n" + good + "BBBBB;Bo\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("INITIALER")}},
        {"INITIALER;NAVN;KJELEDRESS\r\nAA;Anne;50\r\nBB;Bo;12x\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("KJELEDRESS")}},
        {"INITIALER;NAVN;PERSONNR\r\nAA;Anne;1\r\nBB;Bo;1,5\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("PERSONNR")}},
        {"INITIALER;NAVN;FASTLONN\r\nAA;Anne;1,5\r\nBB;Bo;1.5\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("FASTLONN")}},
        {"INITIALER;NAVN;FASTANSATT\r\nAA;Anne;Ja\r\nBB;Bo;kanskje\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("FASTANSATT")}},
        {"INITIALER;NAVN;START\r\nAA;Anne;01.02.2003\r\nBB;Bo;2003-02-01\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("START")}},
        // Goods keep no history: their fields are read straight from the bytes.
        {"Varenr;Spesifikasjon\r\nA;x\r\nB;😀 og 123456789012345\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("21 tegn"), QStringLiteral("rommer 20")},
         QStringLiteral("Varer")},
        {raw("Varenr;Notat\r\nA;x\r\nB;y\0z\r\n"),
         {QStringLiteral("linje 3:"), QStringLiteral("Notat"), QStringLiteral("NUL")},
         QStringLiteral("Varer")},
        {"Varenr;Avdeling\r\nA;32767\r\nB;32768\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("Avdeling"), QStringLiteral("32767")},
         QStringLiteral("Varer")},
        {"Varenr;Levernr\r\nA;1\r\nB;99999999999999999999\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("Levernr"), QStringLiteral("heltall")},
         QStringLiteral("Varer")},
        {"Varenr;Innpris\r\nA;1,5\r\nB;1,5,0\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("Innpris"), QStringLiteral("ikke et tall")},
         QStringLiteral("Varer")},
        {"Varenr;PaaslagProsent\r\nA;Ja\r\nB;2\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("PaaslagProsent")},
         QStringLiteral("Varer")},
        {"Varenr;Bilde\r\nA;aGVp\r\nB;aG!p\r\n",
         {QStringLiteral("linje 3:"), QStringLiteral("Bilde"), QStringLiteral("base64")},
         QStringLiteral("Varer2")},
    };
    for (const QStringList& target :
         {QStringList(),
          serverTarget(QStringLiteral("import%1").arg(QCoreApplication::applicationPid()))}) {
        // Goes into the messages of the checks, as the same cases run on both backends.
        const char* backend = target.isEmpty() ? "SQLite" : "PostgreSQL";
        const ToolRun init = run(QStringList{QStringLiteral("init")} + target);
        ASSERT_EQ(init.code, 0) << init.err.toStdString();
        // With the rules and without them.
        for (const QStringList& mode : {QStringList(), QStringList{QStringLiteral("--raw")}}) {
            for (const auto& r : refused) {
                const ToolRun result = run(mode +
                                           QStringList{QStringLiteral("import-csv"), r.table,
                                                       csvFile(QStringLiteral("r.csv"), r.text)} +
                                           target);
                EXPECT_EQ(result.code, 1)
                    << backend << mode.join(u' ').toStdString() << ": " << r.text.toStdString();
                for (const QString& e : r.expected)
                    EXPECT_TRUE(result.err.contains(e))
                        << backend << ": " << result.err.toStdString();
                EXPECT_TRUE(result.err.contains(QStringLiteral("ingenting importert")))
                    << result.err.toStdString();
                // Counted after each case, so a row left behind is reported with the file that
                // left it and not at the end of the loop.
                EXPECT_EQ(rows(r.table, target), 0) << backend << ": " << r.text.toStdString();
            }
            // A required field left empty (the rules fill in the date).
            if (mode.isEmpty()) continue;
            // Reached with --raw only. The second row has no Dato, and without the rules nothing
            // fills it in, so the requirement on the field itself stops the import.
            const ToolRun sale =
                run(mode +
                    QStringList{QStringLiteral("import-csv"), QStringLiteral("butikk"),
                                csvFile(QStringLiteral("b.csv"),
                                        "Transnr;Dato;Pris;Antall\r\n1;01.02.2003;10;1\r\n"
                                        "2;;10;1\r\n")} +
                    target);
            EXPECT_EQ(sale.code, 1) << backend;
            EXPECT_TRUE(sale.err.contains(
                QStringLiteral("linje 3: Feltet Dato må ha en verdi (ingenting importert)")))
                << backend << ": " << sale.err.toStdString();
            EXPECT_EQ(rows(QStringLiteral("butikk"), target), 0) << backend;
        }
        // The bound counts characters, not bytes.
        const ToolRun full =
            run(QStringList{QStringLiteral("import-csv"), QStringLiteral("Ansatt"),
                            csvFile(QStringLiteral("ok.csv"),
                                    "INITIALER;NAVN\r\nÆØÅÆ;Bjørn Bjørnsen Bjørnstadø\r\n")} +
                target);
        // The name has exactly the 25 characters that fit but 29 bytes, and the initials 4
        // characters in 8 bytes. A limit in bytes would refuse both. The row also shows that the
        // table still takes imports after all the refusals.
        EXPECT_EQ(full.code, 0) << backend << ": " << full.err.toStdString();
        EXPECT_EQ(rows(QStringLiteral("Ansatt"), target), 1) << backend;
    }
}

// Export, import into a fresh database and export again give the same
// bytes, on both backends: empty texts, null numbers and dates, pictures.
// An empty field is stored as null.
TEST_F(ToolTest, AnExportImportsBackUnchanged) {
    ASSERT_EQ(run({QStringLiteral("init")}).code, 0);
    ASSERT_EQ(run({QStringLiteral("demo")}).code, 0);
    {
        // The rows are inserted past the tool, to have an empty text, an empty picture and nulls
        // side by side. The connection is let go before the exports start.
        auto c = db::SqliteConnection::open(localFile(), QStringLiteral("S"), false, 1000);
        c->execute(QStringLiteral("INSERT INTO \"Ansatt\" (\"INITIALER\", \"NAVN\", \"ADR\", "
                                  "\"NOTAT\", \"FASTLONN\", \"START\", "
                                  "\"KJELEDRESS\", \"FASTANSATT\", \"BILDE\") VALUES ('ZZ', '', "
                                  "NULL, ?, NULL, NULL, NULL, NULL, ?)"),
                   {QStringLiteral("to\r\nlinjer; \"sitat\" og æøå"), raw("\0\x01\xFF;\"")});
        // ADR and the other fields not named are left to the database, and the picture is bound as
        // empty and not as null.
        c->execute(QStringLiteral("INSERT INTO \"Ansatt\" (\"INITIALER\", \"NAVN\", \"BILDE\") "
                                  "VALUES ('YY', 'Tom', ?)"),
                   {QByteArray("")});
    }
    QMap<QString, QString> exported;
    for (const db::TableDef& def : data::SuiteTables()) {
        const QString table = QString::fromUtf8(def.tableName);
        const ToolRun r = run({QStringLiteral("export-csv"), table});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // Tables that hold only a header are skipped. The ones with rows are kept as the text to
        // compare with and as the input of the copies.
        if (tools::ParseCsv(r.out).size() > 1) exported.insert(table, r.out);
    }
    ASSERT_GE(exported.size(), 4);
    const QStringList local{QStringLiteral("--folder"), m_env.root() + QStringLiteral("/kopi"),
                            QStringLiteral("--alias"), QStringLiteral("Kopi")};
    // Both copies start from the same exported texts, not from one another, so a change made by
    // one backend cannot hide one made by the other.
    for (const QStringList& target :
         {local, serverTarget(QStringLiteral("kopi%1").arg(QCoreApplication::applicationPid()))}) {
        ASSERT_EQ(run(QStringList{QStringLiteral("init")} + target).code, 0);
        for (auto it = exported.cbegin(); it != exported.cend(); ++it) {
            const QString file = csvFile(it.key() + QStringLiteral(".csv"), it.value().toUtf8());
            // A copy of an export: the values as they stand, without the rules.
            const ToolRun in = run(
                QStringList{QStringLiteral("--raw"), QStringLiteral("import-csv"), it.key(), file} +
                target);
            ASSERT_EQ(in.code, 0) << it.key().toStdString() << ": " << in.err.toStdString();
            const ToolRun back = run(QStringList{QStringLiteral("export-csv"), it.key()} + target);
            // A byte for byte comparison of the two exports. Anything the import had rounded,
            // trimmed or put in another order would show here.
            EXPECT_EQ(back.out.toStdString(), it.value().toStdString())
                << it.key().toStdString() << " " << target.join(u' ').toStdString();
        }
    }
    // Empty and null look alike in the export, so the comparison above cannot tell them apart and
    // the stored values are asked for directly.
    auto copy = db::SqliteConnection::open(
        db::SingleUserDatabaseFile(m_env.root() + QStringLiteral("/kopi")), QStringLiteral("K"),
        false, 1000);
    const db::Rows nulls = copy->query(QStringLiteral(
        "SELECT \"NAVN\" IS NULL, \"ADR\" IS NULL, \"FASTLONN\" IS NULL, \"BILDE\" IS NULL "
        "FROM \"Ansatt\" WHERE \"INITIALER\" IN ('ZZ', 'YY') ORDER BY \"INITIALER\""));
    QStringList seen;
    // Makes one group of four digits for each row: 0111 for YY, where only the name is set, and
    // 1110 for ZZ, where only the picture is.
    for (const QVariantList& row : nulls) {
        QString flags;
        for (const QVariant& v : row) flags += QString::number(v.toInt());
        seen << flags;
    }
    // YY: a name and an empty picture; ZZ: an empty name and a picture.
    EXPECT_EQ(seen.join(u' ').toStdString(), "0111 1110");
}

// Only the mark at the very start of the file is no data: a field that
// begins with U+FEFF is stored with it, with the rules and without, for the
// employees (read as texts) and goods (read as bytes), on both backends.
TEST_F(ToolTest, AFieldKeepsItsLeadingByteOrderMark) {
    const QByteArray mark = "\xEF\xBB\xBF";
    const struct {
        const char* table;
        QStringList fields;
    } tables[] = {
        {"Ansatt", {QStringLiteral("INITIALER"), QStringLiteral("NAVN"), QStringLiteral("NOTAT")}},
        {"Varer",
         {QStringLiteral("Varenr"), QStringLiteral("Spesifikasjon"), QStringLiteral("Notat")}},
    };
    const QStringList local;
    for (const QStringList& target :
         {local, serverTarget(QStringLiteral("merke%1").arg(QCoreApplication::applicationPid()))}) {
        ASSERT_EQ(run(QStringList{QStringLiteral("init")} + target).code, 0);
        for (const auto& t : tables) {
            const QString table = QString::fromLatin1(t.table);
            // Grows with each mode, since the second import adds to the rows of the first. After
            // the raw run both the row R and the row U are expected, in that order.
            QList<QStringList> expected;
            for (const QStringList& mode : {QStringList(), QStringList{QStringLiteral("--raw")}}) {
                const QString key = mode.isEmpty() ? QStringLiteral("R") : QStringLiteral("U");
                // The mark stands in front of the header, where it is dropped, and in front of all
                // three values, where it is kept. In the last value it comes after the opening
                // quote. If the first one were not dropped, the first field of the header would
                // not be found.
                const QByteArray file = mark + t.fields.join(u';').toUtf8() + "\r\n" + mark +
                                        key.toUtf8() + ';' + mark + "Anne;\"" + mark +
                                        "to\r\nlinjer\"\r\n";
                const ToolRun in = run(mode +
                                       QStringList{QStringLiteral("import-csv"), table,
                                                   csvFile(QStringLiteral("m.csv"), file)} +
                                       target);
                ASSERT_EQ(in.code, 0) << in.err.toStdString();
                expected << QStringList{u'\uFEFF' + key, QStringLiteral("\uFEFFAnne"),
                                        QStringLiteral("\uFEFFto\r\nlinjer")};
                EXPECT_EQ(
                    columnsOf(run(QStringList{QStringLiteral("export-csv"), table} + target).out,
                              t.fields),
                    expected)
                    << t.table << ' ' << (mode + target).join(u' ').toStdString();
            }
        }
    }
}

// The stored rows of a table, each value with its storage class, in the
// order they went in.
QStringList storedRows(db::Connection& c, const QString& table) {
    // The column list is built from the table itself, so a new field is compared without a change
    // here. Names that start with an underscore are passed over.
    QStringList columns;
    for (const QString& name : c.columnNames(table)) {
        if (!name.startsWith(u'_')) columns << db::Dialect::quote(name);
    }
    QStringList rows;
    for (const QVariantList& row :
         c.query(QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") +
                 db::Dialect::quote(table) + QStringLiteral(" ORDER BY \"_rid\""))) {
        QStringList values;
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QVariant& v = row[i];
            // A null gets a word of its own so that it differs from an empty text. Doubles are
            // written with enough digits to tell neighbouring values apart, and bytes in hex.
            QString shown =
                v.isNull()                            ? QStringLiteral("null")
                : v.typeId() == QMetaType::Double     ? QString::number(v.toDouble(), 'g', 17)
                : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                      : v.toString();
            // Column, type and value are joined, for example a name, the type and then 1.5, so a
            // failed comparison shows at once which field differs and whether it is by its type or
            // its value.
            values << columns[i] + u'=' + QString::fromUtf8(v.typeName() ? v.typeName() : "") +
                          u':' + shown;
        }
        rows << values.join(u' ');
    }
    return rows;
}

// A raw import stores what a post of the same texts through a table stores,
// byte for byte and in the same storage class, whether the field is in its
// usual written form (taken straight from the file) or in another form the
// field accepts: the employees (whose writes keep a history) and goods.
TEST_F(ToolTest, ARawImportStoresWhatAPostStores) {
    // Each row has as many values as the header. The rows go to the ends of the ranges,
    // -2147483648 to 2147483647 and -32768 to 32767, and through other spellings of a number or a
    // yes and no, such as "1,5e3", " nei " and "TRUE".
    const struct {
        const char* table;
        std::vector<const char*> header;
        std::vector<std::vector<const char*>> rows;
    } cases[] = {
        {"Varer",
         {"Varenr", "Spesifikasjon", "Levernr", "Innpris", "PaaslagProsent", "Avdeling", "SistInn",
          "Notat"},
         {
             {"A1", "Bjørn æøå ÆØÅ", "7", "424", "Ja", "32767", "01.02.2003 10:20:30",
              "to\nlinjer; \"sitat\""},
             {"A2", "", "-2147483648", "1,5", "Nei", "-32768", "1.2.2003", ""},
             {"A3", "😀 og 1234567890123", " 42", "-0,1", "1", "007", "31.12.1899", "x"},
             {"A4", "x", "+5", "0,30000000000000004", "0", " 12 ", "10:20", "æ"},
             {"A5", "y", "2147483647", "1,5e3", "ja", "-0", "", "\t"},
             {"A6", "z", "", ",5", "TRUE", "", "29.02.2004 23:59:59", "ø"},
             {"A7", "w", "0", "123456789012345678901234567890", " nei ", "1", "", ""},
             {"A8", "v", "-0", "5,", "false", "2", "", ""},
             {"A9", "u", "1", "-0", "", "3", "", ""},
         }},
        {"Varer2",
         {"Varenr", "Vekt", "Bilde", "Tegningsfil"},
         {
             {"B1", "1,25", "aGVp", "C:\\tegning.dwg"},
             {"B2", "", "AAEC/w==", ""},
             {"B3", "2", "", "ø"},
         }},
        {"Ansatt",
         {"INITIALER", "NAVN", "PERSONNR", "TIMELONN", "FASTANSATT", "SKO", "START", "NOTAT",
          "BILDE"},
         {
             {"AA", "Anne Ås", "12345", "424", "Ja", "44", "21.04.1998 00:00:00", "notat", "aGVp"},
             {"BB", "", " 7", "1,5e2", "nei", "+3", "1.2.2003", "", ""},
             {"CC", "Ola", "", "", "", "", "", "to\r\nlinjer", "AAEC/w=="},
         }},
    };
    ASSERT_EQ(run({QStringLiteral("init")}).code, 0);
    // The same texts posted through a table into a database of their own.
    const QString postFolder = m_env.root() + QStringLiteral("/post");
    // The second way of storing the texts runs in the test's own process. The engine has to be set
    // and active before the session on it is, and the alias comes last, naming the folder the
    // tables are made in.
    db::Engine engine;
    engine.setProtocol(QString::fromLatin1(db::kSingleUser));
    engine.setActive(true);
    db::Session session(engine);
    session.setActive(true);
    session.addAlias(QStringLiteral("Post"), postFolder);
    const auto texts = [](const std::vector<const char*>& words) {
        QStringList list;
        for (const char* w : words) list << QString::fromUtf8(w);
        return list;
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.table);
        const QStringList header = texts(c.header);
        QList<QStringList> rows;
        for (const auto& row : c.rows) rows << texts(row);
        // One file for each table, quoted by the tool's own writer and encoded as UTF-8, so both
        // ways start from the same texts.
        QByteArray file = tools::CsvLine(header).toUtf8();
        for (const QStringList& row : rows) file += tools::CsvLine(row).toUtf8();
        const ToolRun in = run({QStringLiteral("--raw"), QStringLiteral("import-csv"), name,
                                csvFile(name + QStringLiteral(".csv"), file)});
        ASSERT_EQ(in.code, 0) << c.table << ": " << in.err.toStdString();

        const db::TableDef& def = *data::FindTable(name);
        // The table is made from the same definition the tool looks up by name, so a difference
        // found below comes from the values and not from the columns.
        db::CreateTable(*session.connection(QStringLiteral("Post")), def);
        db::Table table(session, def);
        table.setDatabaseName(QStringLiteral("Post"));
        table.setIndexName(QString());
        table.open();
        for (const QStringList& row : rows) {
            table.append();
            for (qsizetype i = 0; i < row.size(); ++i) {
                db::Field& f = table.fieldByName(header[i]);
                // Mirrors what the import does with a field: empty means null, a picture is
                // base64, and the rest is text that the field converts. Were an empty text set
                // here and not cleared, the two ways could differ for a reason of the test's own
                // making.
                if (row[i].isEmpty())
                    f.clear();
                else if (f.type() == db::FieldType::Picture)
                    f.setValue(QByteArray::fromBase64(row[i].toLatin1()));
                else
                    f.setValue(row[i]);
            }
            table.post();
        }
        // The table is closed before its rows are read back through the session's connection.
        table.close();

        auto imported = db::SqliteConnection::open(localFile(), QStringLiteral("I"), false, 1000);
        const QStringList expected = storedRows(*session.connection(QStringLiteral("Post")),
                                                db::StoredTableName(*imported, name));
        const QStringList got = storedRows(*imported, db::StoredTableName(*imported, name));
        ASSERT_EQ(got.size(), rows.size()) << c.table;
        // Both lists are in the order of insertion, so row r of the one belongs to row r of the
        // other.
        for (qsizetype r = 0; r < got.size(); ++r)
            EXPECT_EQ(got[r].toStdString(), expected[r].toStdString())
                << c.table << " row " << r + 1;
    }
}

// Decimals go out with 17 significant digits and a decimal comma, whole
// ones as their digits, however they are written out.
TEST_F(ToolTest, AnExportWritesDecimalsInOneForm) {
    // The double on the left is stored as it is, and the text on the right is the whole field. 0.1
    // shows its 17 digits, -2.25 needs no more than three, minus zero loses its sign, and 1e15 is
    // written out while 1e17 keeps an exponent.
    const struct {
        double stored;
        const char* written;
    } cases[] = {
        {424, "424"},
        {-0.0, "0"},
        {-391000, "-391000"},
        {999999999999999, "999999999999999"},
        {1e15, "1000000000000000"},
        {1e17, "1e+17"},
        {1e20, "1e+20"},
        {0.1, "0,10000000000000001"},
        {-2.25, "-2,25"},
        {11.932022094726562, "11,932022094726563"},
    };
    ASSERT_EQ(run({QStringLiteral("init")}).code, 0);
    {
        auto c = db::SqliteConnection::open(localFile(), QStringLiteral("S"), false, 1000);
        // The counter is bound twice, as the text n and as the integer -n, which ties a row to its
        // case. The values in braces are evaluated from left to right, so -n sees the n that has
        // just been counted up.
        int n = 0;
        for (const auto& k : cases) {
            c->execute(QStringLiteral("INSERT INTO \"Varer\" (\"Varenr\", \"Innpris\", "
                                      "\"Levernr\") VALUES (?, ?, ?)"),
                       {QString::number(++n), k.stored, -n});
        }
    }
    const ToolRun r = run({QStringLiteral("export-csv"), QStringLiteral("Varer")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QList<tools::CsvRecord> records = tools::ParseCsv(r.out);
    // One record more than there are cases, for the header. The rows are then found at i + 1.
    ASSERT_EQ(records.size(), std::size(cases) + 1);
    const qsizetype price = records[0].fields.indexOf(QStringLiteral("Innpris"));
    const qsizetype supplier = records[0].fields.indexOf(QStringLiteral("Levernr"));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(records[i + 1].fields.value(price).toStdString(), cases[i].written);
        // Row i must carry -(i + 1), which shows that the rows come out in the order they went in
        // and that whole numbers keep their sign and get no decimals.
        EXPECT_EQ(records[i + 1].fields.value(supplier), QString::number(-1 - int(i)));
    }
}

// Employees with initials of their own, one a line, and a last line.
QByteArray employees(int count, const QByteArray& last = {}) {
    QByteArray text = "INITIALER;NAVN;NOTAT;KJELEDRESS\r\n";
    for (int i = 0; i < count; ++i) {
        // Counts in base 26 with three letters: 0 is AAA, 27 is ABB and 676 is BAA. The initials
        // stay different up to 17576 rows, and ZZZ is free for a last row as long as fewer than
        // that are made.
        const char initials[] = {static_cast<char>('A' + i / 676 % 26),
                                 static_cast<char>('A' + i / 26 % 26),
                                 static_cast<char>('A' + i % 26), 0};
        // The note holds a quoted break, so a row takes two lines of the file. The last field
        // stays between 0 and 59.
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
    // If the file fitted in the buffer, the test would pass without the reader having filled it a
    // second time, so the size is checked first.
    ASSERT_GT(employees(kRows).size(), 2 * tools::CsvReader::kBufferSize);
    for (const QStringList& mode : {QStringList(), QStringList{QStringLiteral("--raw")}}) {
        // The name of the mode goes into the folder, so the runs with and without the rules have a
        // database each and the same initials can be imported in both.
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
        // A single line break means that the error is all there is: standard error is a pipe here,
        // so no progress may stand in front of it.
        EXPECT_EQ(bad.err.count(u'\n'), 1) << bad.err.toStdString();
        EXPECT_TRUE(bad.err.startsWith(QStringLiteral("varorer-db: linje %1: ").arg(2 * kRows + 2)))
            << bad.err.toStdString();
        EXPECT_TRUE(bad.err.contains(QStringLiteral("KJELEDRESS")));
        EXPECT_EQ(rows(QStringLiteral("Ansatt"), target), 0);

        // The same rows without the bad one go into the same database. Had any of them stayed from
        // the failed import, the counts below would not fit.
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
        // The last row is number 4999, as the count starts at 0. Its note has passed through the
        // buffer with the break inside the quotes intact.
        EXPECT_EQ(back[kRows].fields.value(notat), QStringLiteral("to\r\nlinjer"));
        EXPECT_EQ(back[kRows].fields.value(name), QStringLiteral("Bjørn %1").arg(kRows - 1));
    }

    // The same commands with their standard error on a terminal.
    const auto onTerminal = [&](const QStringList& args, QByteArray* out) {
        // finish has to come before out and terminal are used, as it waits for the end of the
        // command and reads the last of its terminal.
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
    // A carriage return in front sends the progress back to the start of its line, so it is
    // written over itself. The file has 5000 rows, so the count of 4096 is passed and must show.
    EXPECT_TRUE(imported.contains(QStringLiteral("\rimport-csv: 4096 poster, ")))
        << imported.toStdString();
    EXPECT_TRUE(imported.contains(QStringLiteral(" poster/s"))) << imported.toStdString();
    EXPECT_EQ(out.toStdString(), "import-csv: 5000 poster importert i Ansatt\n");
    const QString exportedOnTerminal = onTerminal(
        QStringList{QStringLiteral("export-csv"), QStringLiteral("Ansatt")} + fresh, &out);
    EXPECT_TRUE(exportedOnTerminal.contains(QStringLiteral("\rexport-csv: 4096 poster, ")))
        << exportedOnTerminal.toStdString();
    // The same variable now holds the rows of the export. They must be free of progress text and
    // still parse to all the rows and the header.
    EXPECT_FALSE(out.contains("poster/s"));
    EXPECT_EQ(tools::ParseCsv(QString::fromUtf8(out)).size(), kRows + 1);
}

// A known alias whose database file (or whole folder) was deleted: init
// makes it again; the other commands say that init is wanted.
TEST_F(ToolTest, InitRecreatesADeletedDatabase) {
    const QString folder = m_env.appData() + QStringLiteral("/Tarvenor/data/ff2");
    // The first way deletes the database with the two files SQLite keeps beside it in WAL mode, as
    // these would otherwise be left next to a new database they do not belong to. The second takes
    // the whole folder, so init has to make that too.
    const std::function<void()> deletions[] = {
        [&] {
            for (const QString& suffix :
                 {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(localFile() + suffix);
        },
        [&] { QDir(folder).removeRecursively(); },
    };
    for (const auto& remove : deletions) {
        // On the second pass the database is already there, made again by the first, and init then
        // has nothing to do but must still succeed.
        ASSERT_EQ(run({QStringLiteral("init")}).code, 0);
        remove();
        ASSERT_FALSE(QFile::exists(localFile()));
        // The export must fail and not quietly make an empty database, since init would then have
        // less than the full 31 tables to report just below.
        const ToolRun early = run({QStringLiteral("export-csv"), QStringLiteral("Ansatt")});
        EXPECT_EQ(early.code, 1);
        EXPECT_TRUE(early.err.contains(QStringLiteral("kjør init først")))
            << early.err.toStdString();
        const ToolRun init = run({QStringLiteral("init")});
        ASSERT_EQ(init.code, 0) << init.err.toStdString();
        EXPECT_TRUE(init.out.contains(QStringLiteral("31 tabeller"))) << init.out.toStdString();
        EXPECT_EQ(run({QStringLiteral("check")}).code, 0);
    }
}

TEST_F(ToolTest, InitAndCheckOnTheServer) {
    testsupport::PgServer& server = testsupport::PgServer::shared();
    // The name has a capital letter, which PostgreSQL keeps only in a quoted name, so the tool
    // must quote it for the statements below to find the same database.
    const QString name = QStringLiteral("Verktoy%1").arg(QCoreApplication::applicationPid());
    const QStringList target{QStringLiteral("--server"),
                             QStringLiteral("kontor@127.0.0.1:") + QString::number(server.port()),
                             QStringLiteral("--user"),
                             server.user(),
                             QStringLiteral("--alias"),
                             name};
    // Set in the test's own environment, from which the tool inherits it. This test does not use
    // serverTarget, so it has to unset the variable and drop the database itself.
    qputenv("PGPASSWORD", server.password().toUtf8());
    const ToolRun init = run(QStringList{QStringLiteral("init")} + target);
    EXPECT_EQ(init.code, 0) << init.err.toStdString();
    // The history is made by the owner too: a role without CREATE posts into it.
    EXPECT_NO_THROW(server.execute(QStringLiteral("SELECT 1 FROM \"_varorer_history\""), name));
    const ToolRun check = run(QStringList{QStringLiteral("check")} + target);
    EXPECT_EQ(check.code, 0);
    EXPECT_EQ(check.out.toStdString(), "check: alle tabeller stemmer\n");
    EXPECT_EQ(run(QStringList{QStringLiteral("demo")} + target).code, 0);
    EXPECT_GE(rows(QStringLiteral("Ansatt"), target), 30);
    // The checks above are all made with EXPECT, so a failed one does not return before this and
    // the drop that follows.
    qunsetenv("PGPASSWORD");
    server.dropDatabase(name);
}

// A number another record has is refused in one wording in every numbered
// table, on both backends: with the rules (which store a new record at once
// and then give it the row's number) and without.
TEST_F(ToolTest, ATakenNumberIsRefusedInOneWordingInEveryNumberedTable) {
    // The number field and the word for it differ from table to table: the message for POSTER says
    // posteringsnr. and the one for REISER nr., though both fields are REGNR. The sentence around
    // the word is the same throughout.
    const struct {
        const char* table;
        QByteArray file;  // one row that takes the number 7
        const char* message;
    } cases[] = {
        {"t99", "Nummer\r\n7\r\n", "Nummer 7 finnes allerede i tabellen t99"},
        {"f99", "Nummer\r\n7\r\n", "Nummer 7 finnes allerede i tabellen f99"},
        {"o99", "Nummer\r\n7\r\n", "Nummer 7 finnes allerede i tabellen o99"},
        {"i99", "Nummer\r\n7\r\n", "Nummer 7 finnes allerede i tabellen i99"},
        {"element", "Nummer\r\n7\r\n", "Nummer 7 finnes allerede i tabellen element"},
        {"reklamasjon", "id\r\n7\r\n", "id 7 finnes allerede i tabellen reklamasjon"},
        {"Lever", "Nr;Kunde\r\n7;Ja\r\n", "Nr 7 finnes allerede i tabellen Lever"},
        {"POSTER", "REGNR\r\n7\r\n", "posteringsnr. 7 finnes allerede i tabellen POSTER"},
        {"REISER", "REGNR\r\n7\r\n", "nr. 7 finnes allerede i tabellen REISER"},
    };
    for (const QStringList& target :
         {QStringList(),
          serverTarget(QStringLiteral("tatt%1").arg(QCoreApplication::applicationPid()))}) {
        const char* backend = target.isEmpty() ? "SQLite" : "PostgreSQL";
        ASSERT_EQ(run(QStringList{QStringLiteral("init")} + target).code, 0) << backend;
        for (const auto& c : cases) {
            const QString table = QString::fromLatin1(c.table);
            // One file serves for all three imports of a table: the first puts the number 7 in,
            // and the other two try to take it again.
            const QString file = csvFile(table + QStringLiteral(".csv"), c.file);
            // Stored as it stands, so the number is the row's.
            const ToolRun first = run(
                QStringList{QStringLiteral("--raw"), QStringLiteral("import-csv"), table, file} +
                target);
            ASSERT_EQ(first.code, 0)
                << backend << ' ' << c.table << ": " << first.err.toStdString();
            for (const QStringList& mode : {QStringList(), QStringList{QStringLiteral("--raw")}}) {
                const ToolRun again =
                    run(mode + QStringList{QStringLiteral("import-csv"), table, file} + target);
                EXPECT_EQ(again.code, 1) << backend << ' ' << c.table;
                EXPECT_EQ(again.err.toStdString(), std::string("varorer-db: linje 2: ") +
                                                       c.message + " (ingenting importert)\n")
                    << backend << ' ' << mode.join(u' ').toStdString();
                // Still the one row from the first import. With the rules this also shows that the
                // record stored ahead of its number is taken back.
                EXPECT_EQ(rows(table, target), 1) << backend << ' ' << c.table;
            }
        }
    }
}

// A setting the rules read that is no number stops the import in Norwegian,
// with its line, and nothing goes in.
TEST_F(ToolTest, ASettingTheRulesCannotReadFailsTheRowInNorwegian) {
    // The setting is written before the tool starts. It concerns the rules alone, so the row
    // itself is good and only this value can stop it.
    testsupport::WriteFileBytes(m_env.etcFolder() + QStringLiteral("TARVENOR.INI"),
                                "[STANDARD]\r\nKonto_Sistekontoinn=abc\r\n");
    ASSERT_EQ(run({QStringLiteral("init")}).code, 0);
    const ToolRun r = run({QStringLiteral("import-csv"), QStringLiteral("POSTER"),
                           csvFile(QStringLiteral("p.csv"), "NAVN;POSTSUM\r\nBerg;100\r\n")});
    EXPECT_EQ(r.code, 1);
    // The message names the value and the setting it came from, and the line being imported when
    // the rules read it.
    EXPECT_EQ(r.err.toStdString(),
              "varorer-db: linje 2: 'abc' er ikke et gyldig heltall (innstillingen "
              "Konto_Sistekontoinn) (ingenting importert)\n");
    EXPECT_EQ(rows(QStringLiteral("POSTER")), 0);
}

// Writes all the bytes, blocking while the pipe is full; false when the
// reader went away.
bool writeAll(int fd, const QByteArray& bytes) {
    // A write to a pipe may take just a part of the bytes, so the loop goes on from what was
    // taken. An interrupted write is tried again. For false to be returned when the reader is
    // gone, SIGPIPE must be ignored by the caller; otherwise the signal ends the process first.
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
    // Covers the writes to an import that may have ended early. The destructor puts the default
    // back on each way out of the test, a failed ASSERT included.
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
        // O_CLOEXEC keeps the tools started below from inheriting the write end. A reader sees the
        // end of a pipe only when all its write ends are closed, so an inherited one would leave
        // the first import waiting for good.
        ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
        // Closes whatever is still open when a pass of the loop ends or an ASSERT returns.
        // Descriptors closed earlier have been set to -1 and are skipped, so a number that has
        // been given out again in the meantime is not closed by mistake.
        const auto closeInput = qScopeGuard([&] {
            for (int& fd : input) {
                if (fd >= 0) close(std::exchange(fd, -1));
            }
        });
        // The import reads its own standard input as the file. Declared after the guard, it is
        // destroyed before it, so a run still going is killed first.
        TerminalRun first(m_env.root(),
                          QStringList{QStringLiteral("import-csv"), QStringLiteral("REISER"),
                                      QStringLiteral("/dev/stdin")} +
                              target,
                          input[0]);
        // The child has its own copy by now. With this one closed, a write fails once the import
        // has ended, where it would otherwise block on a pipe that nobody reads.
        close(std::exchange(input[0], -1));
        // Once the pipe has taken all of this, the first import has read past
        // its first buffer, so it has stored the rows of that: it holds its
        // transaction until the pipe is closed.
        const qsizetype bytes = fcntl(input[1], F_GETPIPE_SZ) + 4 * tools::CsvReader::kBufferSize;
        QByteArray file = "NAVN;NOTAT\r\n";
        // Counts the rows as they are made: A0, A1 and so on, with a long note so that few rows
        // fill the file. The count is needed again for the last number.
        int claims = 0;
        while (file.size() < bytes)
            file += 'A' + QByteArray::number(claims++) + ';' + QByteArray(8000, 'x') + "\r\n";
        ASSERT_TRUE(writeAll(input[1], file)) << backend << ": " << first.terminal().toStdString();

        TerminalRun impatient(
            m_env.root(),
            QStringList{QStringLiteral("--wait"), QStringLiteral("1"), QStringLiteral("import-csv"),
                        QStringLiteral("REISER"), second} +
                target);
        // The first import is still held while this one runs to its end, so it can only give up.
        // Its message has the seconds it was given and the line it stood at.
        EXPECT_EQ(impatient.finish(), 1) << backend;
        EXPECT_TRUE(impatient.terminal().contains(QStringLiteral("venter på en annen import …")))
            << backend << ": " << impatient.terminal().toStdString();
        EXPECT_TRUE(impatient.terminal().contains(
            QStringLiteral("varorer-db: linje 2: ga opp etter 1 s: en annen import i databasen "
                           "er ikke ferdig (ingenting importert)")))
            << backend << ": " << impatient.terminal().toStdString();

        // No --wait here, so the standard time applies, which the help gives as 300 seconds.
        TerminalRun patient(
            m_env.root(),
            QStringList{QStringLiteral("import-csv"), QStringLiteral("REISER"), second} + target);
        // Waiting for this text before the pipe is closed makes sure the second import really is
        // held up. If it started after the first had finished, the test would pass without any
        // waiting.
        ASSERT_TRUE(patient.waitForText(QStringLiteral("venter på en annen import …")))
            << backend << ": " << patient.terminal().toStdString();
        // Closing the last write end is the end of the file for the first import, which then
        // finishes and lets the other one in.
        close(std::exchange(input[1], -1));
        EXPECT_EQ(first.finish(), 0) << backend << ": " << first.terminal().toStdString();
        EXPECT_EQ(patient.finish(), 0) << backend << ": " << patient.terminal().toStdString();
        EXPECT_EQ(patient.out().toStdString(), "import-csv: 1 poster importert i REISER\n");
        const QList<QStringList> stored = columnsOf(
            run(QStringList{QStringLiteral("export-csv"), QStringLiteral("REISER")} + target).out,
            {QStringLiteral("REGNR"), QStringLiteral("NAVN")});
        // Asserted before first() and last() are used, which need a list that is not empty.
        ASSERT_EQ(stored.size(), claims + 1) << backend;
        EXPECT_EQ(stored.first(), (QStringList{QStringLiteral("1"), QStringLiteral("A0")}));
        // The first import took the numbers 1 to claims, so B gets claims + 1. It must have taken
        // its number after the wait, as one worked out before would collide with those.
        EXPECT_EQ(stored.last(), (QStringList{QString::number(claims + 1), QStringLiteral("B")}))
            << backend;
    }
}

}  // namespace
