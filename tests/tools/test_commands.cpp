// varorer-db through its binary: the command line, init, demo, check and export.

#include <gtest/gtest.h>

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <functional>

#include "data/schema.h"
#include "db/engine.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/sqlite/sqliteconnection.h"
#include "db/table.h"
#include "tests/support/pgserver.h"
#include "tests/support/sheetreader.h"
#include "tests/support/testenv.h"
#include "tests/tools/toolfixture.h"
#include "tools/csv.h"

namespace {

using tooltest::ToolRun;
using tooltest::ToolTest;

// Runs the varorer-db binary through the fixture's run() and judges it by exit code, output and
// error text. The codes are 0 for success, 1 for a command that could not be carried out or a
// check that found differences, and 2 for a command line that is wrong in itself. The usual order
// is init to make the tables, demo to fill them, and then an export or a check. Where a test needs
// data or damage that no command makes, it opens the local database file directly and closes it
// before the next run.
TEST_F(ToolTest, HelpAndBadCommandsInNorwegian) {
    const ToolRun help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    for (const char* command :
         {"init", "demo", "import-csv", "export-csv", "export-xlsx", "check", "--folder", "--alias",
          "--server", "--user", "--force", "--wait <sekunder>", "(standard 300)"}) {
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(command))) << command;
    }
    for (const char* norwegian :
         {"Bruk:", "Kommandoer:", "Valg:", "Viser denne hjelpen", "Lokal databasemappe"}) {
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(norwegian))) << norwegian << "\n"
                                                                     << help.out.toStdString();
    }
    // One English phrase left in the help is enough to fail.
    for (const char* english :
         {"Usage", "Options", "Displays", "Commands", "create the", "Local database"}) {
        EXPECT_FALSE(help.out.contains(QString::fromLatin1(english))) << english;
    }
    // Each message is compared whole. The number of arguments is worded in three ways: «ingen
    // argumenter», «ett argument» and a digit, as in «2 argumenter». The value in --wait=-1 is
    // joined with an equals sign, so that -1 cannot be taken for an option of its own.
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
        {{QStringLiteral("export-xlsx"), QStringLiteral("Ansatt")},
         "varorer-db: export-xlsx tar 2 argumenter; se --help"},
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
        // Only the white space at the ends is dropped, so anything else written to the error
        // stream fails the case.
        EXPECT_EQ(r.err.trimmed().toStdString(), std::string(b.message));
    }
    // The command line is right but there is no database yet, hence 1 and not 2.
    const ToolRun early = run({QStringLiteral("demo")});
    EXPECT_EQ(early.code, 1);
    EXPECT_TRUE(early.err.contains(QStringLiteral("kjør init først"))) << early.err.toStdString();
}

TEST_F(ToolTest, InitDemoExportAndCheckOnALocalDatabase) {
    const ToolRun init = run({QStringLiteral("init")});
    ASSERT_EQ(init.code, 0) << init.err.toStdString();
    // The count follows the schema and must be changed along with it. The second init finds the
    // tables in place and makes none.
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
    // The table is asked for as ansatt although it is called Ansatt: the command accepts either
    // case.
    const QList<tools::CsvRecord> people =
        tools::ParseCsv(run({QStringLiteral("export-csv"), QStringLiteral("ansatt")}).out);
    ASSERT_FALSE(people.isEmpty());
    // The first record is the header, with the names of the stored fields.
    EXPECT_EQ(people[0].fields.first(), QStringLiteral("INITIALER"));
    EXPECT_TRUE(people[0].fields.contains(QStringLiteral("BILDE")));

    // A table that went missing is named by the check.
    {
        // The block closes the connection before the program opens the same file.
        auto c = db::SqliteConnection::open(localFile(), QStringLiteral("S"), false, 1000);
        c->execute(QStringLiteral("DROP TABLE \"KM\""));
    }
    const ToolRun check = run({QStringLiteral("check")});
    EXPECT_EQ(check.code, 1);
    EXPECT_TRUE(check.out.contains(QStringLiteral("KM: tabellen finnes ikke")))
        << check.out.toStdString();
}

// The grid's columns of the register, every employee in the order of the
// initials, as a spreadsheet reader finds them; on both backends.
TEST_F(ToolTest, ExportXlsxWritesTheRegistersListColumns) {
    // Empty, so the commands run without options and use the local database. For the server the
    // same options are appended to every command, and the rest of the test is shared.
    const QStringList local;
    for (const QStringList& target :
         {local,
          serverTarget(QStringLiteral("regneark%1").arg(QCoreApplication::applicationPid()))}) {
        SCOPED_TRACE(target.isEmpty() ? "local" : "server");
        ASSERT_EQ(run(QStringList{QStringLiteral("init")} + target).code, 0);
        ASSERT_EQ(run(QStringList{QStringLiteral("demo")} + target).code, 0);
        const QString file = m_env.root() + QStringLiteral("/ansatte.xlsx");
        const ToolRun r = run(
            QStringList{QStringLiteral("export-xlsx"), QStringLiteral("ansatt"), file} + target);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        const QJsonArray sheet = testsupport::ReadWorkbook(file).value(u"rows").toArray();
        // One row more than the table has, for the header. The assertion also keeps the indexing
        // below within the sheet.
        ASSERT_EQ(sheet.size(), rows(QStringLiteral("Ansatt"), target) + 1);
        QStringList header;
        for (const QJsonValue cell : sheet[0].toArray())
            header << cell.toObject().value(u"text").toString();
        EXPECT_EQ(header, (QStringList{QStringLiteral("initialer"), QStringLiteral("navn"),
                                       QStringLiteral("epost"), QStringLiteral("FIRMTLF")}));
        QStringList initials;
        for (qsizetype i = 1; i < sheet.size(); ++i)
            initials << sheet[i].toArray()[0].toObject().value(u"text").toString();
        // In Norwegian order: "AA" is "Å", after "Z".
        QStringList sorted = initials;
        const QCollator norwegian(QLocale(QLocale::NorwegianBokmal));
        // The sort is stable, so initials that the collator holds equal keep their exported order
        // and cannot cause a difference.
        std::stable_sort(sorted.begin(), sorted.end(), norwegian);
        EXPECT_EQ(initials, sorted);
        // Without this, indexOf would give -1 for a missing AA and the comparisons below would
        // mislead.
        ASSERT_TRUE(initials.contains(QStringLiteral("AA")));
        // Tests the rule a second time without the collator: whatever begins with B to Z must
        // stand before AA. Initials that begin with A or with a letter after Z are left out, since
        // this rule says nothing about them.
        for (const QString& other : std::as_const(initials)) {
            if (other.at(0) >= u'B' && other.at(0) <= u'Z') {
                EXPECT_LT(initials.indexOf(other), initials.indexOf(QStringLiteral("AA")))
                    << other.toStdString();
            }
        }
        // The number of arguments is right and only the name is unknown, so the code is 1.
        const ToolRun unknown =
            run(QStringList{QStringLiteral("export-xlsx"), QStringLiteral("Finnesikke"), file} +
                target);
        EXPECT_EQ(unknown.code, 1);
        EXPECT_TRUE(unknown.err.startsWith(QStringLiteral("varorer-db: ")))
            << unknown.err.toStdString();
    }
}

// Decimals go out with 17 significant digits and a decimal comma, whole
// ones as their digits, however they are written out.
TEST_F(ToolTest, AnExportWritesDecimalsInOneForm) {
    // The values lie around the edges of the format. 1e15 is still written as digits, while 1e17
    // would need 18 and gets an exponent. Minus zero loses its sign. 0.1 shows all 17 digits. The
    // last value is stored as exactly 11.9320220947265625, halfway between two 17-digit forms, and
    // the upper one is expected.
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
        int n = 0;
        // Levernr is the negative of the running number, so it ties each exported row to its case:
        // the first gets -1, the tenth -10.
        for (const auto& k : cases) {
            c->execute(QStringLiteral("INSERT INTO \"Varer\" (\"Varenr\", \"Innpris\", "
                                      "\"Levernr\") VALUES (?, ?, ?)"),
                       {QString::number(++n), k.stored, -n});
        }
    }
    const ToolRun r = run({QStringLiteral("export-csv"), QStringLiteral("Varer")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QList<tools::CsvRecord> records = tools::ParseCsv(r.out);
    ASSERT_EQ(records.size(), std::size(cases) + 1);
    // Found by name in the header, so the test does not depend on the order of the columns. For a
    // name that is missing, value() below gives an empty text and the comparison fails without
    // reading outside the list.
    const qsizetype price = records[0].fields.indexOf(QStringLiteral("Innpris"));
    const qsizetype supplier = records[0].fields.indexOf(QStringLiteral("Levernr"));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(records[i + 1].fields.value(price).toStdString(), cases[i].written);
        // Shows that the rows come out in the order they were put in, without which the prices
        // would be compared with the wrong cases.
        EXPECT_EQ(records[i + 1].fields.value(supplier), QString::number(-1 - int(i)));
    }
}

// A known alias whose database file (or whole folder) was deleted: init
// makes it again; the other commands say that init is wanted.
TEST_F(ToolTest, InitRecreatesADeletedDatabase) {
    const QString folder = m_env.appData() + QStringLiteral("/Tarvenor/data/ff2");
    // Two degrees of loss: the database file alone, or the folder around it too. SQLite's -wal and
    // -shm files go along with the database, as a log left behind would belong to a file that no
    // longer exists.
    const std::function<void()> deletions[] = {
        [&] {
            for (const QString& suffix :
                 {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(localFile() + suffix);
        },
        [&] { QDir(folder).removeRecursively(); },
    };
    for (const auto& remove : deletions) {
        // Each round begins with a working database; the second finds the one the first round made
        // again.
        ASSERT_EQ(run({QStringLiteral("init")}).code, 0);
        remove();
        ASSERT_FALSE(QFile::exists(localFile()));
        // Must fail without leaving an empty database behind: the init after it still has to
        // report all 31 tables as new.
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
    const QString name = QStringLiteral("Verktoy%1").arg(QCoreApplication::applicationPid());
    // One list for all the commands, so that they meet in the same database.
    const QStringList target{QStringLiteral("--server"),
                             QStringLiteral("kontor@127.0.0.1:") + QString::number(server.port()),
                             QStringLiteral("--user"),
                             server.user(),
                             QStringLiteral("--alias"),
                             name};
    // libpq reads the password from this variable, and the program started by run() inherits it.
    // It is removed at the end so that later tests do not run with it.
    qputenv("PGPASSWORD", server.password().toUtf8());
    const ToolRun init = run(QStringList{QStringLiteral("init")} + target);
    // Expectations and not assertions from here on: a failure must not end the test before the
    // variable is removed and the database dropped.
    EXPECT_EQ(init.code, 0) << init.err.toStdString();
    // The history is made by the owner too: a role without CREATE posts into it.
    EXPECT_NO_THROW(server.execute(QStringLiteral("SELECT 1 FROM \"_varorer_history\""), name));
    const ToolRun check = run(QStringList{QStringLiteral("check")} + target);
    EXPECT_EQ(check.code, 0);
    EXPECT_EQ(check.out.toStdString(), "check: alle tabeller stemmer\n");
    EXPECT_EQ(run(QStringList{QStringLiteral("demo")} + target).code, 0);
    EXPECT_GE(rows(QStringLiteral("Ansatt"), target), 30);
    qunsetenv("PGPASSWORD");
    server.dropDatabase(name);
}

}  // namespace
