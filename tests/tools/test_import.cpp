// import-csv through the binary: all or nothing, the rules of a post, the refusals.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <functional>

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
using tooltest::raw;
using tooltest::ToolRun;
using tooltest::ToolTest;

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

    const QString good = csvFile(QStringLiteral("good.csv"),
                                 "INITIALER;NAVN;FASTLONN;FASTANSATT\r\nAA;Anne;450000,50;Ja\r\nBB;"
                                 "\"Bj\xC3\xB8rn\";;Nei\r\n");
    const ToolRun ok = run({QStringLiteral("import-csv"), QStringLiteral("Ansatt"), good});
    ASSERT_EQ(ok.code, 0) << ok.err.toStdString();
    const QList<tools::CsvRecord> back =
        tools::ParseCsv(run({QStringLiteral("export-csv"), QStringLiteral("Ansatt")}).out);
    ASSERT_EQ(back.size(), 3);
    const qsizetype salary = back[0].fields.indexOf(QStringLiteral("FASTLONN"));
    EXPECT_EQ(back[1].fields[salary], QStringLiteral("450000,5"));
    EXPECT_EQ(back[2].fields[1 + back[0].fields.indexOf(QStringLiteral("NAVN")) - 1],
              QStringLiteral("Bjørn"));
}

// An import runs the rules of a post in the program, with the program's
// settings: a time entry is filled from the one before and its hours split
// by the working day; --raw stores the values as they stand.
TEST_F(ToolTest, AnImportRunsTheRulesOfAPostUnlessRaw) {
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

    const QStringList copy{QStringLiteral("--folder"), m_env.root() + QStringLiteral("/raa"),
                           QStringLiteral("--alias"), QStringLiteral("Raa")};
    ASSERT_EQ(run(QStringList{QStringLiteral("init")} + copy).code, 0);
    ASSERT_EQ(run(QStringList{QStringLiteral("--raw"), QStringLiteral("import-csv"),
                              QStringLiteral("TIMER"), entries} +
                  copy)
                  .code,
              0);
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
    const auto import = [&](const char* table, const QByteArray& text) {
        return run({QStringLiteral("import-csv"), QString::fromLatin1(table),
                    csvFile(QStringLiteral("d.csv"), text)});
    };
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
                EXPECT_EQ(rows(r.table, target), 0) << backend << ": " << r.text.toStdString();
            }
            // A required field left empty (the rules fill in the date).
            if (mode.isEmpty()) continue;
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
        EXPECT_EQ(full.code, 0) << backend << ": " << full.err.toStdString();
        EXPECT_EQ(rows(QStringLiteral("Ansatt"), target), 1) << backend;
    }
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
            QList<QStringList> expected;
            for (const QStringList& mode : {QStringList(), QStringList{QStringLiteral("--raw")}}) {
                const QString key = mode.isEmpty() ? QStringLiteral("R") : QStringLiteral("U");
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

// A number another record has is refused in one wording in every numbered
// table, on both backends: with the rules (which store a new record at once
// and then give it the row's number) and without.
TEST_F(ToolTest, ATakenNumberIsRefusedInOneWordingInEveryNumberedTable) {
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
                EXPECT_EQ(rows(table, target), 1) << backend << ' ' << c.table;
            }
        }
    }
}

// A setting the rules read that is no number stops the import in Norwegian,
// with its line, and nothing goes in.
TEST_F(ToolTest, ASettingTheRulesCannotReadFailsTheRowInNorwegian) {
    testsupport::WriteFileBytes(m_env.etcFolder() + QStringLiteral("TARVENOR.INI"),
                                "[STANDARD]\r\nKonto_Sistekontoinn=abc\r\n");
    ASSERT_EQ(run({QStringLiteral("init")}).code, 0);
    const ToolRun r = run({QStringLiteral("import-csv"), QStringLiteral("POSTER"),
                           csvFile(QStringLiteral("p.csv"), "NAVN;POSTSUM\r\nBerg;100\r\n")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.toStdString(),
              "varorer-db: linje 2: 'abc' er ikke et gyldig heltall (innstillingen "
              "Konto_Sistekontoinn) (ingenting importert)\n");
    EXPECT_EQ(rows(QStringLiteral("POSTER")), 0);
}

}  // namespace
