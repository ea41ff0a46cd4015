// The spreadsheet export: the rows the cursor walks, the visible fields, as
// a reader of .xlsx files finds them, and the CSV form.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>

#include "db/field.h"
#include "db/table.h"
#include "print/sheetexport.h"
#include "tests/db/backendfixture.h"
#include "tests/db/testtables.h"
#include "tests/support/asnobody.h"
#include "tests/support/sheetreader.h"
#include "tests/support/testenv.h"

namespace {

using testsupport::Backend;

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// One row to seed. The texts are UTF-8 and pass through s(); an empty note means that the field is
// never set.
struct Person {
    const char* initials;
    const char* name;
    int age;
    double salary;
    QDate start;
    QTime clock;
    QDateTime changed;
    const char* note;
};

// Each row has its purpose. Anne, 30, falls outside the filter, and Bjørn, 40, sits on its edge
// with a note full of characters that CSV must quote. Cecilie was changed at midnight, which
// alters the date format, and Åse has a leap day and no note.
const Person kPeople[] = {
    {"AN", "Anne", 30, 100.25, QDate(2019, 5, 6), QTime(7, 0),
     QDateTime(QDate(2020, 1, 1), QTime(0, 0)), ""},
    {"BB", "Bjørn", 40, 1234.5, QDate(2020, 1, 2), QTime(8, 30),
     QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)), "a;b \"c\"\nd"},
    {"CC", "Cecilie", 50, 0, QDate(1999, 12, 31), QTime(16, 45),
     QDateTime(QDate(2022, 2, 3), QTime(0, 0)), "notat"},
    {"ÅS", "Åse", 60, 99999.99, QDate(2024, 2, 29), QTime(23, 59, 59),
     QDateTime(QDate(2023, 6, 7), QTime(12, 0)), ""},
};

// The personnel test table with four people, read through the name index
// with a filter that leaves out the youngest.
class SheetExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_world = std::make_unique<testsupport::BackendWorld>(Backend::Sqlite, m_env);
        m_world->create(testtables::kPerson);
        // Seeding uses a table object of its own, without index or filter, and closes it, so that
        // m_table opens with nothing carried over from the appends.
        auto seed = table();
        seed->open();
        for (const Person& p : kPeople) {
            seed->append();
            set(*seed, "INITIALER", s(p.initials));
            set(*seed, "NAVN", s(p.name));
            set(*seed, "ALDER", p.age);
            set(*seed, "LONN", p.salary);
            set(*seed, "AKTIV", true);
            set(*seed, "START", p.start.startOfDay());
            set(*seed, "KLOKKE", p.clock);
            set(*seed, "ENDRET", p.changed);
            // Left unset rather than set to an empty text, so the workbook should have no cell
            // content here.
            if (*p.note) set(*seed, "NOTAT", s(p.note));
            seed->post();
        }
        seed->close();
        m_table = table();
        m_table->setIndexName(s("NAVN"));
        // The bound is inclusive: of the ages 30, 40, 50 and 60 the last three remain, the three
        // rows that the tests count on.
        m_table->setFilterText(s("ALDER>=40"));
        m_table->setFiltered(true);
        m_table->open();
    }
    // Returns a new table, still closed, that the caller owns; all of them share the session of
    // m_world.
    std::unique_ptr<db::Table> table() {
        auto t = std::make_unique<db::Table>(m_world->session(), testtables::kPerson);
        t->setDatabaseName(m_world->alias());
        return t;
    }
    static void set(db::Table& t, const char* field, const QVariant& value) {
        t.fieldByName(s(field)).setValue(value);
    }
    QString path(const char* name) const { return m_env.root() + u'/' + s(name); }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // table goes before the world whose session it uses, and the world before its environment.
    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    std::unique_ptr<db::Table> m_table;
};

// The column of the sheet whose header is label; -1 when there is none.
int columnOf(const QJsonArray& header, const char* label) {
    for (int i = 0; i < header.size(); ++i) {
        if (header[i].toObject().value(u"text").toString() == s(label)) return i;
    }
    return -1;
}

// Names of the fields to leave out of a sheet. The same list goes to WriteTableSheet and to
// SheetColumns, so that both speak of the same columns.
const QStringList kSalary{s("LONN"), s("PERSONNR")};

TEST_F(SheetExportTest, XlsxHoldsTheWalkedRowsWithDatesAndNumbersTyped) {
    // Record numbers count from 0, so this moves off the first row. An export that left the cursor
    // where its walk began or ended would be noticed.
    m_table->setRecNo(1);
    const QString file = path("ansatte.xlsx");
    print::WriteTableSheet(*m_table, file, print::SheetFormat::Xlsx, kSalary);
    EXPECT_EQ(m_table->recNo(), 1);  // the cursor stays

    const QJsonObject book = testsupport::ReadWorkbook(file);
    EXPECT_EQ(book.value(u"title").toString(), s("Personer"));
    const QJsonArray rows = book.value(u"rows").toArray();
    // The rows are indexed up to 3 below, so a wrong count has to end the test here.
    ASSERT_EQ(rows.size(), 4);  // header and the three the filter leaves, in name order
    const QJsonArray header = rows[0].toArray();
    const QList<db::Field*> columns = print::SheetColumns(*m_table, kSalary);
    // Header cells and fields are compared by position, which needs lists of equal length.
    ASSERT_EQ(header.size(), columns.size());
    for (int c = 0; c < header.size(); ++c) {
        SCOPED_TRACE(columns[c]->name().toStdString());
        EXPECT_EQ(header[c].toObject().value(u"text").toString(), columns[c]->displayLabel());
        EXPECT_TRUE(header[c].toObject().value(u"bold").toBool());
        // The sheet may widen a column by less than one character: a display width of 10 accepts
        // from 10 up to, but not including, 11.
        const double width = book.value(u"widths").toArray()[c].toDouble();
        EXPECT_GE(width, columns[c]->displayWidth());
        EXPECT_LT(width, columns[c]->displayWidth() + 1);
    }
    // The salary fields stay out; the others in field order.
    EXPECT_EQ(columnOf(header, "LONN"), -1);
    EXPECT_EQ(columnOf(header, "PERSONNR"), -1);
    // Columns are found by their label, compared exactly. For the field INITIALER the label is in
    // lower case.
    const int initials = columnOf(header, "initialer");
    const int age = columnOf(header, "ALDER");
    const int start = columnOf(header, "START");
    const int clock = columnOf(header, "KLOKKE");
    const int changed = columnOf(header, "ENDRET");
    const int note = columnOf(header, "NOTAT");
    // Together with the three comparisons below this makes a chain from -1 upwards, so it proves
    // both that these four columns exist and that they keep the field order.
    ASSERT_LT(-1, initials);
    EXPECT_LT(initials, age);
    EXPECT_LT(age, start);
    EXPECT_LT(start, changed);

    // A changed time at midnight, as for CC, gets the format with the date alone; the other two
    // show the time as well. A null note stands for an empty cell.
    const struct {
        const char* initials;
        int age;
        const char* start;
        const char* clock;
        const char* changed;
        const char* changedFormat;
        const char* note;
    } expected[] = {
        {"BB", 40, "2020-01-02T00:00:00", "08:30:00", "2021-03-04T05:06:07", "dd.mm.yyyy hh:mm:ss",
         "a;b \"c\"\nd"},
        {"CC", 50, "1999-12-31T00:00:00", "16:45:00", "2022-02-03T00:00:00", "dd.mm.yyyy", "notat"},
        {"ÅS", 60, "2024-02-29T00:00:00", "23:59:59", "2023-06-07T12:00:00", "dd.mm.yyyy hh:mm:ss",
         nullptr},
    };
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(expected[r].initials);
        // Row 0 is the header, so the expected record r is found at r + 1.
        const QJsonArray row = rows[r + 1].toArray();
        EXPECT_EQ(row[initials].toObject().value(u"text").toString(), s(expected[r].initials));
        EXPECT_EQ(row[age].toObject().value(u"number").toDouble(), expected[r].age);
        EXPECT_EQ(row[start].toObject().value(u"date").toString(), s(expected[r].start));
        EXPECT_EQ(row[start].toObject().value(u"format").toString(), s("dd.mm.yyyy"));
        // Only the time of day is compared; the date the reader puts in front of it is left open.
        EXPECT_TRUE(row[clock].toObject().value(u"date").toString().endsWith(s(expected[r].clock)))
            << row[clock].toObject().value(u"date").toString().toStdString();
        EXPECT_EQ(row[changed].toObject().value(u"date").toString(), s(expected[r].changed));
        EXPECT_EQ(row[changed].toObject().value(u"format").toString(),
                  s(expected[r].changedFormat));
        if (expected[r].note) {
            EXPECT_EQ(row[note].toObject().value(u"text").toString(), s(expected[r].note));
        } else {
            // An empty cell at the end may be missing from the row altogether, so a row that stops
            // before the column counts as empty too.
            EXPECT_TRUE(note >= row.size() || row[note].isNull());
        }
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask removes the file type bits. What remains must be read and write for the owner and
    // nothing for others, as the sheet holds personal data.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SheetExportTest, SalaryColumnsOnlyWhenNothingIsLeftOut) {
    const QString file = path("alle.xlsx");
    // With an empty list no field is held back, so the salary columns appear beside the rest.
    print::WriteTableSheet(*m_table, file, print::SheetFormat::Xlsx, {});
    const QJsonArray rows = testsupport::ReadWorkbook(file).value(u"rows").toArray();
    ASSERT_EQ(rows.size(), 4);
    const int salary = columnOf(rows[0].toArray(), "LONN");
    ASSERT_NE(salary, -1);
    EXPECT_NE(columnOf(rows[0].toArray(), "PERSONNR"), -1);
    // The first row after the header is Bjørn, first by name among those the filter leaves, with
    // the salary 1234.5.
    const QJsonObject cell = rows[1].toArray()[salary].toObject();
    EXPECT_EQ(cell.value(u"number").toDouble(), 1234.5);
    EXPECT_EQ(cell.value(u"format").toString(), s("#,##0.00"));
}

TEST_F(SheetExportTest, CsvHasAByteOrderMarkSemicolonsAndDisplayTexts) {
    const QString file = path("ansatte.csv");
    EXPECT_EQ(print::SheetFormatOfName(file), print::SheetFormat::Csv);
    // The suffix decides the format whatever its case.
    EXPECT_EQ(print::SheetFormatOfName(path("ansatte.XLSX")), print::SheetFormat::Xlsx);
    print::WriteTableSheet(*m_table, file, print::SheetFormat::Csv, kSalary);
    const QByteArray bytes = testsupport::ReadFileBytes(file);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << bytes.left(8).toHex().toStdString();
    // The three bytes of the mark are skipped. Rows end in CR LF while the break inside Bjørn's
    // note is a bare LF, so splitting on CR LF keeps that record in one piece: four rows give five
    // parts, the last one empty.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(s("\r\n"));
    ASSERT_EQ(lines.size(), 5);  // header, three rows, and the end of the last line
    EXPECT_TRUE(lines[4].isEmpty());
    QStringList header;
    for (const db::Field* f : print::SheetColumns(*m_table, kSalary)) header << f->displayLabel();
    EXPECT_EQ(lines[0], header.join(u';'));
    EXPECT_FALSE(lines[0].contains(s("LONN")));
    EXPECT_TRUE(lines[1].contains(s(";BB;Bjørn;40;")));
    // CSV carries the date as the program displays it, not as a typed value like the workbook.
    EXPECT_TRUE(lines[1].contains(s(";02.01.2020")));
    // A field holding the separator, a quote or a line break is quoted.
    EXPECT_TRUE(bytes.contains("\"a;b \"\"c\"\"\nd\""));
    EXPECT_TRUE(lines[3].contains(s(";ÅS;Åse;60;")));
}

TEST_F(SheetExportTest, AnOlderFileIsReplacedWhole) {
    const QString file = path("ansatte.csv");
    // Much longer than the new sheet, so writing over the old file without cutting it off would
    // leave a tail of x behind.
    testsupport::WriteFileBytes(file, QByteArray(100000, 'x'));
    print::WriteTableSheet(*m_table, file, print::SheetFormat::Csv, kSalary);
    const QByteArray bytes = testsupport::ReadFileBytes(file);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.contains("xxxx"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(m_env.root()).entryList({s("*ansatte*")}, QDir::Files | QDir::Hidden),
              QStringList{s("ansatte.csv")});
}

// Another user's link at the chosen name is refused, and what it points to
// stays as it was.
TEST_F(SheetExportTest, APlantedLinkIsRefused) {
    const char* const folderVariable = "VARORER_TEST_FOLDER";
    // The test runs in two processes. The parent plants the link, starts this same test again as
    // nobody and checks the files afterwards; the child skips this block, with a table from its
    // own SetUp, and tries the export.
    if (!testsupport::RunningAsNobodyChild()) {
        if (!testsupport::CanRunAsNobody())
            GTEST_SKIP() << "needs root and runuser to run as nobody";
        const QString base = m_env.root() + s("/plant");
        // This gives the file home/viktig and, pointing to it, the link shared/liste.xlsx, both
        // below base.
        testsupport::PlantLinkToNobodysFile(base, s("viktig"), s("liste.xlsx"),
                                            "nobody's own file");
        const testsupport::ChildRun child =
            testsupport::RunCurrentTestAsNobody({{QString::fromLatin1(folderVariable), base}});
        ASSERT_TRUE(child.passed()) << child.output.toStdString();
        EXPECT_EQ(testsupport::ReadFileBytes(base + s("/home/viktig")),
                  QByteArray("nobody's own file"));
        // The link must still be a link: replacing it with a new file would also have left the
        // target unchanged.
        EXPECT_TRUE(QFileInfo(base + s("/shared/liste.xlsx")).isSymLink());
        return;
    }
    // From here on only the child runs; the parent told it the folder through this variable.
    const QString base = qEnvironmentVariable(folderVariable);
    // Each format is tried on the same name. The format is passed explicitly, so the suffix plays
    // no part.
    for (const print::SheetFormat format : {print::SheetFormat::Xlsx, print::SheetFormat::Csv}) {
        try {
            print::WriteTableSheet(*m_table, base + s("/shared/liste.xlsx"), format, kSalary);
            ADD_FAILURE() << "the export went through a planted link";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.text().startsWith(s("Kan ikke skrive regnearket")))
                << e.text().toStdString();
        }
    }
    // A free name in the same folder is written.
    print::WriteTableSheet(*m_table, base + s("/shared/egen.xlsx"), print::SheetFormat::Xlsx,
                           kSalary);
    // The header and three rows. That this succeeds shows the child can write in the folder, so
    // the refusals above were due to the link.
    EXPECT_EQ(
        testsupport::ReadWorkbook(base + s("/shared/egen.xlsx")).value(u"rows").toArray().size(),
        4);
}

}  // namespace
