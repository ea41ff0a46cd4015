/*
 * Checks the window that lists the logged changes of one employee. The fixture arms the history on
 * an SQLite personnel table, adds two employees and edits one of them, so each test starts from
 * the same four log rows for AB. A window is built on the table while AB is its current record,
 * and the tests read the result back through the grid's model. The installed table commands are
 * shared by the whole program, so they are saved in SetUp and put back in TearDown.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QTest>

#include "data/Tableuni.h"
#include "data/history.h"
#include "data/schema.h"
#include "db/table.h"
#include "db/tablemodel.h"
#include "env/settings.h"
#include "personnel/historywindow.h"
#include "print/tablelisting.h"
#include "tests/db/backendfixture.h"
#include "ui/dbgrid.h"

namespace {

class EndringsloggTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_world = std::make_unique<testsupport::BackendWorld>(testsupport::Backend::Sqlite, m_env);
        m_world->create(*data::FindTable(QStringLiteral("Ansatt")));
        // Set before the first change, because the log rows carry this name in the "bruker"
        // column.
        env::SetCurrentUserName(QStringLiteral("OLA"));
        m_people = std::make_unique<db::Table>(m_world->session(),
                                               *data::FindTable(QStringLiteral("Ansatt")));
        m_people->setDatabaseName(m_world->alias());
        // Armed before the first append, so that adding an employee is logged too; that gives the
        // "opprettet" row.
        data::ArmHistory(*m_people);
        m_people->open();
        // Another employee's changes stay out of the window.
        add(QStringLiteral("CD"), QStringLiteral("Carl"));
        add(QStringLiteral("AB"), QStringLiteral("Anne"));
        // The record just posted is still the current one, so these three edits all fall on AB.
        change("MOBIL", QStringLiteral("111"));
        change("FASTLONN", 50000.0);
        change("MOBIL", QStringLiteral("222"));
        // The window takes its employee from the table's current record, so the cursor must stand
        // on AB before a test builds one.
        ASSERT_TRUE(m_people->findKey({QStringLiteral("AB")}));
        m_saved = data::InstalledTableCommands();
    }
    void TearDown() override {
        // A test may have installed commands that refer to its own local variables, which are gone
        // by now.
        data::InstalledTableCommands() = m_saved;
        // The table works on the world's session and is therefore destroyed first.
        m_people.reset();
        m_world.reset();
    }
    void add(const QString& initials, const QString& name) {
        m_people->append();
        m_people->fieldByName(QStringLiteral("INITIALER")).setValue(initials);
        m_people->fieldByName(QStringLiteral("NAVN")).setValue(name);
        m_people->post();
    }
    void change(const char* field, const QVariant& value) {
        m_people->edit();
        m_people->fieldByName(QLatin1String(field)).setValue(value);
        m_people->post();
    }
    // The grid's rows as "felt:fra>til".
    static QStringList rows(personnel::HistoryWindow& window) {
        // Reads through the grid's model, so the rows come filtered and covered as the user sees
        // them. Columns 2, 3 and 4 are "felt", "fra" and "til"; a change from nothing to 111
        // becomes "MOBIL:>111".
        auto* grid = window.findChild<ui::DBGrid*>(QStringLiteral("HistoryGrid"));
        QStringList result;
        QAbstractItemModel* m = grid->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            result << m->data(m->index(r, 2)).toString() + u':' +
                          m->data(m->index(r, 3)).toString() + u'>' +
                          m->data(m->index(r, 4)).toString();
        }
        return result;
    }

    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    std::unique_ptr<db::Table> m_people;
    data::TableCommands m_saved;
};

TEST_F(EndringsloggTest, ShowsTheEmployeesChangesNewestFirst) {
    personnel::HistoryWindow window(*m_people, false);
    window.resize(720, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Endringslogg"));
    auto* grid = window.findChild<ui::DBGrid*>(QStringLiteral("HistoryGrid"));
    ASSERT_NE(grid, nullptr);
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("tidspunkt"), QStringLiteral("bruker"),
                           QStringLiteral("felt"), QStringLiteral("fra"), QStringLiteral("til")}));
    // AB's four events in reverse order. FASTLONN had no value before, yet both sides read
    // "(skjult)", so the window does not reveal that the field was empty.
    EXPECT_EQ(
        rows(window),
        (QStringList{QStringLiteral("MOBIL:111>222"), QStringLiteral("FASTLONN:(skjult)>(skjult)"),
                     QStringLiteral("MOBIL:>111"), QStringLiteral("opprettet:>")}));
    EXPECT_EQ(grid->model()->data(grid->model()->index(0, 1)).toString(), QStringLiteral("OLA"));
    // The folder is made first because save() does not create it. No check depends on the picture.
    QDir().mkpath(QStringLiteral("/tmp/h16"));
    window.grab().save(QStringLiteral("/tmp/h16/endringslogg.png"));
}

TEST_F(EndringsloggTest, AdministratorModeShowsTheCoveredValues) {
    personnel::HistoryWindow window(*m_people, true);
    // Row 1 is the salary change, the second newest. value(1) gives an empty string if the row is
    // missing, so the check fails instead of reading outside the list.
    EXPECT_EQ(rows(window).value(1), QStringLiteral("FASTLONN:>50000"));
}

TEST_F(EndringsloggTest, TheFieldChoiceFiltersTheRows) {
    personnel::HistoryWindow window(*m_people, false);
    auto* choice = window.findChild<QComboBox*>(QStringLiteral("FeltValg"));
    ASSERT_NE(choice, nullptr);
    // findData() searches the value stored with each item, not the text shown. Changing the index
    // must be enough to filter the rows.
    choice->setCurrentIndex(choice->findData(QStringLiteral("MOBIL")));
    EXPECT_EQ(rows(window),
              (QStringList{QStringLiteral("MOBIL:111>222"), QStringLiteral("MOBIL:>111")}));
    // An empty field name lifts the filter: all four rows return, and the choice follows back to
    // its first item.
    window.setFieldFilter(QString());
    EXPECT_EQ(rows(window).size(), 4);
    EXPECT_EQ(choice->currentIndex(), 0);
}

// Ctrl+P and Ctrl+F8 run the table commands on the rows as the window shows
// them: covered values stay hidden in the listing too.
TEST_F(EndringsloggTest, TheTableKeysListTheRows) {
    personnel::HistoryWindow window(*m_people, false);
    QStringList calls;
    QStringList lines;
    const auto record = [&](const char* what) {
        // "what" is captured by value because it is a parameter of the outer lambda and is gone
        // when the command runs. The lists are captured by reference and outlive both key presses.
        return [&, what](db::Table& t, const QString& title) {
            calls << QLatin1String(what) + u' ' + title;
            lines << print::TableTitleLine(t);
            for (t.first(); !t.eof(); t.next()) lines << print::TableRecordLine(t);
        };
    };
    data::InstalledTableCommands().printTableListing = record("print");
    data::InstalledTableCommands().exportTableHtml = record("html");
    auto* grid = window.findChild<ui::DBGrid*>(QStringLiteral("HistoryGrid"));
    QTest::keyClick(grid, Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_F8, Qt::ControlModifier);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("print Endringslogg AB"),
                                  QStringLiteral("html Endringslogg AB")}));
    ASSERT_EQ(lines.size(), 10);
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("tidspunkt")));
    EXPECT_TRUE(lines[2].contains(QLatin1String("(skjult)")));
    EXPECT_TRUE(lines[4].contains(QLatin1String("opprettet")));
    // Searches both listings at once, so neither may contain the salary or the other employee.
    EXPECT_FALSE(lines.join(u'\n').contains(QLatin1String("50000")));
    EXPECT_FALSE(lines.join(u'\n').contains(QLatin1String("Carl")));
}

}  // namespace
