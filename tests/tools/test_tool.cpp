#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include "db/sqlite/sqliteconnection.h"
#include "db/session.h"
#include "tests/support/pgserver.h"
#include "tests/support/testenv.h"
#include "tools/csv.h"

namespace {

struct ToolRun {
    int code;
    QString out;
    QString err;
};

class ToolTest : public testsupport::EnvTest {
protected:
    ToolRun run(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(m_env.root());
        p.start(QStringLiteral(VARORER_BINARY_DIR "/tools/varorer-db"), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    QString csvFile(const QString& name, const QByteArray& text) {
        const QString path = m_env.root() + u'/' + name;
        testsupport::WriteFileBytes(path, text);
        return path;
    }
    int rows(const QString& table, const QStringList& extra = {}) {
        const ToolRun r = run(QStringList{QStringLiteral("export-csv"), table} + extra);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return static_cast<int>(tools::ParseCsv(r.out).size()) - 1;
    }
};

TEST(Csv, QuotingRoundTrip) {
    const QStringList fields{QStringLiteral("a;b"), QStringLiteral("si \"hei\""), QStringLiteral("to\nlinjer"), QString(), QStringLiteral("1,5")};
    const QList<tools::CsvRecord> back = tools::ParseCsv(tools::CsvLine(fields) + tools::CsvLine({QStringLiteral("x")}));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].fields, fields);
    EXPECT_EQ(back[1].line, 3);  // the quoted line break counts
    EXPECT_THROW(tools::ParseCsv(QStringLiteral("a;\"open\n")), std::runtime_error);
}

TEST_F(ToolTest, HelpAndBadCommands) {
    const ToolRun help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    for (const char* command : {"init", "demo", "import-csv", "export-csv", "check"}) {
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(command))) << command;
    }
    EXPECT_EQ(run({}).code, 2);
    EXPECT_EQ(run({QStringLiteral("frobnicate")}).code, 2);
    EXPECT_EQ(run({QStringLiteral("export-csv")}).code, 2);
    const ToolRun early = run({QStringLiteral("demo")});
    EXPECT_EQ(early.code, 1);
    EXPECT_TRUE(early.err.contains(QStringLiteral("init"))) << early.err.toStdString();
}

TEST_F(ToolTest, InitDemoExportAndCheckOnALocalDatabase) {
    const ToolRun init = run({QStringLiteral("init")});
    ASSERT_EQ(init.code, 0) << init.err.toStdString();
    EXPECT_TRUE(init.out.contains(QStringLiteral("31 tabeller"))) << init.out.toStdString();
    EXPECT_TRUE(run({QStringLiteral("init")}).out.contains(QStringLiteral("0 tabeller")));
    EXPECT_EQ(run({QStringLiteral("check")}).code, 0);
    const ToolRun demo = run({QStringLiteral("demo")});
    ASSERT_EQ(demo.code, 0) << demo.err.toStdString();
    const int employees = rows(QStringLiteral("Ansatt"));
    EXPECT_GE(employees, 30);
    // A second demo leaves a register with employees alone.
    EXPECT_EQ(run({QStringLiteral("demo")}).code, 0);
    EXPECT_EQ(rows(QStringLiteral("Ansatt")), employees);
    const QList<tools::CsvRecord> people = tools::ParseCsv(run({QStringLiteral("export-csv"), QStringLiteral("ansatt")}).out);
    ASSERT_FALSE(people.isEmpty());
    EXPECT_EQ(people[0].fields.first(), QStringLiteral("INITIALER"));
    EXPECT_TRUE(people[0].fields.contains(QStringLiteral("BILDE")));

    // A table that went missing is named by the check.
    {
        auto c = db::SqliteConnection::open(
            db::SingleUserDatabaseFile(m_env.appData() + QStringLiteral("/Tarvenor/data/ff2")), QStringLiteral("S"), false, 1000);
        c->execute(QStringLiteral("DROP TABLE \"KM\""));
    }
    const ToolRun check = run({QStringLiteral("check")});
    EXPECT_EQ(check.code, 1);
    EXPECT_TRUE(check.out.contains(QStringLiteral("KM: tabellen finnes ikke"))) << check.out.toStdString();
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
        const ToolRun result = run({QStringLiteral("import-csv"), QStringLiteral("Ansatt"), csvFile(QStringLiteral("r.csv"), r.text)});
        EXPECT_EQ(result.code, 1) << r.text.toStdString();
        EXPECT_TRUE(result.err.contains(QString::fromLatin1(r.reason))) << result.err.toStdString();
    }

    const QString good = csvFile(QStringLiteral("good.csv"),
                                 "INITIALER;NAVN;FASTLONN;FASTANSATT\r\nAA;Anne;450000,50;Ja\r\nBB;\"Bj\xC3\xB8rn\";;Nei\r\n");
    const ToolRun ok = run({QStringLiteral("import-csv"), QStringLiteral("Ansatt"), good});
    ASSERT_EQ(ok.code, 0) << ok.err.toStdString();
    const QList<tools::CsvRecord> back = tools::ParseCsv(run({QStringLiteral("export-csv"), QStringLiteral("Ansatt")}).out);
    ASSERT_EQ(back.size(), 3);
    const qsizetype salary = back[0].fields.indexOf(QStringLiteral("FASTLONN"));
    EXPECT_EQ(back[1].fields[salary], QStringLiteral("450000,5"));
    EXPECT_EQ(back[2].fields[1 + back[0].fields.indexOf(QStringLiteral("NAVN")) - 1], QStringLiteral("Bjørn"));
}

TEST_F(ToolTest, InitAndCheckOnTheServer) {
    testsupport::PgServer& server = testsupport::PgServer::shared();
    const QString name = QStringLiteral("Verktoy%1").arg(QCoreApplication::applicationPid());
    const QStringList target{QStringLiteral("--server"), QStringLiteral("kontor@127.0.0.1:") + QString::number(server.port()),
                             QStringLiteral("--user"), server.user(), QStringLiteral("--alias"), name};
    qputenv("PGPASSWORD", server.password().toUtf8());
    const ToolRun init = run(QStringList{QStringLiteral("init")} + target);
    EXPECT_EQ(init.code, 0) << init.err.toStdString();
    EXPECT_EQ(run(QStringList{QStringLiteral("check")} + target).code, 0);
    EXPECT_EQ(run(QStringList{QStringLiteral("demo")} + target).code, 0);
    EXPECT_GE(rows(QStringLiteral("Ansatt"), target), 30);
    qunsetenv("PGPASSWORD");
    server.dropDatabase(name);
}

}  // namespace
