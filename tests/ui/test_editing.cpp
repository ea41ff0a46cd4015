// Typing into bound edits, memos and check boxes, and what the table refuses.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QStyleFactory>
#include <QToolButton>

#include "tests/ui/controlsfixture.h"
#include "ui/dbcheckbox.h"
#include "ui/dbgrid.h"
#include "ui/dbimage.h"
#include "ui/dbmemo.h"
#include "ui/dbtext.h"
#include "ui/editmask.h"
#include "ui/passwordfield.h"

namespace uitest {
namespace {

// Types into bound controls and follows the text through three places: the control, the table's
// field and the stored record. Typed text stays pending in an edit or memo until the focus leaves
// it or the table posts, and it reaches the stored record with the post; a check box writes its
// field at once. A value the field refuses stops that path, so the focus, the record and the
// stored data stay as they were. The remaining tests cover read-only controls, mask translation,
// password display and plain text labels.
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
    // The table is already in edit state, so there is nothing for the Edit button to start.
    EXPECT_FALSE(nav->button(Nav::Edit)->isEnabled());
    EXPECT_EQ(stored("AN", "NAVN").toString(), QStringLiteral("Anne"));

    // Next has to post the changed record before it moves on.
    press(nav, Nav::Next);
    EXPECT_EQ(m_table->state(), TableState::Browse);
    // Record numbers count from zero, so this is the second record.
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
    retype(age, "31");
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("linje"));
    retype(name, "Anita");
    ASSERT_TRUE(name->hasFocus());
    // The focus has gone from age to note to name, so the name is the text that no change of focus
    // has written to its field.
    EXPECT_TRUE(name->pending());

    press(nav, Nav::Post);
    EXPECT_EQ(m_table->state(), TableState::Browse);
    // The edit kept the focus through the press, so losing the focus cannot be what wrote the
    // name.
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
    // Escape takes back the text pending in this one edit, while Cancel further down takes back
    // the whole record.
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_EQ(name->text(), QStringLiteral("Anne"));
    EXPECT_FALSE(name->pending());

    retype(name, "Anita");
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("notat"));
    EXPECT_EQ(m_table->fieldByName(QStringLiteral("NAVN")).asString(),
              QStringLiteral("Anita"));  // left the edit
    // Cancel has two things to undo here: the name already written to its field and the memo text
    // still pending in the control.
    press(nav, Nav::Cancel);
    EXPECT_EQ(m_table->state(), TableState::Browse);
    EXPECT_EQ(name->text(), QStringLiteral("Anne"));
    EXPECT_EQ(note->toPlainText(), QString());
    EXPECT_FALSE(note->pending());
    EXPECT_EQ(stored("AN", "NAVN").toString(), QStringLiteral("Anne"));
    // The memo text was never posted, so the stored value is still null and not an empty string.
    EXPECT_TRUE(stored("AN", "NOTAT").isNull());
}

TEST_F(ControlsTest, MemoWritesWhenItLosesTheFocus) {
    open();
    auto* note = control<ui::DBMemo>("NOTAT");
    auto* other = control<ui::DBEdit>("NAVN");
    show();
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("første"));
    // In a memo Return adds a line break, which appears as \n in the field's text below.
    QTest::keyClick(note, Qt::Key_Return);
    QTest::keyClicks(note, QStringLiteral("andre"));
    EXPECT_EQ(m_table->state(), TableState::Edit);
    // The first key starts the edit state, but the field stays null as long as the memo has the
    // focus.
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

// GoogleTest finds this function through the namespace of its argument when it prints a parameter,
// so it has to stay in the same namespace as Leave.
void PrintTo(Leave leave, std::ostream* out) {
    *out << static_cast<int>(leave);
}

// Adds a parameter to the ControlsTest fixture. The test body runs once for each listed way of
// leaving the edit, with a newly set up fixture every time.
class RefusedValueTest : public ControlsTest, public ::testing::WithParamInterface<Leave> {};

// Whatever is used to leave the edit, the outcome has to be the same: one error box, one log text,
// and no change of focus, row or stored data. Afterwards a corrected value must go through.
TEST_P(RefusedValueTest, ShowsTheErrorAndPostsNothing) {
    // The log has to be open before the error occurs, since its text is looked for there below.
    m_env.openSettingsAndLog();
    open();
    auto* age = control<ui::DBEdit>("ALDER");
    auto* name = control<ui::DBEdit>("NAVN");
    auto* nav = control<Nav>();
    auto* grid = control<ui::DBGrid>();
    show();
    // This valid name leaves its edit when the age is typed. It is there to show that a good value
    // is not stored either while another field of the record is refused.
    retype(name, "Anita");
    retype(age, "70000");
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
    // Lets queued events run before the boxes are counted, so that a second report arriving late
    // would be noticed.
    QApplication::processEvents();
    const QStringList boxes = errorBoxes();
    ASSERT_EQ(boxes.size(), 1) << m_dialogs.calls.join(u'\n').toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("errorBox: Rivudaruzovezizi: '70000'")))
        << boxes[0].toStdString();
    // Cuts off the recorded call and title, which leaves the message itself. The same message must
    // be in the log after "FEIL: ".
    const QString text = boxes[0].mid(QStringLiteral("errorBox: Rivudaruzovezizi: ").size());
    EXPECT_TRUE(testsupport::LogTexts(m_env.logPath()).contains(QStringLiteral("FEIL: ") + text));
    // Holds for FocusOut and GridRow too, where the focus was on its way to another control.
    EXPECT_TRUE(age->hasFocus());
    EXPECT_EQ(age->text(), QStringLiteral("70000"));
    EXPECT_EQ(m_table->state(), TableState::Edit);
    EXPECT_EQ(m_table->recNo(), 0);
    // The grid must still mark the table's row; otherwise it would show the clicked row as chosen
    // while the edits show the first record.
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(stored("AN", "ALDER").toInt(), 30);
    EXPECT_EQ(stored("AN", "NAVN").toString(), QStringLiteral("Anne"));

    // Corrected, it goes through.
    retype(age, "45");
    press(nav, Nav::Post);
    EXPECT_EQ(m_table->state(), TableState::Browse);
    EXPECT_EQ(stored("AN", "ALDER").toInt(), 45);
    // The name typed before the refusal was kept and is now posted together with the corrected
    // age.
    EXPECT_EQ(stored("AN", "NAVN").toString(), QStringLiteral("Anita"));
    // The recorded calls were not cleared, so the one box is still the first refusal.
    EXPECT_EQ(errorBoxes().size(), 1);

    // The refusal is over: a click chooses a row again.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(2, 1)).center());
    QApplication::processEvents();
    // Row 2 counted from zero, the same row that the GridRow case failed to reach.
    EXPECT_EQ(m_table->recNo(), 2);
}

// Gives each case a readable name. The array is indexed by the value of the enumerator, so its
// order must follow Leave, and a new enumerator needs an entry here. GoogleTest accepts letters,
// digits and underscores, and the names must differ.
std::string leaveName(const ::testing::TestParamInfo<Leave>& param) {
    const char* names[] = {"Return", "FocusOut", "PostButton", "NextButton", "GridRow"};
    return names[static_cast<int>(param.param)];
}

// Creates one test for each value, for example
// Paths/RefusedValueTest.ShowsTheErrorAndPostsNothing/Return. A new way of leaving has to be added
// to this list to be run.
INSTANTIATE_TEST_SUITE_P(Paths, RefusedValueTest,
                         ::testing::Values(Leave::Return, Leave::FocusOut, Leave::PostButton,
                                           Leave::NextButton, Leave::GridRow),
                         leaveName);

// The first key asks the table for edit state, which fails because the record is gone. The edit
// then has to drop the typed character instead of showing text that belongs to no edit.
TEST_F(ControlsTest, EditStateThatCannotBeEnteredGivesBackTheFieldText) {
    open();
    auto* name = control<ui::DBEdit>("NAVN");
    show();
    // Another user deletes the record shown.
    auto other = table();
    // The second table stands on its first record after open(), and remove() deletes that one. The
    // index order has to make it the record shown in the form.
    other->setIndexName(QStringLiteral("INITIALER"));
    other->open();
    other->remove();
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_X);
    const QStringList boxes = errorBoxes();
    ASSERT_EQ(boxes.size(), 1) << m_dialogs.calls.join(u'\n').toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("slettet av en annen bruker")))
        << boxes[0].toStdString();
    EXPECT_EQ(m_table->state(), TableState::Browse);
    EXPECT_FALSE(name->pending());
    // Compared with the field instead of a fixed name, so the check holds whichever record the
    // table stands on after the failure.
    EXPECT_EQ(name->text(), m_table->fieldByName(QStringLiteral("NAVN")).asString());
    EXPECT_NE(name->text(), QStringLiteral("X"));
}

TEST_F(ControlsTest, SilentCancelOfTheEditStateShowsNothing) {
    // No record matches this age, so the table opens empty and typing has to start an insert
    // instead of an edit.
    m_table->setFilterText(QStringLiteral("ALDER=99"));
    m_table->setFiltered(true);
    // Throwing db::Abort from the event stops the insert, and it must do so without any dialog.
    m_table->events().beforeInsert = [](db::Table&) { throw db::Abort(); };
    open();
    ASSERT_TRUE(m_table->isEmpty());
    auto* name = control<ui::DBEdit>("NAVN");
    show();
    retype(name, "Ny");
    EXPECT_TRUE(m_dialogs.calls.isEmpty()) << m_dialogs.calls.join(u'\n').toStdString();
    EXPECT_EQ(m_table->state(), TableState::Browse);
    EXPECT_EQ(name->text(), QString());
}

// Goes through the reasons a control may have for refusing input: the table is read-only, the
// table is closed, the field is calculated, or the field does not exist. One writable field is
// included for contrast.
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
        // Closed first, so that the read-only setting is in place before the table is opened
        // again.
        m_table->close();
        m_table->setReadOnly(c.readOnlyTable);
        if (c.open) m_table->open();
        m_source.setTable(m_table.get());
        // New controls are made in every round and bound to a table already in its final state, so
        // isReadOnly() reflects the binding and not a later change. They are gone before the next
        // round closes the table.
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

// Tries typing, clicking and pasting in turn. None of them may change what is shown, start the
// edit state or bring up a dialog.
TEST_F(ControlsTest, ReadOnlyTableTakesNoInput) {
    open(true);
    auto* name = control<ui::DBEdit>("NAVN");
    auto* active = control<ui::DBCheckBox>("AKTIV");
    auto* picture = control<ui::DBImage>("BILDE");
    auto* nav = control<Nav>();
    show();
    retype(name, "Anita");
    EXPECT_EQ(name->text(), QStringLiteral("Anne"));
    ASSERT_TRUE(active->isChecked());
    // click() would normally toggle the box, so the control has to keep or restore the value of
    // the field.
    active->click();
    EXPECT_TRUE(active->isChecked());
    QGuiApplication::clipboard()->setImage(testImage(4, 4, Qt::blue));
    picture->setFocus();
    QTest::keyClick(picture, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(picture->picture().isNull());
    EXPECT_EQ(m_table->state(), TableState::Browse);
    // Every button that would change data is off, while moving and refreshing still work.
    for (const Nav::Button b : {Nav::Insert, Nav::Delete, Nav::Edit, Nav::Post, Nav::Cancel}) {
        EXPECT_FALSE(nav->button(b)->isEnabled()) << b;
    }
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

    active->click();
    EXPECT_TRUE(active->isChecked());
    EXPECT_EQ(m_table->state(), TableState::Edit);
    // Checked before Post: a click writes the field at once, without waiting for the focus to
    // leave.
    EXPECT_TRUE(m_table->fieldByName(QStringLiteral("AKTIV")).asBoolean());
    press(nav, Nav::Post);
    EXPECT_EQ(stored("BB", "AKTIV"), QVariant(true));

    // The table is in browse state again here, so the space key has to start a new edit just as
    // the click did.
    QTest::keyClick(active, Qt::Key_Space);
    EXPECT_FALSE(active->isChecked());
    press(nav, Nav::Post);
    EXPECT_EQ(stored("BB", "AKTIV"), QVariant(false));
}

// Checks the translation into Qt's mask language and the way between shown and stored text, in
// both directions.
TEST(EditMask, TranslatesTheSuiteMasksAndItsStoredForm) {
    struct Case {
        // The mask itself, then 0 or 1 for whether its fixed characters are stored, then the
        // character shown for a blank. The last case leaves both out and gets 1 and an underscore.
        const char* mask;
        // The digits 9 and 0 change places, since Qt writes 9 for a required digit and 0 for an
        // optional one. So (999) 000-0000 becomes (000) 999-9999.
        const char* qtMask;
        const char* shown;
        // With 0 the fixed characters are taken out: (555) 123-4567 is stored as 5551234567. With
        // 1 they stay, as in 01.02.2024.
        const char* stored;
    };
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
        // A real line edit is used to prove that Qt understands the translated mask and that
        // stored text survives the trip through it.
        edit.setInputMask(mask.inputMask());
        edit.setText(mask.shownText(s(c.stored)));
        EXPECT_EQ(mask.storedText(edit.displayText()), s(c.stored))
            << edit.displayText().toStdString();
    }
    const ui::EditMask mac(QStringLiteral("AA-AA-AA-AA-AA-AA;0;_"));
    // A mask with nothing filled in counts as empty, so the dashes alone are never stored.
    EXPECT_EQ(mac.storedText(QStringLiteral("__-__-__-__-__-__")), QString());
    // The fixed characters are put back between the pairs, and the case of the letters is left as
    // it was stored.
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
    // The display text appears while the edit is without focus, so the focus is first put
    // elsewhere.
    other->setFocus();
    const QString shown = pay->text();
    EXPECT_EQ(shown, m_table->fieldByName(QStringLiteral("LONN")).displayText());
    pay->setFocus();
    // With the focus the formatted text gives way to a plain number with a decimal comma.
    EXPECT_EQ(pay->text(), QStringLiteral("1234,5"));
    // Moves to the end and drops any selection. The next key then turns 1234,5 into 1234,51
    // instead of replacing it.
    QTest::keyClick(pay, Qt::Key_End);
    QTest::keyClicks(pay, QStringLiteral("1"));
    other->setFocus();
    EXPECT_DOUBLE_EQ(m_table->fieldByName(QStringLiteral("LONN")).asFloat(), 1234.51);
    EXPECT_EQ(pay->text(), m_table->fieldByName(QStringLiteral("LONN")).displayText());
    EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join(u'\n').toStdString();
}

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
        // Placed one level deeper than the others, so the call below has to search all descendants
        // of the form and not just its direct children.
        auto* bound = new ui::DBEdit(new QWidget(&form));
        bound->setEchoMode(QLineEdit::Password);
        auto* normal = new QLineEdit(&form);
        ui::MaskPasswordFields(&form);
        for (QLineEdit* edit : std::initializer_list<QLineEdit*>{plain, onEdit, bound, normal})
            edit->setText(s("pw1"));
        // The character shown for a password normally comes from the style, which is why every
        // available style is tried. Three typed characters give three stars.
        EXPECT_EQ(plain->displayText(), s("***"));
        // This echo mode shows the text while it is being typed. Here it was set by code, so it
        // has to be hidden.
        EXPECT_EQ(onEdit->displayText(), s("***"));
        EXPECT_EQ(bound->displayText(), s("***"));
        EXPECT_EQ(normal->displayText(), s("pw1"));
        // An ordinary edit must keep the application's style object; the masking is for the
        // password fields alone.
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
    // By default a QLabel guesses the format and would take this name for rich text, showing it in
    // bold without its tags.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    m_table->close();
    EXPECT_EQ(label->text(), QString());
}

}  // namespace
}  // namespace uitest
