// The navigator's buttons: moving, inserting, refreshing and deleting.

#include <gtest/gtest.h>

#include <QToolButton>
#include <vector>

#include "tests/ui/controlsfixture.h"
#include "ui/dbgrid.h"
#include "ui/dbtext.h"

namespace uitest {
namespace {

// Drives a navigator bound to a table of three records and checks what its buttons do to the
// record, the other bound controls and the dialogs the fixture records. Apart from the one on
// names and titles, which keeps the table closed, each test opens the table, creates its controls,
// shows them and then presses buttons, reading the outcome back from the table and the controls.
// The delete and refused-write tests run once per row of a case table, and their rule or
// replacement table is put in place before open().
TEST_F(ControlsTest, NavigatorMovesTheBoundControlsAndTheGridSelection) {
    open();
    auto* name = control<ui::DBEdit>("NAVN");
    auto* initials = control<ui::DBText>("INITIALER");
    auto* grid = control<ui::DBGrid>();
    auto* nav = control<Nav>();
    show();

    // One press and what must hold after it. upEnabled stands for First and Prior together,
    // downEnabled for Next and Last.
    struct Step {
        Nav::Button button;
        const char* name;
        int row;
        bool upEnabled;
        bool downEnabled;
    };
    // The steps build on each other from row 0: Next gives 1, Last 2, Prior 1, First 0. The last
    // Prior is pressed on the first record, where the button is disabled, and must change nothing.
    const Step steps[] = {
        {Nav::Next, "Bjørn", 1, true, true},  {Nav::Last, "Cecilie", 2, true, false},
        {Nav::Prior, "Bjørn", 1, true, true}, {Nav::First, "Anne", 0, false, true},
        {Nav::Prior, "Anne", 0, false, true},
    };
    EXPECT_EQ(name->text(), QStringLiteral("Anne"));
    EXPECT_FALSE(nav->button(Nav::First)->isEnabled());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        press(nav, step.button);
        // recNo() counts from zero here, so the same number serves for the grid's row.
        EXPECT_EQ(m_table->recNo(), step.row);
        EXPECT_EQ(name->text(), s(step.name));
        EXPECT_EQ(initials->text(),
                  m_table->fieldByName(QStringLiteral("INITIALER")).displayText());
        EXPECT_EQ(grid->currentIndex().row(), step.row);
        const QModelIndexList rows = grid->selectionModel()->selectedRows();
        // An ASSERT, because rows[0] is read next and would be out of range on an empty list.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].row(), step.row);
        EXPECT_EQ(nav->button(Nav::First)->isEnabled(), step.upEnabled);
        EXPECT_EQ(nav->button(Nav::Prior)->isEnabled(), step.upEnabled);
        EXPECT_EQ(nav->button(Nav::Next)->isEnabled(), step.downEnabled);
        EXPECT_EQ(nav->button(Nav::Last)->isEnabled(), step.downEnabled);
        // Moving changes no record, so there is nothing to post or cancel after any step.
        EXPECT_FALSE(nav->button(Nav::Post)->isEnabled());
        EXPECT_FALSE(nav->button(Nav::Cancel)->isEnabled());
    }
    EXPECT_TRUE(m_dialogs.calls.isEmpty()) << m_dialogs.calls.join(u'\n').toStdString();
}

TEST_F(ControlsTest, NavigatorButtonsAreNamedAndTitledAndTakeNoFocus) {
    auto* nav = control<Nav>();
    // Both lists follow the values of Nav::Button, since the loop casts its index to a button; a
    // new button needs a name and a tip at the same position.
    const char* names[] = {"First",  "Prior", "Next", "Last",   "Insert",
                           "Delete", "Edit",  "Post", "Cancel", "Refresh"};
    const char* tips[] = {"Første", "Forrige", "Neste", "Siste", "Ny post",
                          "Slett",  "Rediger", "Lagre", "Angre", "Oppdater"};
    for (int i = 0; i <= Nav::Refresh; ++i) {
        auto* b = nav->findChild<QToolButton*>(s(names[i]));
        ASSERT_NE(b, nullptr) << names[i];
        // The lookup by object name and the one by enum value must reach the same widget.
        EXPECT_EQ(b, nav->button(static_cast<Nav::Button>(i)));
        EXPECT_EQ(b->toolTip(), s(tips[i]));
        EXPECT_TRUE(b->autoRaise());
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        // Closed table: nothing to do.
        EXPECT_FALSE(b->isEnabled()) << names[i];
    }
}

// A null rule means that no beforeDelete handler is set. records is the count left afterwards, and
// box tells whether an error box is expected.
struct DeleteCase {
    const char* what;
    void (*rule)(db::Table&);
    int records;
    bool box;
};
// Without a rule one of the three records goes, leaving 2. A rule that throws keeps all 3, but
// only db::Error is shown to the user; db::Abort cancels silently.
const DeleteCase kDeleteCases[] = {
    {"NoRule", nullptr, 2, false},
    {"RuleCancels", [](db::Table&) { throw db::Abort(); }, 3, false},
    {"RuleFails", [](db::Table&) { throw db::Error(QStringLiteral("Kan ikke slettes")); }, 3, true},
};

// GoogleTest finds this by the argument's namespace and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const DeleteCase& c, std::ostream* out) {
    *out << c.what;
}

class DeleteTest : public ControlsTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, NavigatorDeletesWithoutAskingAndReportsRuleFailures) {
    if (GetParam().rule) m_table->events().beforeDelete = GetParam().rule;
    open();
    auto* name = control<ui::DBEdit>("NAVN");
    auto* nav = control<Nav>();
    show();
    press(nav, Nav::Delete);
    EXPECT_EQ(m_table->recordCount(), GetParam().records);
    // The whole list of calls is compared, so a recorded question before the delete would fail the
    // test as well.
    const QStringList expected =
        GetParam().box ? QStringList{QStringLiteral("errorBox: Rivudaruzovezizi: Kan ikke slettes")}
                       : QStringList();
    EXPECT_EQ(m_dialogs.calls, expected) << m_dialogs.calls.join(u'\n').toStdString();
    // The first record, Anne, is current at the start. Once it is deleted the next one, Bjørn,
    // takes its place; a stopped delete leaves Anne showing.
    EXPECT_EQ(name->text(),
              GetParam().records == 2 ? QStringLiteral("Bjørn") : QStringLiteral("Anne"));
}

// The result becomes part of the test's name, so each what must be unique and hold only letters,
// digits or underscores.
std::string deleteName(const ::testing::TestParamInfo<DeleteCase>& param) {
    return param.param.what;
}

INSTANTIATE_TEST_SUITE_P(Rules, DeleteTest, ::testing::ValuesIn(kDeleteCases), deleteName);

// A role that may only read the table: the server refuses each write the
// navigator starts, and the box says why in the user's words.
struct RefusedWrite {
    const char* what;
    std::vector<Nav::Button> buttons;  // Post after typing new initials
};
// Edit and Insert only begin a change that Post then stores, so those cases press two buttons
// where Delete needs one.
const RefusedWrite kRefusedWrites[] = {
    {"Delete", {Nav::Delete}},
    {"Change", {Nav::Edit, Nav::Post}},
    {"NewRecord", {Nav::Insert, Nav::Post}},
};

void PrintTo(const RefusedWrite& w, std::ostream* out) {
    *out << w.what;
}

class RefusedWriteTest : public ControlsTest, public ::testing::WithParamInterface<RefusedWrite> {
  protected:
    // The refusal comes from the rights of a server role, so these tests choose the PostgreSQL
    // backend.
    Backend backend() const override { return Backend::Postgres; }
};

TEST_P(RefusedWriteTest, TheNavigatorNamesTheMissingRight) {
    // Replaces the fixture's table with one on the reader's session. The new object needs its own
    // database name and index before open().
    m_table = std::make_unique<db::Table>(m_world->readerSession(QStringLiteral("Personer")),
                                          testtables::kPerson);
    m_table->setDatabaseName(m_world->alias());
    m_table->setIndexName(QStringLiteral("INITIALER"));
    open();
    auto* initials = control<ui::DBEdit>("INITIALER");
    auto* nav = control<Nav>();
    show();
    for (const Nav::Button button : GetParam().buttons) {
        // The initials are typed between the two presses, into the record that Edit or Insert has
        // made ready.
        if (button == Nav::Post) retype(initials, "DD");
        press(nav, button);
    }
    EXPECT_EQ(errorBoxes(),
              QStringList{QStringLiteral("errorBox: Rivudaruzovezizi: Du har ikke rett til å endre "
                                         "tabellen Personer på serveren")});
    // Neither a delete nor an insert may have come through, and the record the Change case tried
    // to turn into "DD" must still be stored as "AN".
    EXPECT_EQ(m_table->recordCount(), 3);
    EXPECT_EQ(stored("AN", "INITIALER").toString(), QStringLiteral("AN"));
}

std::string refusedWriteName(const ::testing::TestParamInfo<RefusedWrite>& param) {
    return param.param.what;
}

INSTANTIATE_TEST_SUITE_P(Writes, RefusedWriteTest, ::testing::ValuesIn(kRefusedWrites),
                         refusedWriteName);

TEST_F(ControlsTest, NavigatorInsertsAndRefreshes) {
    open();
    auto* initials = control<ui::DBEdit>("INITIALER");
    auto* name = control<ui::DBEdit>("NAVN");
    auto* nav = control<Nav>();
    show();
    press(nav, Nav::Insert);
    EXPECT_EQ(m_table->state(), TableState::Insert);
    EXPECT_EQ(name->text(), QString());
    EXPECT_TRUE(nav->button(Nav::Post)->isEnabled());
    retype(initials, "DD");
    retype(name, "Dora");
    press(nav, Nav::Post);
    EXPECT_EQ(m_table->recordCount(), 4);
    EXPECT_EQ(stored("DD", "NAVN").toString(), QStringLiteral("Dora"));
    // The posted record stays the current one, so the edit still shows Dora.
    EXPECT_EQ(name->text(), QStringLiteral("Dora"));

    // Another user's change shows after a refresh.
    press(nav, Nav::First);
    // A second table object plays the other user. Ordered by INITIALER it opens on the first
    // record, the one the navigator has just moved to, so it can edit without searching.
    auto other = table();
    other->setIndexName(QStringLiteral("INITIALER"));
    other->open();
    other->edit();
    other->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Annemor"));
    other->post();
    press(nav, Nav::Refresh);
    EXPECT_EQ(name->text(), QStringLiteral("Annemor"));
    EXPECT_TRUE(m_dialogs.calls.isEmpty()) << m_dialogs.calls.join(u'\n').toStdString();
}

// Password fields show "*" in every style, plain and bound ones alike; the
// others are left as they are.

}  // namespace
}  // namespace uitest
