/*
 * Drives the data-bound controls with simulated mouse and key input and compares what a control
 * shows, the state and position of its table, and what the database holds. ControlsTest supplies
 * the people table, the source and the window. Its parameterised fixtures run one body over ways
 * to leave a refused value, delete rules and writes the server refuses, while GridTest points the
 * source at a table of machines. Tests that send input open the table and show the window first,
 * because focus needs an active window. The edit mask translation is tested on its own, with no
 * database.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "db/datasource.h"
#include "db/field.h"
#include "db/table.h"
#include "db/tablemodel.h"
#include "env/textfil.h"
#include "tests/db/backendfixture.h"
#include "tests/db/testtables.h"
#include "tests/support/scripteddialogs.h"
#include "ui/dbcheckbox.h"
#include "ui/dbedit.h"
#include "ui/dbgrid.h"
#include "ui/dbimage.h"
#include "ui/dbmemo.h"
#include "ui/dbnavigator.h"
#include "ui/dbtext.h"
#include "ui/editmask.h"
#include "ui/passwordfield.h"

namespace {

using db::FieldDef;
using db::FieldType;
using db::TableState;
using Nav = ui::DBNavigator;
using testsupport::Backend;

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Machines with a masked MAC address; four fields are shown, the others are
// hidden between them.
constexpr FieldDef kMachineFields[] = {
    {.name = "SKJULT1", .type = FieldType::Text, .size = 5, .hidden = true},
    {.name = "NAVN", .type = FieldType::Text, .size = 10, .label = "navn", .displayWidth = 10},
    {.name = "NR", .type = FieldType::Int32, .label = "nr", .displayWidth = 3},
    {.name = "SKJULT2", .type = FieldType::Int16, .hidden = true},
    {.name = "PCMAC",
     .type = FieldType::Text,
     .size = 17,
     .label = "mac",
     .displayWidth = 20,
     .editMask = "AA-AA-AA-AA-AA-AA;0;_"},
    {.name = "MERKNAD", .type = FieldType::Text, .size = 60, .label = "merk", .displayWidth = 40},
    {.name = "SKJULT3", .type = FieldType::Memo, .hidden = true},
};
constexpr db::IndexDef kMachineIndexes[] = {{.name = "NAVN", .fields = "NAVN"}};
const db::TableDef kMachine = {
    .objectName = "MaskinTable",
    .tableName = "Maskiner",
    .indexName = "NAVN",
    .fields = kMachineFields,
    .indexes = kMachineIndexes,
};

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage testImage(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The personnel test table on SQLite with three people, a data source on it
// and a shown, active window for the controls.
class ControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Calls the virtual backend(), which is how RefusedWriteTest gets the same three people on
        // PostgreSQL.
        m_world = std::make_unique<testsupport::BackendWorld>(backend(), m_env);
        m_world->create(testtables::kPerson);
        auto seed = table();
        seed->open();
        add(*seed, "AN", "Anne", 30, true);
        add(*seed, "BB", "Bjørn", 40, false);
        add(*seed, "CC", "Cecilie", 50, true);
        seed->close();
        // A new object, not the one used for seeding, so each test starts from a closed table with
        // no position left over.
        m_table = table();
        // This order is what the tests count on: record 0 is AN (Anne), 1 is BB (Bjørn) and 2 is
        // CC (Cecilie).
        m_table->setIndexName(QStringLiteral("INITIALER"));
        m_window.setLayout(new QVBoxLayout);
    }

    virtual Backend backend() const { return Backend::Sqlite; }
    std::unique_ptr<db::Table> table(const db::TableDef& def = testtables::kPerson) {
        auto t = std::make_unique<db::Table>(m_world->session(), def);
        t->setDatabaseName(m_world->alias());
        return t;
    }
    // Field values may be set only between append() and post(), so the caller must pass an open
    // table.
    static void add(db::Table& t, const char* initials, const char* name, int age, bool active) {
        t.append();
        t.fieldByName(QStringLiteral("INITIALER")).setValue(s(initials));
        t.fieldByName(QStringLiteral("NAVN")).setValue(s(name));
        t.fieldByName(QStringLiteral("ALDER")).setValue(age);
        t.fieldByName(QStringLiteral("AKTIV")).setValue(active);
        t.post();
    }
    void open(bool readOnly = false) {
        m_table->setReadOnly(readOnly);
        m_table->open();
        // Controls made by a test after this call find an open table and show its first record at
        // once.
        m_source.setTable(m_table.get());
    }
    // The stored value, as another reader of the table finds it.
    QVariant stored(const char* initials, const char* field) {
        // A separate table object has its own records, so text typed in a control or set in
        // m_table but not yet posted does not show up here.
        auto t = table();
        t->setIndexName(QStringLiteral("INITIALER"));
        t->open();
        // For unknown initials such as "XX" the result is "<no record XX>", which no comparison
        // with an expected value will take for a null field.
        if (!t->findKey({s(initials)})) return QStringLiteral("<no record %1>").arg(s(initials));
        return t->fieldByName(s(field)).value();
    }

    template <typename Control>
    Control* control(const char* field = nullptr) {
        auto* c = new Control(&m_window);
        // The grid and the navigator are created without a field name; the null default skips the
        // call for them.
        if constexpr (requires { c->setDataField(QString()); }) {
            if (field) c->setDataField(s(field));
        }
        // The field name is already set when the source arrives, so the control can show its value
        // straight away.
        c->setDataSource(&m_source);
        m_window.layout()->addWidget(c);
        return c;
    }
    void show() {
        m_window.show();
        m_window.activateWindow();
        // ASSERT_TRUE needs a function returning void. Without an active window the hasFocus()
        // checks and the writing on focus loss would not work.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }
    // A click on a disabled button does nothing, which the navigator test uses on the first
    // record.
    static void press(Nav* nav, Nav::Button button) {
        QTest::mouseClick(nav->button(button), Qt::LeftButton);
    }
    // The text stays in the edit with the focus, so a test can choose what ends the editing: a
    // key, another control or a button.
    static void retype(ui::DBEdit* edit, const char* text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, s(text));
    }
    // Tests that allow no dialog whatever compare m_dialogs.calls itself; this list leaves out the
    // other kinds of call.
    QStringList errorBoxes() const { return m_dialogs.calls.filter(QStringLiteral("errorBox: ")); }

    // The order matters on destruction, which runs backwards: controls in the window go first,
    // then the source, then the table, and the world with its session after them.
    testsupport::TempEnvironment m_env;
    testsupport::ScriptedDialogs m_dialogs;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    std::unique_ptr<db::Table> m_table;
    db::DataSource m_source;
    QWidget m_window;
};

TEST_F(ControlsTest, NavigatorMovesTheBoundControlsAndTheGridSelection) {
    open();
    auto* name = control<ui::DBEdit>("NAVN");
    auto* initials = control<ui::DBText>("INITIALER");
    auto* grid = control<ui::DBGrid>();
    auto* nav = control<Nav>();
    show();

    struct Step {
        Nav::Button button;
        const char* name;
        int row;
        bool upEnabled;
        bool downEnabled;
    };
    // The record number goes 0, 1, 2, 1, 0 and stays 0: the last step presses Prior on the first
    // record, where the button is disabled and the click must change nothing.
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
        EXPECT_EQ(m_table->recNo(), step.row);
        EXPECT_EQ(name->text(), s(step.name));
        EXPECT_EQ(initials->text(),
                  m_table->fieldByName(QStringLiteral("INITIALER")).displayText());
        EXPECT_EQ(grid->currentIndex().row(), step.row);
        const QModelIndexList rows = grid->selectionModel()->selectedRows();
        // Fatal on failure, since the next line reads the first element.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].row(), step.row);
        EXPECT_EQ(nav->button(Nav::First)->isEnabled(), step.upEnabled);
        EXPECT_EQ(nav->button(Nav::Prior)->isEnabled(), step.upEnabled);
        EXPECT_EQ(nav->button(Nav::Next)->isEnabled(), step.downEnabled);
        EXPECT_EQ(nav->button(Nav::Last)->isEnabled(), step.downEnabled);
        EXPECT_FALSE(nav->button(Nav::Post)->isEnabled());
        EXPECT_FALSE(nav->button(Nav::Cancel)->isEnabled());
    }
    // The whole list is checked, so a question or a notice would fail the test just as an error
    // box would.
    EXPECT_TRUE(m_dialogs.calls.isEmpty()) << m_dialogs.calls.join(u'\n').toStdString();
}

TEST_F(ControlsTest, NavigatorButtonsAreNamedAndTitledAndTakeNoFocus) {
    auto* nav = control<Nav>();
    const char* names[] = {"First",  "Prior", "Next", "Last",   "Insert",
                           "Delete", "Edit",  "Post", "Cancel", "Refresh"};
    const char* tips[] = {"Første", "Forrige", "Neste", "Siste", "Ny post",
                          "Slett",  "Rediger", "Lagre", "Angre", "Oppdater"};
    // The button's enum value is the index into both arrays, so their order must follow the enum
    // and they need an entry for every value up to Refresh.
    for (int i = 0; i <= Nav::Refresh; ++i) {
        auto* b = nav->findChild<QToolButton*>(s(names[i]));
        ASSERT_NE(b, nullptr) << names[i];
        // Finding the button by object name and by enum value must lead to the same widget.
        EXPECT_EQ(b, nav->button(static_cast<Nav::Button>(i)));
        EXPECT_EQ(b->toolTip(), s(tips[i]));
        EXPECT_TRUE(b->autoRaise());
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        // Closed table: nothing to do.
        EXPECT_FALSE(b->isEnabled()) << names[i];
    }
}

TEST_F(ControlsTest, TypingEditsTheRecordAndMovingPostsIt) {
    open();
    auto* name = control<ui::DBEdit>("NAVN");
    auto* nav = control<Nav>();
    show();
    retype(name, "Anita");
    EXPECT_EQ(m_table->state(), TableState::Edit);
    EXPECT_EQ(name->text(), QStringLiteral("Anita"));
    EXPECT_TRUE(nav->button(Nav::Post)->isEnabled());
    EXPECT_TRUE(nav->button(Nav::Cancel)->isEnabled());
    EXPECT_FALSE(nav->button(Nav::Edit)->isEnabled());
    // The edit is open but not posted, so another reader still finds the old name.
    EXPECT_EQ(stored("AN", "NAVN").toString(), QStringLiteral("Anne"));

    // Next leaves a record with unposted changes, so the table has to write it before it moves; no
    // Post is pressed here.
    press(nav, Nav::Next);
    EXPECT_EQ(m_table->state(), TableState::Browse);
    EXPECT_EQ(m_table->recNo(), 1);
    EXPECT_EQ(name->text(), QStringLiteral("Bjørn"));
    EXPECT_EQ(stored("AN", "NAVN").toString(), QStringLiteral("Anita"));
    EXPECT_TRUE(errorBoxes().isEmpty());
}

// The text typed is still in the controls when the table posts: the table
// asks them for it first.
TEST_F(ControlsTest, PostButtonWritesTextNotYetFinished) {
    open();
    auto* name = control<ui::DBEdit>("NAVN");
    auto* age = control<ui::DBEdit>("ALDER");
    auto* note = control<ui::DBMemo>("NOTAT");
    auto* nav = control<Nav>();
    show();
    // The order of typing decides what is unfinished. Moving on to the memo writes 31 into the age
    // field, moving on to the name writes the memo, and only the name is still pending when Post
    // is pressed.
    retype(age, "31");
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("linje"));
    retype(name, "Anita");
    ASSERT_TRUE(name->hasFocus());
    EXPECT_TRUE(name->pending());

    // The navigator buttons take no focus, so the click gives the name edit no focus loss to write
    // on. That is why the focus is still there afterwards.
    press(nav, Nav::Post);
    EXPECT_EQ(m_table->state(), TableState::Browse);
    EXPECT_TRUE(name->hasFocus());
    EXPECT_FALSE(name->pending());
    EXPECT_EQ(stored("AN", "NAVN").toString(), QStringLiteral("Anita"));
    EXPECT_EQ(stored("AN", "ALDER").toInt(), 31);
    EXPECT_EQ(stored("AN", "NOTAT").toString(), QStringLiteral("linje"));
    EXPECT_EQ(name->text(), QStringLiteral("Anita"));
    EXPECT_TRUE(errorBoxes().isEmpty());
}

TEST_F(ControlsTest, CancelAndEscapeGiveBackTheStoredText) {
    open();
    auto* name = control<ui::DBEdit>("NAVN");
    auto* note = control<ui::DBMemo>("NOTAT");
    auto* nav = control<Nav>();
    show();
    retype(name, "Anita");
    // Escape is pressed inside the edit and must undo text that has not reached the field yet.
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_EQ(name->text(), QStringLiteral("Anne"));
    EXPECT_FALSE(name->pending());

    // Now the name is moved into the field by the change of focus while the memo's text is still
    // pending, so Cancel has to undo both kinds of change.
    retype(name, "Anita");
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("notat"));
    EXPECT_EQ(m_table->fieldByName(QStringLiteral("NAVN")).asString(),
              QStringLiteral("Anita"));  // left the edit
    press(nav, Nav::Cancel);
    EXPECT_EQ(m_table->state(), TableState::Browse);
    EXPECT_EQ(name->text(), QStringLiteral("Anne"));
    EXPECT_EQ(note->toPlainText(), QString());
    EXPECT_FALSE(note->pending());
    EXPECT_EQ(stored("AN", "NAVN").toString(), QStringLiteral("Anne"));
    // The memo was never posted, so the field must be null and not an empty string.
    EXPECT_TRUE(stored("AN", "NOTAT").isNull());
}

TEST_F(ControlsTest, MemoWritesWhenItLosesTheFocus) {
    open();
    auto* note = control<ui::DBMemo>("NOTAT");
    auto* other = control<ui::DBEdit>("NAVN");
    show();
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("første"));
    // In a memo Return is part of the text and ends up as "\n" in the field, rather than finishing
    // the editing.
    QTest::keyClick(note, Qt::Key_Return);
    QTest::keyClicks(note, QStringLiteral("andre"));
    EXPECT_EQ(m_table->state(), TableState::Edit);
    // The first key already put the table in the edit state, but the field gets its value only
    // when the memo loses the focus.
    EXPECT_TRUE(m_table->fieldByName(QStringLiteral("NOTAT")).isNull());
    other->setFocus();
    EXPECT_EQ(m_table->fieldByName(QStringLiteral("NOTAT")).asString(),
              QStringLiteral("første\nandre"));
    m_table->post();
    EXPECT_EQ(stored("AN", "NOTAT").toString(), QStringLiteral("første\nandre"));
}

// A refused value is reported once, keeps the typed text and the focus, and
// stops whatever wanted the record written.
enum class Leave { Return, FocusOut, PostButton, NextButton, GridRow };

// Googletest finds this function by the argument's type when it prints the parameter in a failure
// message.
void PrintTo(Leave leave, std::ostream* out) {
    *out << static_cast<int>(leave);
}

class RefusedValueTest : public ControlsTest, public ::testing::WithParamInterface<Leave> {};

TEST_P(RefusedValueTest, ShowsTheErrorAndPostsNothing) {
    // Opens the log before the refusal, since the test later looks for the message in it.
    m_env.openSettingsAndLog();
    open();
    auto* age = control<ui::DBEdit>("ALDER");
    auto* name = control<ui::DBEdit>("NAVN");
    auto* nav = control<Nav>();
    auto* grid = control<ui::DBGrid>();
    show();
    // The name is typed first and is accepted when the focus moves to the age. It must still not
    // be stored while the age is refused.
    retype(name, "Anita");
    retype(age, "70000");
    // Return, FocusOut and GridRow start in the edit or take its focus away. The two buttons leave
    // the focus alone, so there the refusal has to come when the table asks for the unfinished
    // text.
    switch (GetParam()) {
        case Leave::Return:
            QTest::keyClick(age, Qt::Key_Return);
            break;
        case Leave::FocusOut:
            name->setFocus();
            break;
        case Leave::PostButton:
            press(nav, Nav::Post);
            break;
        case Leave::NextButton:
            press(nav, Nav::Next);
            break;
        case Leave::GridRow:
            // The click takes the focus from the edit, then chooses the row.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(2, 1)).center());
            break;
    }
    // Lets queued events run before the boxes are counted and the focus is checked.
    QApplication::processEvents();
    const QStringList boxes = errorBoxes();
    // One box exactly, although a path such as GridRow has two occasions to report: the lost focus
    // and the attempt to change row.
    ASSERT_EQ(boxes.size(), 1) << m_dialogs.calls.join(u'\n').toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("errorBox: Rivudaruzovezizi: '70000'")))
        << boxes[0].toStdString();
    // Cuts off the box prefix so that the rest, the message itself, can be looked up in the log.
    const QString text = boxes[0].mid(QStringLiteral("errorBox: Rivudaruzovezizi: ").size());
    EXPECT_TRUE(testsupport::LogTexts(m_env.logPath()).contains(QStringLiteral("FEIL: ") + text));
    EXPECT_TRUE(age->hasFocus());
    EXPECT_EQ(age->text(), QStringLiteral("70000"));
    EXPECT_EQ(m_table->state(), TableState::Edit);
    // Neither the table nor the grid may have moved, or the refused text would stand beside
    // another person's record.
    EXPECT_EQ(m_table->recNo(), 0);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(stored("AN", "ALDER").toInt(), 30);
    EXPECT_EQ(stored("AN", "NAVN").toString(), QStringLiteral("Anne"));

    // Corrected, it goes through.
    retype(age, "45");
    // The corrected age and the name accepted earlier are written by the same post, and the box
    // count below stays at one.
    press(nav, Nav::Post);
    EXPECT_EQ(m_table->state(), TableState::Browse);
    EXPECT_EQ(stored("AN", "ALDER").toInt(), 45);
    EXPECT_EQ(stored("AN", "NAVN").toString(), QStringLiteral("Anita"));
    EXPECT_EQ(errorBoxes().size(), 1);

    // The refusal is over: a click chooses a row again.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(2, 1)).center());
    QApplication::processEvents();
    EXPECT_EQ(m_table->recNo(), 2);
}

// The array is indexed by the enum value, so the names must stand in the order of Leave.
// Googletest accepts only letters, digits and underscores here.
std::string leaveName(const ::testing::TestParamInfo<Leave>& param) {
    const char* names[] = {"Return", "FocusOut", "PostButton", "NextButton", "GridRow"};
    return names[static_cast<int>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(Paths, RefusedValueTest,
                         ::testing::Values(Leave::Return, Leave::FocusOut, Leave::PostButton,
                                           Leave::NextButton, Leave::GridRow),
                         leaveName);

TEST_F(ControlsTest, EditStateThatCannotBeEnteredGivesBackTheFieldText) {
    open();
    auto* name = control<ui::DBEdit>("NAVN");
    show();
    // Another user deletes the record shown.
    auto other = table();
    // With the same index the other table also starts on AN, so remove() takes away the very
    // record that m_table is showing.
    other->setIndexName(QStringLiteral("INITIALER"));
    other->open();
    other->remove();
    name->setFocus();
    name->selectAll();
    // The first key makes the edit ask for the edit state, which fails because the record is gone;
    // the key must not stay in the field.
    QTest::keyClick(name, Qt::Key_X);
    const QStringList boxes = errorBoxes();
    ASSERT_EQ(boxes.size(), 1) << m_dialogs.calls.join(u'\n').toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("slettet av en annen bruker")))
        << boxes[0].toStdString();
    EXPECT_EQ(m_table->state(), TableState::Browse);
    EXPECT_FALSE(name->pending());
    // Compared with the field and not with a fixed name, so the test holds whatever the table
    // shows after the failure.
    EXPECT_EQ(name->text(), m_table->fieldByName(QStringLiteral("NAVN")).asString());
    EXPECT_NE(name->text(), QStringLiteral("X"));
}

TEST_F(ControlsTest, SilentCancelOfTheEditStateShowsNothing) {
    // The ages are 30, 40 and 50, so the filter matches nobody and the table is empty. Typing then
    // has to start a new record, which sets off beforeInsert.
    m_table->setFilterText(QStringLiteral("ALDER=99"));
    m_table->setFiltered(true);
    m_table->events().beforeInsert = [](db::Table&) { throw db::Abort(); };
    open();
    ASSERT_TRUE(m_table->isEmpty());
    auto* name = control<ui::DBEdit>("NAVN");
    show();
    retype(name, "Ny");
    // db::Abort is the silent way to say no: the typing is dropped without a box, unlike db::Error
    // in the delete cases below.
    EXPECT_TRUE(m_dialogs.calls.isEmpty()) << m_dialogs.calls.join(u'\n').toStdString();
    EXPECT_EQ(m_table->state(), TableState::Browse);
    EXPECT_EQ(name->text(), QString());
}

TEST_F(ControlsTest, ControlsAreReadOnlyWhereNothingCanBeWritten) {
    struct Case {
        const char* what;
        bool open;
        bool readOnlyTable;
        const char* field;
        bool readOnly;
    };
    const Case cases[] = {
        {"writable field", true, false, "NAVN", false},
        {"read-only table", true, true, "NAVN", true},
        {"calculated field", true, false, "KODE", true},
        {"closed table", false, false, "NAVN", true},
        {"unknown field", true, false, "FINNESIKKE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is open after most rounds; closing it lets the read-only flag change and gives
        // the closed case its state.
        m_table->close();
        m_table->setReadOnly(c.readOnlyTable);
        if (c.open) m_table->open();
        m_source.setTable(m_table.get());
        // The controls are local to the round, so they are gone before the next round closes the
        // table and changes its flag.
        ui::DBEdit edit;
        edit.setDataField(s(c.field));
        edit.setDataSource(&m_source);
        ui::DBMemo memo;
        memo.setDataField(s(c.field));
        memo.setDataSource(&m_source);
        EXPECT_EQ(edit.isReadOnly(), c.readOnly);
        EXPECT_EQ(memo.isReadOnly(), c.readOnly);
        if (!c.open) {
            EXPECT_EQ(edit.text(), QString());
        }
    }
}

TEST_F(ControlsTest, ReadOnlyTableTakesNoInput) {
    // The flag is on the table, so every kind of control has to learn it from there.
    open(true);
    auto* name = control<ui::DBEdit>("NAVN");
    auto* active = control<ui::DBCheckBox>("AKTIV");
    auto* picture = control<ui::DBImage>("BILDE");
    auto* nav = control<Nav>();
    show();
    retype(name, "Anita");
    EXPECT_EQ(name->text(), QStringLiteral("Anne"));
    ASSERT_TRUE(active->isChecked());
    active->click();
    EXPECT_TRUE(active->isChecked());
    // Puts a picture on the clipboard, so that the paste fails because of the table and not for
    // want of an image.
    QGuiApplication::clipboard()->setImage(testImage(4, 4, Qt::blue));
    picture->setFocus();
    QTest::keyClick(picture, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(picture->picture().isNull());
    EXPECT_EQ(m_table->state(), TableState::Browse);
    for (const Nav::Button b : {Nav::Insert, Nav::Delete, Nav::Edit, Nav::Post, Nav::Cancel}) {
        EXPECT_FALSE(nav->button(b)->isEnabled()) << b;
    }
    // First and Prior are in neither list, because on the first record they are disabled by the
    // position and not by the read-only table.
    for (const Nav::Button b : {Nav::Next, Nav::Last, Nav::Refresh})
        EXPECT_TRUE(nav->button(b)->isEnabled()) << b;
    EXPECT_TRUE(m_dialogs.calls.isEmpty()) << m_dialogs.calls.join(u'\n').toStdString();
}

TEST_F(ControlsTest, CheckBoxFollowsAndSetsTheBooleanField) {
    open();
    auto* active = control<ui::DBCheckBox>("AKTIV");
    auto* nav = control<Nav>();
    show();
    EXPECT_TRUE(active->isChecked());
    press(nav, Nav::Next);
    EXPECT_FALSE(active->isChecked());

    // A check box has no unfinished text: the click sets the field at once, as the check before
    // Post shows.
    active->click();
    EXPECT_TRUE(active->isChecked());
    EXPECT_EQ(m_table->state(), TableState::Edit);
    EXPECT_TRUE(m_table->fieldByName(QStringLiteral("AKTIV")).asBoolean());
    press(nav, Nav::Post);
    EXPECT_EQ(stored("BB", "AKTIV"), QVariant(true));

    // Post ended the first edit, so the space key has to start a new one and turn the value back
    // to false.
    QTest::keyClick(active, Qt::Key_Space);
    EXPECT_FALSE(active->isChecked());
    press(nav, Nav::Post);
    EXPECT_EQ(stored("BB", "AKTIV"), QVariant(false));
}

TEST_F(ControlsTest, PastedImageIsStoredAndLoadsBack) {
    open();
    auto* picture = control<ui::DBImage>("BILDE");
    auto* nav = control<Nav>();
    show();
    QGuiApplication::clipboard()->setImage(testImage(20, 10, Qt::red));
    // Stops here if the platform's clipboard does not hand the image back, since the paste would
    // then prove nothing.
    ASSERT_FALSE(QGuiApplication::clipboard()->image().isNull());
    // The picture takes the focus on a click, and the paste key is meant for the control that has
    // it.
    QTest::mouseClick(picture, Qt::LeftButton);
    ASSERT_TRUE(picture->hasFocus());
    QTest::keyClick(picture, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(m_table->state(), TableState::Edit);
    EXPECT_EQ(picture->picture().size(), QSize(20, 10));
    press(nav, Nav::Post);

    const QByteArray bytes = stored("AN", "BILDE").toByteArray();
    // The stored bytes begin with the PNG signature. P is not a hexadecimal digit, so the escape
    // ends after 89.
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(bytes));
    EXPECT_EQ(back.size(), QSize(20, 10));
    // PNG keeps colours exactly, so the pixel can be compared for equality.
    EXPECT_EQ(QColor(back.pixel(5, 5)), QColor(Qt::red));
    // Another record's empty picture shows nothing.
    press(nav, Nav::Next);
    // The next person has no picture, so the one shown before must be cleared and not left
    // standing; going back loads it again.
    EXPECT_TRUE(picture->picture().isNull());
    press(nav, Nav::First);
    EXPECT_EQ(picture->picture().size(), QSize(20, 10));
}

TEST_F(ControlsTest, PictureFieldShowsKnownFormatsAndNothingForBrokenData) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QSize size;  // empty: nothing shown
    };
    const QImage image = testImage(12, 7, Qt::green);
    QByteArray truncated = encoded(image, "PNG");
    // Twenty bytes cover the signature (8), the length and type of the first chunk (4 + 4) and the
    // width (4). The data is recognisable as PNG but ends before the height.
    truncated.truncate(20);
    const Case cases[] = {
        {"PNG", encoded(image, "PNG"), QSize(12, 7)},
        {"JPEG", encoded(image, "JPEG"), QSize(12, 7)},
        {"BMP", encoded(image, "BMP"), QSize(12, 7)},
        {"text", QByteArray("ikke et bilde"), QSize()},
        {"truncated PNG", truncated, QSize()},
    };
    open();
    auto* picture = control<ui::DBImage>("BILDE");
    picture->resize(110, 130);
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An image format that Qt cannot write gives an empty array, which would test an empty
        // field instead of the format named.
        ASSERT_FALSE(c.bytes.isEmpty());
        // Each round overwrites the picture of the same record, so the control must also drop the
        // picture of the round before.
        m_table->edit();
        m_table->fieldByName(QStringLiteral("BILDE")).setValue(c.bytes);
        m_table->post();
        if (c.size.isEmpty())
            EXPECT_TRUE(picture->picture().isNull());
        else
            EXPECT_EQ(picture->picture().size(), c.size);
        // Drawn stretched to the box, or not at all.
        const QImage drawn = picture->grab().toImage();
        EXPECT_FALSE(drawn.isNull());
        if (!c.size.isEmpty()) {
            // The limits leave room for JPEG, which does not keep colours exactly. Pure green is
            // 0, 255, 0, and the middle of the box is green only if the picture is drawn there.
            const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
            EXPECT_GT(middle.green(), 200);
            EXPECT_LT(middle.red(), 60);
        }
    }
}

// Adds a machine table with three records to the same database and binds the source to it. The
// people table stays closed in these tests.
class GridTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        m_world->create(kMachine);
        m_machines = table(kMachine);
        m_machines->open();
        const char* names[] = {"alfa", "beta", "gamma"};
        for (int i = 0; i < 3; ++i) {
            m_machines->append();
            m_machines->fieldByName(QStringLiteral("NAVN")).setValue(s(names[i]));
            m_machines->fieldByName(QStringLiteral("NR")).setValue(i + 1);
            m_machines->post();
        }
        // The last post leaves the table on the newest record; the tests expect to begin on
        // "alfa", record 0.
        m_machines->first();
        m_source.setTable(m_machines.get());
    }
    // m_machines belongs to the derived class and is destroyed before the base's m_source and
    // window. Letting go of the table here keeps the source from holding a pointer to a destroyed
    // table.
    void TearDown() override { m_source.setTable(nullptr); }
    std::unique_ptr<db::Table> m_machines;
};

TEST_F(GridTest, ShowsTheVisibleFieldsWithWidthsFromTheirDisplayWidth) {
    auto* grid = control<ui::DBGrid>();
    grid->setShowHeader(false);
    grid->setShowGridLines(false);
    grid->setShowRowIndicator(false);
    show();
    // Seven fields less three hidden ones. Fatal on failure, because the loop below reads four
    // columns.
    ASSERT_EQ(grid->model()->columnCount(), 4);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    const char* labels[] = {"navn", "nr", "mac", "merk"};
    const int widths[] = {10, 3, 20, 40};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), s(labels[c]));
        // The expected width comes from the grid's own calculation, since pixel widths depend on
        // the font of the machine that runs the test.
        EXPECT_EQ(grid->columnWidth(c), grid->columnWidthFor(widths[c], s(labels[c])));
    }
    // Display widths 3, 10, 20 and 40 must give columns in the same order of size.
    EXPECT_LT(grid->columnWidth(1), grid->columnWidth(0));
    EXPECT_LT(grid->columnWidth(0), grid->columnWidth(2));
    EXPECT_LT(grid->columnWidth(2), grid->columnWidth(3));
    EXPECT_FALSE(grid->showGrid());
    EXPECT_TRUE(grid->verticalHeader()->isHidden());
    EXPECT_TRUE(grid->horizontalHeader()->isHidden());
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    const QPalette p = grid->palette();
    // The chosen row must look the same when the focus is in another window, so the inactive
    // colours equal the active ones.
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight),
              p.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::HighlightedText),
              p.color(QPalette::Active, QPalette::HighlightedText));

    // A wider display width gives a wider column.
    m_machines->fieldByName(QStringLiteral("NR")).setDisplayWidth(30);
    grid->setFont(QFont(grid->font().family(), 12));
    // With 30 against 10 the number column is now wider than the name column, the reverse of the
    // check above.
    EXPECT_GT(grid->columnWidth(1), grid->columnWidth(0));
}

TEST_F(GridTest, ClickingARowMovesTheTableAndWidthsSurviveEditing) {
    auto* grid = control<ui::DBGrid>();
    auto* name = control<ui::DBEdit>("NAVN");
    show();
    EXPECT_EQ(grid->currentIndex().row(), 0);
    const QModelIndex third = grid->model()->index(2, 1);
    // Row 2 is clicked in its second column, as any cell of the row must choose the record.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(third).center());
    QApplication::processEvents();
    EXPECT_EQ(m_machines->recNo(), 2);
    EXPECT_EQ(name->text(), QStringLiteral("gamma"));
    ASSERT_EQ(grid->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(grid->selectionModel()->selectedRows()[0].row(), 2);

    // Typed text is posted when a row is chosen.
    grid->setColumnWidth(0, 123);
    // Renames "gamma" and leaves the text unfinished, so the click on row 0 has to post it before
    // the table moves.
    retype(name, "delta");
    EXPECT_EQ(m_machines->state(), TableState::Edit);
    const QModelIndex first = grid->model()->index(0, 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(first).center());
    QApplication::processEvents();
    EXPECT_EQ(m_machines->state(), TableState::Browse);
    EXPECT_EQ(m_machines->fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("alfa"));
    // The post reorders the rows and the grid shows them anew, yet a width set by hand must not
    // fall back to the calculated one.
    EXPECT_EQ(grid->columnWidth(0), 123);
    // The index puts the renamed machine last.
    EXPECT_EQ(grid->model()->data(grid->model()->index(2, 0)).toString(), QStringLiteral("delta"));

    // Keys move the table too.
    grid->setFocus();
    // The arrow key starts from row 0, chosen by the click above, and ends on "beta".
    QTest::keyClick(grid, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(m_machines->recNo(), 1);
    EXPECT_EQ(name->text(), QStringLiteral("beta"));
}

TEST_F(GridTest, MacAddressIsTypedInPairsAndStoredAsTwelveCharacters) {
    auto* mac = control<ui::DBEdit>("PCMAC");
    auto* nav = control<Nav>();
    show();
    // The field's own mask is translated to Qt's notation: A becomes N, and the middle part, 0,
    // has no place in a Qt mask.
    EXPECT_EQ(mac->inputMask(), QStringLiteral("NN-NN-NN-NN-NN-NN;_"));
    mac->setFocus();
    // Typing into a masked edit starts at the cursor, so it has to stand at the first position for
    // the twelve characters to fit.
    mac->setCursorPosition(0);
    QTest::keyClicks(mac, QStringLiteral("00163e12ab34"));
    EXPECT_EQ(m_machines->state(), TableState::Edit);
    EXPECT_EQ(mac->displayText(), QStringLiteral("00-16-3e-12-ab-34"));
    press(nav, Nav::Post);
    // The hyphens come from the mask and are not stored: seventeen characters are shown and twelve
    // are kept.
    EXPECT_EQ(m_machines->fieldByName(QStringLiteral("PCMAC")).asString(),
              QStringLiteral("00163e12ab34"));
    auto fresh = table(kMachine);
    fresh->open();
    EXPECT_EQ(fresh->fieldByName(QStringLiteral("PCMAC")).asString(),
              QStringLiteral("00163e12ab34"));

    // Shown in pairs again on another visit.
    press(nav, Nav::Next);
    // The next machine has no address, so each open position shows the mask's blank character.
    EXPECT_EQ(mac->displayText(), QStringLiteral("__-__-__-__-__-__"));
    press(nav, Nav::First);
    EXPECT_EQ(mac->displayText(), QStringLiteral("00-16-3e-12-ab-34"));

    // Half an address is refused; clearing it is not.
    mac->setFocus();
    mac->selectAll();
    QTest::keyClick(mac, Qt::Key_Delete);
    mac->setCursorPosition(0);
    // Four characters fill two of the six pairs, so the mask is not satisfied and the post must be
    // refused.
    QTest::keyClicks(mac, QStringLiteral("0016"));
    press(nav, Nav::Post);
    ASSERT_EQ(errorBoxes().size(), 1);
    EXPECT_EQ(m_machines->state(), TableState::Edit);
    EXPECT_EQ(m_machines->fieldByName(QStringLiteral("PCMAC")).asString(),
              QStringLiteral("00163e12ab34"));
    // With every position blank the address counts as cleared, so the post goes through and the
    // number of boxes stays at one.
    mac->selectAll();
    QTest::keyClick(mac, Qt::Key_Delete);
    press(nav, Nav::Post);
    EXPECT_EQ(errorBoxes().size(), 1);
    EXPECT_EQ(m_machines->state(), TableState::Browse);
    EXPECT_EQ(m_machines->fieldByName(QStringLiteral("PCMAC")).asString(), QString());
}

TEST(EditMask, TranslatesTheSuiteMasksAndItsStoredForm) {
    struct Case {
        const char* mask;
        const char* qtMask;
        const char* shown;
        const char* stored;
    };
    // After the first semicolon, 0 stores the text without its literals and 1 with them: "(555)
    // 123-4567" becomes "5551234567", while "AB-123" stays whole. In "A5*" the A is a literal and
    // the star a blank, so only "5" is stored. The digit signs swap on the way to Qt, 0 to 9 and 9
    // to 0. A mask with no semicolons stores its literals, as "12 34" shows.
    const Case cases[] = {
        {"AA-AA-AA-AA-AA-AA;0;_", "NN-NN-NN-NN-NN-NN;_", "00-16-3e-12-ab-34", "00163e12ab34"},
        {">LL-000;1;_", ">AA-999;_", "AB-123", "AB-123"},
        {"!99/99/0000;1; ", "00.00.9999; ", "01.02.2024", "01.02.2024"},
        {"\\A0a;0;*", "\\A9n;*", "A5*", "5"},
        {"(999) 000-0000;0;_", "(000) 999-9999;_", "(555) 123-4567", "5551234567"},
        {"<>cC:L;0;_", "!xX:A;_", "q7:b", "q7b"},
        {"00_00", "99 99;_", "12 34", "12 34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const ui::EditMask mask(s(c.mask));
        EXPECT_EQ(mask.inputMask(), s(c.qtMask));
        EXPECT_EQ(mask.storedText(s(c.shown)), s(c.stored));
        // Qt lays the stored text into the mask the same way.
        QLineEdit edit;
        // Sends the stored text through a real QLineEdit and back, which proves that the
        // translated mask and shownText() agree with Qt.
        edit.setInputMask(mask.inputMask());
        edit.setText(mask.shownText(s(c.stored)));
        EXPECT_EQ(mask.storedText(edit.displayText()), s(c.stored))
            << edit.displayText().toStdString();
    }
    const ui::EditMask mac(QStringLiteral("AA-AA-AA-AA-AA-AA;0;_"));
    // A mask with nothing filled in is stored as an empty string, not as hyphens or blanks.
    EXPECT_EQ(mac.storedText(QStringLiteral("__-__-__-__-__-__")), QString());
    // This mask leaves the case of letters alone: upper case here, lower case in the table above.
    EXPECT_EQ(mac.shownText(QStringLiteral("00163E12AB34")), QStringLiteral("00-16-3E-12-AB-34"));
    EXPECT_TRUE(ui::EditMask(QString()).isEmpty());
    EXPECT_EQ(ui::EditMask(QString()).inputMask(), QString());
}

TEST_F(ControlsTest, EditShowsDisplayTextAndEditsPlainNumbers) {
    open();
    m_table->edit();
    m_table->fieldByName(QStringLiteral("LONN")).setValue(1234.5);
    m_table->post();
    auto* pay = control<ui::DBEdit>("LONN");
    auto* other = control<ui::DBEdit>("NAVN");
    show();
    // The focus is moved away first, because the pay edit shows its formatted text only while it
    // does not have the focus.
    other->setFocus();
    const QString shown = pay->text();
    EXPECT_EQ(shown, m_table->fieldByName(QStringLiteral("LONN")).displayText());
    pay->setFocus();
    // With the focus the edit holds the plain number with a decimal comma. Adding a 1 at the end
    // makes it "1234,51", read back as 1234.51.
    EXPECT_EQ(pay->text(), QStringLiteral("1234,5"));
    QTest::keyClick(pay, Qt::Key_End);
    QTest::keyClicks(pay, QStringLiteral("1"));
    other->setFocus();
    EXPECT_DOUBLE_EQ(m_table->fieldByName(QStringLiteral("LONN")).asFloat(), 1234.51);
    EXPECT_EQ(pay->text(), m_table->fieldByName(QStringLiteral("LONN")).displayText());
    EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join(u'\n').toStdString();
}

// The navigator asks nothing before deleting: the table's rule does.
struct DeleteCase {
    // Also serves as the test's name, so it may hold only letters, digits and underscores.
    const char* what;
    // A plain function pointer, so a rule must be a lambda that captures nothing; null means the
    // table has no rule.
    void (*rule)(db::Table&);
    // The number of records left of the three after Delete is pressed.
    int records;
    bool box;
};
const DeleteCase kDeleteCases[] = {
    {"NoRule", nullptr, 2, false},
    {"RuleCancels", [](db::Table&) { throw db::Abort(); }, 3, false},
    {"RuleFails", [](db::Table&) { throw db::Error(QStringLiteral("Kan ikke slettes")); }, 3, true},
};

void PrintTo(const DeleteCase& c, std::ostream* out) {
    *out << c.what;
}

class DeleteTest : public ControlsTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, NavigatorDeletesWithoutAskingAndReportsRuleFailures) {
    // The handler is put on the table before the button is pressed; the delete itself must run it.
    if (GetParam().rule) m_table->events().beforeDelete = GetParam().rule;
    open();
    auto* name = control<ui::DBEdit>("NAVN");
    auto* nav = control<Nav>();
    show();
    press(nav, Nav::Delete);
    EXPECT_EQ(m_table->recordCount(), GetParam().records);
    // Compared with every dialog call, so a question before the delete would fail the test as
    // well.
    const QStringList expected =
        GetParam().box ? QStringList{QStringLiteral("errorBox: Rivudaruzovezizi: Kan ikke slettes")}
                       : QStringList();
    EXPECT_EQ(m_dialogs.calls, expected) << m_dialogs.calls.join(u'\n').toStdString();
    // When Anne is deleted the next person takes her place; when the rule stops it, her record is
    // still the current one.
    EXPECT_EQ(name->text(),
              GetParam().records == 2 ? QStringLiteral("Bjørn") : QStringLiteral("Anne"));
}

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
// Delete writes at once, while Edit and Insert only begin a change that Post then tries to write.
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
    // Access rights belong to roles on a server, so this test cannot run on the SQLite default.
    Backend backend() const override { return Backend::Postgres; }
};

TEST_P(RefusedWriteTest, TheNavigatorNamesTheMissingRight) {
    // Replaces the table from SetUp, whose session was allowed to seed the records, by one on a
    // session that may only read. It has to happen before open(), and the new object needs the
    // alias and index again.
    m_table = std::make_unique<db::Table>(m_world->readerSession(QStringLiteral("Personer")),
                                          testtables::kPerson);
    m_table->setDatabaseName(m_world->alias());
    m_table->setIndexName(QStringLiteral("INITIALER"));
    open();
    auto* initials = control<ui::DBEdit>("INITIALER");
    auto* nav = control<Nav>();
    show();
    for (const Nav::Button button : GetParam().buttons) {
        // Types before the button is pressed, so that Post has a change to send.
        if (button == Nav::Post) retype(initials, "DD");
        press(nav, button);
    }
    EXPECT_EQ(errorBoxes(),
              QStringList{QStringLiteral("errorBox: Rivudaruzovezizi: Du har ikke rett til å endre "
                                         "tabellen Personer på serveren")});
    EXPECT_EQ(m_table->recordCount(), 3);
    // stored() reads through the world's ordinary session, so this looks at the server and not at
    // the refused table's own copy.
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
    // A new record starts with empty controls, not with the values of the person shown before.
    press(nav, Nav::Insert);
    EXPECT_EQ(m_table->state(), TableState::Insert);
    EXPECT_EQ(name->text(), QString());
    EXPECT_TRUE(nav->button(Nav::Post)->isEnabled());
    retype(initials, "DD");
    retype(name, "Dora");
    press(nav, Nav::Post);
    EXPECT_EQ(m_table->recordCount(), 4);
    EXPECT_EQ(stored("DD", "NAVN").toString(), QStringLiteral("Dora"));
    EXPECT_EQ(name->text(), QStringLiteral("Dora"));

    // Another user's change shows after a refresh.
    press(nav, Nav::First);
    auto other = table();
    other->setIndexName(QStringLiteral("INITIALER"));
    other->open();
    // The other table is ordered by initials too, so the record it edits is AN, the one the
    // navigator has just gone back to.
    other->edit();
    other->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Annemor"));
    other->post();
    press(nav, Nav::Refresh);
    EXPECT_EQ(name->text(), QStringLiteral("Annemor"));
    EXPECT_TRUE(m_dialogs.calls.isEmpty()) << m_dialogs.calls.join(u'\n').toStdString();
}

// Password fields show "*" in every style, plain and bound ones alike; the
// others are left as they are.
TEST_F(ControlsTest, PasswordFieldsShowStarsWhateverTheStyle) {
    // The style belongs to the whole application, so it is remembered here and put back at the end
    // for the tests that follow.
    const QString appStyle = QApplication::style()->name();
    for (const QString& key : QStyleFactory::keys()) {
        SCOPED_TRACE(key.toStdString());
        QApplication::setStyle(key);
        QWidget form;
        auto* plain = new QLineEdit(&form);
        plain->setEchoMode(QLineEdit::Password);
        auto* onEdit = new QLineEdit(&form);
        onEdit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
        // Placed inside an extra widget, so the masking must reach fields further down than the
        // form's own children.
        auto* bound = new ui::DBEdit(new QWidget(&form));
        bound->setEchoMode(QLineEdit::Password);
        auto* normal = new QLineEdit(&form);
        ui::MaskPasswordFields(&form);
        for (QLineEdit* edit : std::initializer_list<QLineEdit*>{plain, onEdit, bound, normal})
            edit->setText(s("pw1"));
        // One star for each character: "pw1" becomes "***", also for the field that would echo
        // while being edited.
        EXPECT_EQ(plain->displayText(), s("***"));
        EXPECT_EQ(onEdit->displayText(), s("***"));
        EXPECT_EQ(bound->displayText(), s("***"));
        EXPECT_EQ(normal->displayText(), s("pw1"));
        // A widget with no style of its own reports the application's, so this proves the ordinary
        // field was not touched.
        EXPECT_EQ(normal->style(), QApplication::style());
        // The field keeps the look of the application's style.
        EXPECT_EQ(plain->style()->pixelMetric(QStyle::PM_DefaultFrameWidth),
                  QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
    }
    QApplication::setStyle(appStyle);
}

TEST_F(ControlsTest, TextLabelIsPlainText) {
    open();
    m_table->edit();
    m_table->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("<b>Anne</b>"));
    m_table->post();
    auto* label = control<ui::DBText>("NAVN");
    EXPECT_EQ(label->text(), QStringLiteral("<b>Anne</b>"));
    // With Qt's automatic format the tags would be taken as markup and the name shown in bold
    // without them.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // A closed table has no record, so the label must go empty and not keep the last name.
    m_table->close();
    EXPECT_EQ(label->text(), QString());
}

}  // namespace
