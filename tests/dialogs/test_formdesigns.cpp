/*
 * Compares the dialogs, as they are built, with tables of where their controls stand and what they
 * say. Each FormCase pairs a factory with a FormDesign, and the loop in the first test builds a
 * form, hands it to expectDesign and drops it before the next. The second test fills the error
 * window with a short and a long line and works out the expected geometry from the width. A
 * control that is moved, renamed or reworded in a dialog has to be changed in these tables too.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <functional>
#include <memory>

#include "dialogs/Dbdialog.h"
#include "dialogs/ErrorForm.h"
#include "dialogs/Firmvelg.h"
#include "dialogs/Infodlg.h"
#include "dialogs/JaNei.h"
#include "dialogs/MsgForm.h"
#include "dialogs/Slett.h"
#include "env/tableerror.h"
#include "tests/support/formdesign.h"
#include "tests/support/testenv.h"

namespace {

using testsupport::DesignControl;
using testsupport::FormDesign;

class FormDesignTest : public testsupport::EnvTest {
  protected:
    void SetUp() override { m_env.openSettingsAndLog(); }
};

struct FormCase {
    // A factory and not a finished widget, so that building the table creates no windows and each
    // form is made when its turn comes.
    std::function<std::unique_ptr<QWidget>()> make;
    FormDesign design;
};

// Gives all the forms one signature, so that they fit the same std::function. A form needs a
// constructor that works without arguments. The result is deleted through QWidget, whose virtual
// destructor makes that correct.
template <typename Form>
std::unique_ptr<QWidget> make() {
    return std::make_unique<Form>();
}

// Every control the program, its tests and its users find by name or place,
// as each form opens before it is filled.
TEST_F(FormDesignTest, FixedFormsKeepTheirControls) {
    // Positions count from the parent and not from the window: Item0 at 8, 24 lies inside
    // RadioGroup1 at 48, 32, and so at 56, 56 in the window. The panels of the error window lie
    // inside its status bar with 6 pixels between them: 2 + 75 + 6 = 83, 83 + 50 + 6 = 139, and
    // the last one fills the remaining 420 - 139 = 281.
    const FormCase cases[] = {
        {make<dialogs::TInfoDialog>,
         {"InfoDialog",
          {457, 372},
          u"Database informasjon",
          {{"ComboBox1", {8, 12, 185, 24}, u"Databaseinformasjon"},
           {"Image1", {409, 6, 40, 40}},
           {"Label1", {16, 60, 100, 17}, u"database:"},
           {"Alias", {120, 60, 321, 17}},
           {"Label2", {16, 82, 100, 17}, u"sesjon:"},
           {"lSession", {120, 82, 321, 17}},
           {"Label3", {16, 104, 100, 17}, u"Filnavn:"},
           {"Navn", {120, 104, 321, 17}},
           {"Label4", {16, 126, 100, 17}, u"Fil-type:"},
           {"FilType", {120, 126, 321, 17}, u"FlashFiler b-tree"},
           {"Label5", {16, 148, 100, 17}, u"modus:"},
           {"emodus", {120, 148, 321, 17}},
           {"rModus", {120, 166, 321, 17}},
           {"Label6", {16, 192, 100, 17}, u"Antall poster:"},
           {"RecordCount", {120, 192, 321, 17}},
           {"Label7", {16, 214, 100, 17}, u"Filterstatus:"},
           {"filterstatus", {120, 214, 321, 17}},
           {"Label8", {16, 236, 100, 17}, u"Filter:"},
           {"filterstring", {120, 237, 321, 50}},
           {"Memo1", {8, 52, 441, 240}},
           {"SkjultLabel", {8, 296, 441, 28}},
           {"OKBtn", {190, 332, 77, 27}, u"O&k"}},
          {"ComboBox1", "Memo1", "OKBtn"}}},
        {make<dialogs::TMsgForm>,
         {"MsgForm",
          {194, 116},
          u"Melding",
          {{"FeilMsg", {83, 9, 0, 0}},
           {"Msg1", {83, 31, 0, 0}},
           {"Msg2", {83, 47, 0, 0}},
           {"JaKnapp", {9, 83, 64, 25}, u"Ja"},
           {"OkKnapp", {65, 83, 64, 25}, u"Ok"},
           {"NeiKnapp", {121, 83, 64, 25}, u"Nei"},
           {"LetStr", {8, 24, 177, 21}, u""},
           {"LetLabel", {8, 8, 0, 0}, u"Søkekriterie"},
           {"Hurtig", {8, 52, 90, 17}, u"Hurtigsøk"},
           {"FraStart", {98, 52, 90, 17}, u"Søk fra start"}},
          {"JaKnapp", "OkKnapp", "NeiKnapp", "LetStr", "Hurtig", "FraStart"}}},
        {make<dialogs::TErrorForm>,
         {"ErrorForm",
          {420, 170},
          u"FEIL",
          {{"MainMenu1", {0, 0, 420, 20}},
           {"Label1", {0, 38, 420, 19}, u""},
           {"Label2", {0, 63, 420, 19}, u""},
           {"BitBtn1", {165, 108, 90, 27}, u"O&k"},
           {"StatusBar", {0, 148, 420, 22}},
           {"Panel0", {2, 3, 75, 17}},
           {"Panel1", {83, 3, 50, 17}},
           {"Panel2", {139, 3, 281, 17}}},
          {"BitBtn1"}}},
        {make<dialogs::TJaNeiForm>,
         {"JaNeiForm",
          {592, 116},
          u"?",
          {{"Label1", {0, 25, 592, 25}, u"Spørsmålet er ?"},
           {"JaKnapp", {160, 72, 137, 25}, u"&Ja"},
           {"NeiKnapp", {328, 72, 137, 25}, u"&Nei"}},
          {"JaKnapp", "NeiKnapp"}}},
        {make<dialogs::TSlettedialog>,
         {"Slettedialog",
          {363, 121},
          u"Slett",
          {{"Label1", {0, 32, 361, 0}, u"Vil du slette denne fra filen?"},
           {"OkKnapp", {88, 76, 77, 27}, u"O&k"},
           {"AvbrytKnapp", {196, 76, 77, 27}, u"&Avbryt"}},
          {"OkKnapp", "AvbrytKnapp"}}},
        {make<dialogs::TVelgFirmaVindu>,
         {"VelgFirmaVindu",
          {241, 209},
          u"Registrer nytt firma",
          {{"RadioGroup1", {48, 32, 145, 89}, u"Velg:"},
           {"Item0", {8, 24, 129, 20}, u"&Kunde"},
           {"Item1", {8, 54, 129, 20}, u"&Leverandør"},
           {"OkKnapp", {32, 156, 77, 27}, u"O&k"},
           {"AvbrytKnapp", {132, 156, 77, 27}, u"&Avbryt"}},
          {"Item0", "Item1", "OkKnapp", "AvbrytKnapp"}}},
        {make<dialogs::TAliasdialog>,
         {"Aliasdialog",
          {420, 186},
          u"Koble til database:",
          {{"Label2", {16, 12, 388, 56}},
           {"Label1", {16, 76, 120, 17}, u"Database:"},
           {"Aliasnavn", {16, 96, 388, 24}},
           {"BrukKnapp", {16, 140, 140, 27}, u"Endre alle tabeller"},
           {"OkBtn", {164, 140, 140, 27}, u"Endre valgt tabell"},
           {"CancelBtn", {312, 140, 92, 27}, u"&Avbryt"}},
          {"Aliasnavn", "BrukKnapp", "OkBtn", "CancelBtn"}}},
    };
    for (const FormCase& c : cases) {
        // The form is destroyed at the end of each round, so no two forms of the table exist at
        // once.
        const std::unique_ptr<QWidget> form = c.make();
        testsupport::expectDesign(*form, c.design);
    }
    // The switch-database dialog's label names the combo box it belongs to.
    dialogs::TAliasdialog alias;
    auto* label = alias.findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(label, nullptr);
    // Checked before the name is read, since buddy() is null for a label that has none.
    ASSERT_NE(label->buddy(), nullptr);
    EXPECT_EQ(label->buddy()->objectName(), QStringLiteral("Aliasnavn"));
}

// A long line widens the error window; the rows keep their heights and
// the button stays in the middle.
TEST_F(FormDesignTest, ErrorFormWidensAroundALongLine) {
    // This form is never filled or shown. It only lends the font of Label1, so that the text is
    // measured as the window will draw it.
    dialogs::TErrorForm probe;
    const QString longLine(80, u'M');
    // The window is expected to be 40 pixels wider than the text. A line that measures 800 gives a
    // window of 840, which leaves 20 pixels on each side of the centred text.
    const int longWidth = QFontMetrics(probe.findChild<QLabel*>(QStringLiteral("Label1"))->font())
                              .horizontalAdvance(longLine) +
                          40;
    // Unless the line needs more than the usual 420 pixels, the second case would prove nothing
    // about widening.
    ASSERT_GT(longWidth, 420);
    const struct {
        QString first;
        int width;
    } cases[] = {{QStringLiteral("Ansatt"), 420}, {longLine, longWidth}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        dialogs::TErrorForm form;
        // Number 0 shows the first text unchanged in Label1, the label whose font was measured
        // above, and puts the second in Label2.
        form.setReport(env::BuildErrorReport(0, c.first, QStringLiteral("Ansatt")));
        const int w = c.width;
        // Only x positions and widths depend on w. At 420 the button starts at (420 - 90) / 2 =
        // 165, as in the fixed design above, and at 840 it would start at 375. Label1 is listed
        // without a text because its text differs between the two cases.
        testsupport::expectDesign(form, {"ErrorForm",
                                         {w, 170},
                                         u"FEIL",
                                         {{"MainMenu1", {0, 0, w, 20}},
                                          {"Label1", {0, 38, w, 19}},
                                          {"Label2", {0, 63, w, 19}, u"Ansatt"},
                                          {"BitBtn1", {(w - 90) / 2, 108, 90, 27}},
                                          {"StatusBar", {0, 148, w, 22}},
                                          {"Panel2", {139, 3, w - 139, 17}}},
                                         {"BitBtn1"}});
    }
}

}  // namespace
