/*
 * Tests what happens when the dialog is closed, how the printer page keeps its controls, the
 * stored keys and the print preview in step, and how number fields bring a value into range.
 * Closing with a blank start of work asks a question: yes keeps the dialog open, no lets it close.
 * Tests that are not about that question either write Arbeid_ArbeidstidStart first or do not close
 * the dialog through its buttons. Questions are answered by the fixture's m_dialogs, or by a
 * recorder that a test puts in its place.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "env/catalogue.h"
#include "env/inifile.h"
#include "env/settings.h"
#include "platform/printer/printer.h"
#include "print/utskrift.h"
#include "settingsdialog/Timesetu.h"
#include "settingsdialog/utskriftpage.h"
#include "tests/settingsdialog/dialogfixture.h"
#include "tests/support/testenv.h"

namespace settingstest {
namespace {

// ---- closing --------------------------------------------------------------

enum class Way { Ok, Enter, Avbryt, Escape, CloseBox };

// Sends the real click or key for each way of closing, so the dialog's own routing is tested too.
// Whether the dialog has closed afterwards depends on the answer to its question.
void closeBy(TOppsettDialog* dialog, Way way) {
    switch (way) {
        case Way::Ok:
            click(dialog, "OKBtn");
            break;
        case Way::Enter:  // in a field: the default button
            // A line edit lets Return through to the dialog, and QDialog then presses its default
            // button. The test expects the same outcome as for O&k.
            QTest::keyClick(find<QLineEdit>(dialog, "eFirmaNavn"), Qt::Key_Return);
            break;
        case Way::Avbryt:
            click(dialog, "CancelBtn");
            break;
        case Way::Escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case Way::CloseBox:
            dialog->close();
            break;
    }
}

TEST_F(SettingsDialogTest, EveryWayOfClosingAsksForTheMissingWorkingHours) {
    for (const Way way : {Way::Ok, Way::Enter, Way::Avbryt, Way::Escape, Way::CloseBox}) {
        // Only O&k and Enter write the fields; the other three ways must leave the file without
        // the name.
        const bool stores = way == Way::Ok || way == Way::Enter;
        SCOPED_TRACE(static_cast<int>(way));
        writeMain(QString());
        auto dialog = open();
        enter(dialog.get(), "eFirmaNavn", s("Lagret"));
        // Drops whatever was recorded up to now, so the comparison below sees only what closing
        // asks.
        m_dialogs.calls.clear();

        m_dialogs.yesNoAnswers.enqueue(true);  // Ja: enter them now
        closeBy(dialog.get(), way);
        EXPECT_EQ(m_dialogs.calls, QStringList{QStringLiteral("askYesNo: ") + kQuestion});
        EXPECT_TRUE(dialog->isVisible());
        // O&k stored before asking, whatever the answer.
        EXPECT_EQ(stored(QStringLiteral("Firma_Navn")), stores ? s("Lagret") : QString());

        // The same dialog is closed a second time, which shows that a yes leaves it usable and
        // that the question comes again.
        m_dialogs.yesNoAnswers.enqueue(false);  // Nei: close
        closeBy(dialog.get(), way);
        EXPECT_FALSE(dialog->isVisible());
        // The result follows the way of closing and not the answer: Accepted for the two ways that
        // store, Rejected for the rest.
        EXPECT_EQ(dialog->result(), stores ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST_F(SettingsDialogTest, NoQuestionWhenTheStartOfWorkIsGiven) {
    // A half-filled time counts as given: one digit on either side of the colon is enough, and
    // only a wholly blank field brings up the question.
    for (const char* start : {"08:00", "8 :  ", "  : 5"}) {
        writeMain(QString());
        auto dialog = open();
        enter(dialog.get(), "eArbeidstidStart", s(start));
        m_dialogs.calls.clear();
        // Avbryt stores nothing, so the file still has no start time here. That no question comes
        // shows that the field's text decides, not the file.
        click(dialog.get(), "CancelBtn");
        EXPECT_FALSE(dialog->isVisible()) << start;
        EXPECT_TRUE(m_dialogs.calls.isEmpty()) << start;
    }
}

// An "O&k" that changed nothing must not switch the delete question off.
TEST_F(SettingsDialogTest, OkOnAFreshFileKeepsTheDeleteQuestion) {
    for (const char* start : {"", "Bekreft_Slett=Ja\n", "Bekreft_Slett=Nei\n"}) {
        SCOPED_TRACE(start);
        // qstrcmp gives 0 for equal texts, so asks is false only for the "Nei" row. An absent key
        // counts as "Ja".
        const bool asks = qstrcmp(start, "Bekreft_Slett=Nei\n") != 0;
        writeMain(s("[STANDARD]\nArbeid_ArbeidstidStart=08:00\n") + s(start));
        auto dialog = open();
        EXPECT_EQ(find<QCheckBox>(dialog.get(), "cbBekreftSlett")->isChecked(), asks);
        click(dialog.get(), "OKBtn");
        EXPECT_FALSE(dialog->isVisible());
        // O&k writes the key even where it was absent, so the first row ends with "Ja" in the
        // file.
        EXPECT_EQ(stored(QStringLiteral("Bekreft_Slett")), asks ? s("Ja") : s("Nei"));
        // Asks through the settings as well, since the program reads the answer there and not from
        // the file's text.
        EXPECT_EQ(env::value::Answer(env::Key::BekreftSlett) != env::value::Word::No, asks);
    }
}

// Records the default of the question: "Ja" is the focused answer.
class DefaultRecorder final : public env::HeadlessDialogs {
  public:
    // Installs itself for as long as it is in scope, so only questions asked in that time are
    // recorded.
    DefaultRecorder() { env::SetUserDialogs(this); }
    ~DefaultRecorder() override { env::SetUserDialogs(nullptr); }
    bool askYesNo(const QString& question, bool defaultAnswer) override {
        questions << question;
        defaults << defaultAnswer;
        // Answers no, which lets the dialog close.
        return false;
    }
    QStringList questions;
    QList<bool> defaults;
};

TEST_F(SettingsDialogTest, TheClosingQuestionHasJaFocused) {
    writeMain(QString());
    auto dialog = open();
    // Created after the dialog is open, so the lists below hold only what closing asks.
    DefaultRecorder recorder;
    click(dialog.get(), "CancelBtn");
    EXPECT_EQ(recorder.questions, QStringList{kQuestion});
    EXPECT_EQ(recorder.defaults, QList<bool>{true});
    EXPECT_FALSE(dialog->isVisible());
}

// ---- printers -------------------------------------------------------------

TEST_F(SettingsDialogTest, APrinterPositionNotInTheListSelectsNoneAndStoresMinusOne) {
    const int count = static_cast<int>(platform::PrinterNames().size());
    // The cases use count - 1 as a valid position, which takes at least one printer.
    ASSERT_GE(count, 1);
    // Valid positions run from 0 to count - 1. With two printers, 0 and 1 are selected as stored,
    // while -1, 2, 7 and -7 all select nothing.
    const struct {
        int stored;
        int selected;
    } cases[] = {{0, 0}, {count - 1, count - 1}, {-1, -1}, {count, -1}, {count + 5, -1}, {-7, -1}};
    for (const auto& c : cases) {
        // arg() replaces both places of %1, so the two printer lists get the same position.
        writeMain(QStringLiteral("[STANDARD]\nSkriver_Index=%1\nSkriver_IndexBrev=%1\nArbeid_"
                                 "ArbeidstidStart=08:00\n")
                      .arg(c.stored));
        auto dialog = open();
        for (const char* list : {"cbListeSkriver", "cbBrevSkriver"})
            EXPECT_EQ(find<QComboBox>(dialog.get(), list)->currentIndex(), c.selected)
                << c.stored << list;
        // The "standard" box is derived from the list: it is ticked exactly when no printer is
        // selected.
        EXPECT_EQ(find<QCheckBox>(dialog.get(), "chkListeStandard")->isChecked(), c.selected < 0)
            << c.stored;
        EXPECT_EQ(find<QCheckBox>(dialog.get(), "chkBrevStandard")->isChecked(), c.selected < 0)
            << c.stored;
        click(dialog.get(), "BrukBtn");
        // What is written is the list's selection, not the number read, so an unknown position
        // such as count + 5 is replaced by -1 on the first store.
        EXPECT_EQ(stored(QStringLiteral("Skriver_Index")), QString::number(c.selected)) << c.stored;
        EXPECT_EQ(stored(QStringLiteral("Skriver_IndexBrev")), QString::number(c.selected))
            << c.stored;
    }
}

TEST_F(SettingsDialogTest, TickingStandardClearsTheListAndAPrinterChosenAfterIsStored) {
    writeMain(s("[STANDARD]\nSkriver_Index=0\nSkriver_IndexBrev=0\n"));
    auto dialog = open();
    auto* list = find<QComboBox>(dialog.get(), "cbListeSkriver");
    auto* standard = find<QCheckBox>(dialog.get(), "chkListeStandard");
    auto* letters = find<QComboBox>(dialog.get(), "cbBrevSkriver");
    standard->click();
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(letters->currentIndex(), 0);  // the other list keeps its printer
    // The box is still ticked from the click above while a printer is chosen, so the two controls
    // may disagree from here on.
    list->setCurrentIndex(list->count() - 1);
    EXPECT_TRUE(standard->isChecked());  // choosing a printer does not untick it
    standard->click();                   // nor does unticking change the list
    EXPECT_EQ(list->currentIndex(), list->count() - 1);
    // Ticked again, which clears the list once more. The printer is then chosen with the box
    // ticked, and the store must follow the list and write its position, not -1.
    standard->click();
    list->setCurrentIndex(list->count() - 1);
    dialog->Skriv();
    EXPECT_EQ(stored(QStringLiteral("Skriver_Index")), QString::number(list->count() - 1));
}

TEST_F(SettingsDialogTest, TheListPrintersLandscapeTurnsThePreviewAtOnce) {
    writeMain(s("[STANDARD]\nRotatedView=1\n"));
    // Makes sure the preview starts upright; otherwise the next check would prove nothing about
    // opening the dialog.
    ASSERT_FALSE(print::Preview().landscape);
    auto dialog = open();
    EXPECT_TRUE(print::Preview().landscape);  // by Les
    auto* box = find<QCheckBox>(dialog.get(), "chkListeLiggende");
    box->click();
    EXPECT_FALSE(print::Preview().landscape);  // by the user, nothing stored yet
    EXPECT_EQ(stored(QStringLiteral("RotatedView")), QStringLiteral("1"));
    box->click();
    EXPECT_TRUE(print::Preview().landscape);
    // The letter printer's box is not the preview's.
    find<QCheckBox>(dialog.get(), "chkBrevLiggende")->click();
    EXPECT_TRUE(print::Preview().landscape);
    // Leaves the box unticked and the preview upright, so that the landscape seen at the end can
    // only come from Hent.
    box->click();
    writeMain(s("[STANDARD]\nRotatedView=1\n"));
    click(dialog.get(), "HentBtn");
    EXPECT_TRUE(print::Preview().landscape);
}

TEST_F(SettingsDialogTest, ADoubleClickOnTheHeaderFontAsksForAFont) {
    writeMain(s("[STANDARD]\nSkriver_HeaderFont=Arial\n"));
    auto dialog = open();
    QStringList asked;
    // The lambda captures this by reference, so changing it later changes what the chooser gives
    // next time. An empty optional stands for a cancelled choice.
    std::optional<QString> answer = s("DejaVu Sans");
    settingsdialog::SetFontChooser([&](QWidget*, const QString& current) {
        asked << current;
        return answer;
    });
    auto* combo = find<QComboBox>(dialog.get(), "cbHeaderFont");
    // Pages count from 0, so this is the sixth one; it is brought to the front before the mouse
    // events are sent to its list.
    dialog->setCurrentPage(5);
    // The double click goes to the line edit inside the editable list, as that is the widget lying
    // under the text.
    QTest::mouseDClick(combo->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{s("Arial")});
    EXPECT_EQ(combo->currentText(), s("DejaVu Sans"));
    answer.reset();  // cancelled: the name stays
    QTest::mouseDClick(combo->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(combo->currentText(), s("DejaVu Sans"));
    dialog->Skriv();
    EXPECT_EQ(stored(QStringLiteral("Skriver_HeaderFont")), s("DejaVu Sans"));
}

// ---- number fields ------------------------------------------------------------

// A number outside its field's range stays as typed, key by key, and is
// brought to the nearest bound when the field is left; a field left empty
// holds its lowest value. The fields used to refuse the keystroke that left
// the range: "75" in "minutt" was stored as 7.
TEST_F(SettingsDialogTest, ANumberOutOfRangeIsBroughtToTheNearestBoundWhenLeft) {
    // Pause 3 starts at 30, so the 0 expected for it must come from emptying the field. The start
    // time lets O&k close without a question.
    writeMain(s("[STANDARD]\nArbeid_ArbeidstidStart=08:00\nArbeid_PauseLengd3=30\n"));
    auto dialog = open();
    dialog->activateWindow();
    // Keyboard focus is given only in an active window, and the correction under test happens when
    // focus leaves the field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    const struct {
        // The page's title as showPage takes it, shortcut mark included.
        const char* page;
        const char* field;
        const char* typed;
        const char* left;
    } cases[] = {
        {"Arbei&d", "ePauseLengd1", "75", "60"},    {"Arbei&d", "ePauseLengd2", "45", "45"},
        {"Arbei&d", "ePauseLengd3", "", "0"},       {"Arbei&d", "ePauseLengd4", "-5", "0"},
        {"Arbei&d", "eBortetillegg", "250", "100"}, {"E-post", "eSmtpPort", "99999", "65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(dialog->showPage(s(c.page)));
        auto* field = find<QSpinBox>(dialog.get(), c.field);
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(field->hasFocus());
        // Selects and deletes the old value with keys, as a user would. For the row with empty
        // text nothing is typed after this, and the field stays empty.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, s(c.typed));
        // While the field has focus the text must stand as typed, even out of range: "75" is still
        // "75" here and becomes "60" only after Tab.
        EXPECT_EQ(field->text(), s(c.typed));
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_FALSE(field->hasFocus());
        EXPECT_EQ(field->text(), s(c.left));
    }
    // The file must get the corrected numbers, not the typed ones: 60 for "75", 0 for "-5" and 100
    // for "250".
    click(dialog.get(), "OKBtn");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(stored(s("Arbeid_PauseLengd1")), s("60"));
    EXPECT_EQ(stored(s("Arbeid_PauseLengd2")), s("45"));
    EXPECT_EQ(stored(s("Arbeid_PauseLengd3")), s("0"));
    EXPECT_EQ(stored(s("Arbeid_PauseLengd4")), s("0"));
    EXPECT_EQ(stored(s("Arbeid_Bortetillegg")), s("100"));
    // The mail port is kept in the user's own file under the section Smtp, so stored(), which
    // reads the main file, cannot be used for it.
    EXPECT_EQ(
        env::IniDocument::parse(ReadFileBytes(env::UserSettingsPath())).value(s("Smtp"), s("Port")),
        s("65535"));
}

}  // namespace
}  // namespace settingstest
