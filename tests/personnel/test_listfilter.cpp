/*
 * Checks which employees the personnel list shows, and the rule for who counts as a former
 * employee. A filter adopts the table's own filter, is given a find text and the choice to show
 * former employees, and changes the rows only when it is applied. The table tests run on each
 * backend with five employees whose end dates are set relative to the current day; the end date
 * rule is tested alone with a fixed date.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "data/schema.h"
#include "db/field.h"
#include "db/table.h"
#include "personnel/formeremployees.h"
#include "personnel/listfilter.h"
#include "tests/db/backendfixture.h"

namespace {

using testsupport::Backend;

// The list's filter over the real personnel table of each backend: the
// server chooses the rows, with the find, the end dates and the table's
// own filter together.
class ListFilterTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        m_world = std::make_unique<testsupport::BackendWorld>(GetParam(), m_env);
        const db::TableDef& ansatt = *data::FindTable(QStringLiteral("Ansatt"));
        m_world->create(ansatt);
        m_people = std::make_unique<db::Table>(m_world->session(), ansatt);
        m_people->setDatabaseName(m_world->alias());
        // Gives the rows a fixed order, which the expected lists rely on: ÅS is added first but
        // comes last.
        m_people->setIndexName(QStringLiteral("INITIALER"));
        m_people->open();
        const QDate today = QDate::currentDate();
        add("ÅS", "Åse Østby", "ase@firma.no", "22 33 44 55", QDate());
        // The end dates lie on both sides of the limit: HA leaves tomorrow and still counts as
        // employed, while JM, who ends today, is already former.
        add("HA", "Haakon Ærlig", "HAAKON@FIRMA.NO", "40 00 12 34", today.addDays(1));
        add("JM", "Jörg Müller", "jm@firma.no", "", today);
        add("JO", "José Ortiz", "", "98 76 54 32", today.addYears(-2));
        add("NN", "Nils Nilsen", "nn@annen.no", "", QDate());
    }
    void add(const char* initials, const char* name, const char* mail, const char* mobile,
             const QDate& end) {
        m_people->append();
        const auto set = [&](const char* f, const QVariant& v) {
            m_people->fieldByName(QString::fromLatin1(f)).setValue(v);
        };
        set("INITIALER", QString::fromUtf8(initials));
        set("NAVN", QString::fromUtf8(name));
        set("EPOST", QString::fromUtf8(mail));
        set("FIRMTLF", QString::fromUtf8(mobile));
        // Without a valid date SLUTT is left unset, which means that the employee has no end.
        if (end.isValid()) set("SLUTT", QDateTime(end, QTime(0, 0)));
        m_people->post();
    }
    // Walks the filtered table from the first row and leaves the cursor at the end, so a caller
    // cannot count on the current record afterwards.
    QStringList listed() {
        QStringList initials;
        for (m_people->first(); !m_people->eof(); m_people->next())
            initials << m_people->fieldByName(QStringLiteral("INITIALER")).asString();
        return initials;
    }

    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    std::unique_ptr<db::Table> m_people;
};

TEST_P(ListFilterTest, FindFormerEmployeesAndTheTablesFilterTogether) {
    // The case with OR shows that the table's own filter must be taken as a whole. If the end date
    // condition were tied only to the part after OR, JM would be listed through the "firma"
    // address although he is former; the expected rows are HA, NN and ÅS.
    const struct {
        const char* base;  // the table's own filter, or nullptr
        const char* find;
        bool showFormer;
        std::vector<const char*> initials;
    } cases[] = {
        {nullptr, "", false, {"HA", "NN", "ÅS"}},
        {nullptr, "", true, {"HA", "JM", "JO", "NN", "ÅS"}},
        {nullptr, "aa", false, {"HA", "ÅS"}},  // Haakon; Åse by her å
        {nullptr, "ØSTB", false, {"ÅS"}},
        {nullptr, "jorg", true, {}},  // ö is ø, not o
        {nullptr, "jørg", true, {"JM"}},
        {nullptr, "jose", true, {"JO"}},
        {nullptr, "jose", false, {}},  // left two years ago
        {nullptr, "haakon@", false, {"HA"}},
        {nullptr, "54 32", true, {"JO"}},
        {nullptr, "  nils ", false, {"NN"}},  // blanks around do not count
        {nullptr, "it's", true, {}},          // a quote is a letter
        {nullptr, "x", true, {}},
        {"NAVN CONTAINS 'a'", "", true, {}},  // Haakon's "aa" is an å, not two a's
        {"NAVN CONTAINS 'ni'", "", true, {"NN"}},
        {"EPOST CONTAINS 'firma'", "", false, {"HA", "ÅS"}},
        {"EPOST CONTAINS 'firma'", "ærlig", false, {"HA"}},
        {"EPOST CONTAINS 'firma' OR NAVN CONTAINS 'nils'", "", false, {"HA", "NN", "ÅS"}},
    };
    const QDate today = QDate::currentDate();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base ? c.base : "-") + " / " + c.find);
        // Removes what the previous case left behind. The table's own filter must be in place
        // before adopt(), which takes it over as the base for the find text and the end dates.
        m_people->setFiltered(false);
        m_people->setFilterText(c.base ? QString::fromUtf8(c.base) : QString());
        m_people->setFiltered(c.base != nullptr);
        personnel::ListFilter filter;
        filter.adopt(*m_people);
        filter.setFindText(QString::fromUtf8(c.find));
        filter.setShowFormer(c.showFormer);
        filter.apply(*m_people, today);
        QStringList expected;
        for (const char* i : c.initials) expected << QString::fromUtf8(i);
        EXPECT_EQ(listed(), expected);
        // Applied again, with everything off, the table's own filter is back.
        filter.setFindText(QString());
        // An empty find text together with showing former employees leaves no condition of the
        // list's own.
        filter.setShowFormer(true);
        filter.apply(*m_people, today);
        // A table that had no filter must end up unfiltered with an empty text, not merely with a
        // filter that lets every row through.
        EXPECT_EQ(m_people->filtered(), c.base != nullptr);
        EXPECT_EQ(m_people->filterText(), c.base ? QString::fromUtf8(c.base) : QString());
    }
}

TEST_P(ListFilterTest, TheCurrentEmployeeStaysWhileFound) {
    personnel::ListFilter filter;
    filter.adopt(*m_people);
    // JO left two years ago and would be filtered out at once if former employees were hidden.
    filter.setShowFormer(true);
    ASSERT_TRUE(m_people->findKey({QStringLiteral("JO")}));
    const QDate today = QDate::currentDate();
    // Each text matches "José Ortiz": "o" and "os" inside the first name, "ortiz" as the surname,
    // and the empty text matches everyone. The cursor must therefore stay on JO through all four.
    for (const char* find : {"o", "os", "ortiz", ""}) {
        filter.setFindText(QString::fromUtf8(find));
        filter.apply(*m_people, today);
        EXPECT_EQ(m_people->fieldByName(QStringLiteral("INITIALER")).asString(),
                  QStringLiteral("JO"))
            << find;
    }
    // JO no longer matches, so the cursor has to move to NN, the only row left.
    filter.setFindText(QStringLiteral("nils"));
    filter.apply(*m_people, today);
    EXPECT_EQ(m_people->fieldByName(QStringLiteral("INITIALER")).asString(), QStringLiteral("NN"));
}

TEST(FormerEmployee, AnEndTodayOrBeforeIsAFormerEmployee) {
    // A fixed date keeps the cases independent of the day the test runs.
    const QDate today(2026, 3, 15);
    // Only the date counts, not the time: 15 March at 00:00 and at 23:59 are both former on 15
    // March, while 16 March is not. An empty value means no end and is never former.
    const struct {
        QVariant end;
        bool former;
    } cases[] = {
        {QVariant(), false},
        {QDateTime(QDate(2026, 3, 16), QTime(0, 0)), false},
        {QDateTime(QDate(2026, 3, 15), QTime(0, 0)), true},
        {QDateTime(QDate(2026, 3, 15), QTime(23, 59)), true},
        {QDateTime(QDate(1999, 1, 1), QTime(0, 0)), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(personnel::IsFormerEmployee(c.end, today), c.former)
            << c.end.toString().toStdString();
}

// Runs each TEST_P once for SQLite and once for PostgreSQL, so both must agree on letters such as
// å and ø. The end date test is a plain TEST and runs once.
INSTANTIATE_TEST_SUITE_P(Backends, ListFilterTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendName);

}  // namespace
