// The commands of varorer-db as the rows of their table (tools/command.h):
// the binary reads its help and its argument checks from the table, and a
// row run in the test's own process does what the binary does.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "db/types.h"
#include "tests/support/testenv.h"
#include "tests/tools/toolfixture.h"
#include "tools/command.h"
#include "tools/csv.h"
#include "tools/options.h"

namespace {

using tooltest::ToolRun;
using tooltest::ToolTest;

struct InProcessRun {
    int code;
    QString out;
};

// A row of the table run here, its standard out captured.
InProcessRun runHere(const char* name, const QStringList& arguments,
                     const tools::Options& options = {}) {
    const tools::Command* command = tools::FindCommand(QString::fromLatin1(name));
    if (!command) throw std::logic_error(name);
    testing::internal::CaptureStdout();
    int code = -1;
    try {
        code = command->run(tools::Invocation{options, arguments});
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return {code, QString::fromStdString(testing::internal::GetCapturedStdout())};
}

TEST_F(ToolTest, TheBinaryTakesItsCommandsFromTheTable) {
    const ToolRun help = run({QStringLiteral("--help")});
    ASSERT_EQ(help.code, 0);
    EXPECT_EQ(help.out.toStdString(), tools::HelpText().toStdString());
    ASSERT_FALSE(tools::Commands().empty());
    for (const tools::Command& c : tools::Commands()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tools::FindCommand(QString::fromLatin1(c.name)), &c);
        EXPECT_TRUE(
            help.out.contains(QStringLiteral("\n  ") + QString::fromUtf8(c.synopsis) + u' '));
        // One argument too many is refused before anything runs.
        QStringList args{QString::fromLatin1(c.name)};
        for (int i = 0; i <= c.arguments.most; ++i) args << QStringLiteral("x");
        const ToolRun r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("varorer-db: ") + QString::fromLatin1(c.name) +
                                     QStringLiteral(" tar ")))
            << r.err.toStdString();
    }
    EXPECT_EQ(tools::FindCommand(u"frobnicate"), nullptr);
}

// The man page names the commands of the table, in its order.
TEST(CommandTable, TheManPageHasEveryCommandInItsOrder) {
    const QString page = QString::fromUtf8(
        testsupport::ReadFileBytes(QStringLiteral(VARORER_SOURCE_DIR "/tools/varorer-db.1")));
    const qsizetype start = page.indexOf(QStringLiteral("\n.SH COMMANDS\n"));
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    ASSERT_GE(start, 0);
    QStringList described;
    const QStringList lines = page.mid(start, end - start).split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i - 1] != QLatin1String(".TP")) continue;
        const QString term = lines[i].section(u' ', 1, 1);
        described << QString(term).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    }
    QStringList names;
    for (const tools::Command& c : tools::Commands()) names << QString::fromLatin1(c.name);
    EXPECT_EQ(described, names);
}

// The same database through both ways: what one writes the other reads,
// and the output is the same.
TEST_F(ToolTest, ACommandRunsInTheTestsProcessAsThroughTheBinary) {
    const InProcessRun init = runHere("init", {});
    EXPECT_EQ(init.code, 0);
    EXPECT_EQ(init.out.toStdString(), "init: 31 tabeller laget i Sorvalen\n");
    EXPECT_EQ(runHere("check", {}).out.toStdString(), "check: alle tabeller stemmer\n");

    const QString people = csvFile(
        QStringLiteral("a.csv"), "INITIALER;NAVN;KJELEDRESS\r\nAA;Anne;50\r\nBB;Bj\xC3\xB8rn;\r\n");
    ASSERT_EQ(run({QStringLiteral("import-csv"), QStringLiteral("Ansatt"), people}).code, 0);
    tools::Options raw;
    raw.raw = true;
    const InProcessRun imported = runHere(
        "import-csv",
        {QStringLiteral("Ansatt"),
         csvFile(QStringLiteral("b.csv"), "INITIALER;NAVN;KJELEDRESS\r\nCC;Cecilie;48\r\n")},
        raw);
    EXPECT_EQ(imported.code, 0);
    EXPECT_EQ(imported.out.toStdString(), "import-csv: 1 poster importert i Ansatt\n");

    for (const QStringList& args :
         {QStringList{QStringLiteral("export-csv"), QStringLiteral("Ansatt")},
          QStringList{QStringLiteral("history")},
          QStringList{QStringLiteral("history"), QStringLiteral("CC")}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const ToolRun binary = run(args);
        ASSERT_EQ(binary.code, 0) << binary.err.toStdString();
        const InProcessRun here = runHere(args.first().toLatin1().constData(), args.mid(1));
        EXPECT_EQ(here.code, 0);
        EXPECT_EQ(here.out.toStdString(), binary.out.toStdString());
    }
    // Three employees, and the history of the raw one too.
    EXPECT_EQ(tools::ParseCsv(runHere("export-csv", {QStringLiteral("Ansatt")}).out).size(), 4);
    EXPECT_GT(tools::ParseCsv(runHere("history", {QStringLiteral("CC")}).out).size(), 1);
}

// A failure reaches the caller of a row as the error the binary writes.
TEST_F(ToolTest, ACommandsFailureReachesItsCaller) {
    ASSERT_EQ(runHere("init", {}).code, 0);
    const ToolRun binary = run({QStringLiteral("export-csv"), QStringLiteral("Ukjent")});
    EXPECT_EQ(binary.code, 1);
    try {
        runHere("export-csv", {QStringLiteral("Ukjent")});
        ADD_FAILURE() << "no error";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.text().toStdString(), "Ukjent tabell: Ukjent");
        EXPECT_EQ(binary.err.toStdString(), "varorer-db: " + e.text().toStdString() + "\n");
    }
}

}  // namespace
