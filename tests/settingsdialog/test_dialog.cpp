/*
 * Checks how the dialog's fields and the main file follow each other: defaults for an empty file,
 * stored values shown, entered values stored, and edits thrown away. Most checks are tables of
 * cases, where a row names a control by its object name and gives the text expected in the control
 * or in the file. Values reach the controls when the dialog is shown or on Hent, and reach the
 * file on Bruk or O&k. Cases that close the dialog give Arbeid_ArbeidstidStart a value, since a
 * blank one brings up a question.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVariant>

#include "env/catalogue.h"
#include "env/inifile.h"
#include "env/moduletitle.h"
#include "platform/printer/printer.h"
#include "settingsdialog/Timesetu.h"
#include "settingsdialog/utskriftpage.h"
#include "tests/settingsdialog/dialogfixture.h"
#include "tests/support/modalanswer.h"

namespace settingstest {
namespace {

// ---- opening --------------------------------------------------------------

TEST_F(SettingsDialogTest, AnEmptyFileShowsTheDefaults) {
    writeMain(QString());
    {
        // Constructed but not shown, so only what the constructor sets up can be seen: the short
        // title, the modal state and the window's buttons.
        TOppsettDialog unshown;
        EXPECT_EQ(unshown.windowTitle(), QStringLiteral("Oppsett"));
        EXPECT_TRUE(unshown.isModal());
        EXPECT_FALSE(unshown.windowFlags() &
                     (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(unshown.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(find<QLineEdit>(&unshown, "eFirmaNavn")->text(), QString());
    }
    // Now the file holds a name, which makes the difference between constructing and showing
    // visible: the field is empty before show() and filled after it.
    writeMain(s("[STANDARD]\nFirma_Navn=Lest ved visning\n"));
    {
        TOppsettDialog unshown;
        EXPECT_EQ(find<QLineEdit>(&unshown, "eFirmaNavn")->text(),
                  QString());  // Les runs when shown
        unshown.show();
        EXPECT_EQ(find<QLineEdit>(&unshown, "eFirmaNavn")->text(), s("Lest ved visning"));
    }
    writeMain(QString());
    auto dialog = open();
    // Showing the dialog replaces the short title with the one that carries the version, while
    // ModuleTitle() gives the short word.
    EXPECT_EQ(dialog->windowTitle(),
              QStringLiteral("Oppsett Sorvalen CS versjon 4.98-364 30.01.2011 (init 5.13)"));
    EXPECT_EQ(dialog->currentPage(), 0);
    EXPECT_EQ(env::ModuleTitle(), QStringLiteral("Oppsett"));
    EXPECT_EQ(dialog->pages().front()->title(), QStringLiteral("&Firma"));
    EXPECT_EQ(dialog->focusWidget(), find<QWidget>(dialog.get(), "OKBtn"));
    EXPECT_FALSE(dialog->saved());

    // Every text field of the first six pages empty, the numbers 0, the boxes
    // unticked (the later pages' defaults are their own tests').
    const auto ofFirstPages = [&]<typename W>(W*) {
        // W is deduced from the type of the pointer argument; its value is never used, which is
        // why callers pass a cast nullptr.
        QList<W*> found;
        // Pages past the sixth are left out, and the second condition keeps the index valid should
        // the dialog have fewer pages.
        for (std::size_t i = 0; i < 6 && i < dialog->pages().size(); ++i)
            found << dialog->pages()[i]->template findChildren<W*>();
        return found;
    };
    for (QLineEdit* edit : ofFirstPages(static_cast<QLineEdit*>(nullptr))) {
        const QString name = edit->objectName();
        // Editable lists and spin boxes hold a QLineEdit of their own as a child, and findChildren
        // returns it too. Those are skipped here; the spin boxes are checked by value in the loop
        // below.
        if (qobject_cast<QComboBox*>(edit->parentWidget()) ||
            qobject_cast<QSpinBox*>(edit->parentWidget()))
            continue;
        // Three kinds of field are told apart: one with an input mask shows the mask's blanks, the
        // margins and eGiro show "0", and the others are empty.
        if (!edit->inputMask().isEmpty())
            EXPECT_EQ(edit->displayText(), QStringLiteral("  :  ")) << name.toStdString();
        else if (name.endsWith(QLatin1String("Marg")) || name == QLatin1String("eGiro"))
            EXPECT_EQ(edit->text(), QStringLiteral("0")) << name.toStdString();
        else
            EXPECT_EQ(edit->text(), QString()) << name.toStdString();
    }
    for (QSpinBox* spin : ofFirstPages(static_cast<QSpinBox*>(nullptr)))
        EXPECT_EQ(spin->value(), 0);
    for (QCheckBox* box : ofFirstPages(static_cast<QCheckBox*>(nullptr)))
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    // With no Arbeid_BorteProsent in the file, "Kroner" is the choice of the pair.
    EXPECT_TRUE(find<QRadioButton>(dialog.get(), "rbKroner")->isChecked());
    EXPECT_EQ(shown(dialog.get(), "cbFakturaDager"), QString());
    EXPECT_EQ(shown(dialog.get(), "cbHeaderFont"), QString());
    // Absent printer positions read 0: the first printer.
    const QStringList printers = platform::PrinterNames();
    for (const char* list : {"cbListeSkriver", "cbBrevSkriver"}) {
        auto* combo = find<QComboBox>(dialog.get(), list);
        // The lists must mirror PrinterNames() entry by entry, because the file stores a printer
        // as its position. Position 0 can be selected only if there is at least one printer; an
        // empty list would give -1.
        ASSERT_EQ(combo->count(), printers.size());
        EXPECT_EQ(combo->currentIndex(), 0) << list;
    }
}

TEST_F(SettingsDialogTest, StoredValuesAreShown) {
    writeMain(
        s("[STANDARD]\nFirma_Navn=Sorvalen AS\nAvdeling3=Lager\nArbeid_Timekonto3=4100\n"
          "Arbeid_ArbeidstidStart=07:30\nArbeid_PauseLengd2=25\nArbeid_BorteProsent=JA\n"
          "Arbeid_Bortetillegg=40\nSatser_MVA=25\nFakturaDager=Per 20.\nKroneAvrunding=1\n"
          "SpørEtterGebyr=2\nSkriver_ToppMarg=12\nSkriver_HeaderFont=Verdana\n"));
    auto dialog = open();
    // Each row pairs a control with the text shown() gives for it, so radio buttons and boxes are
    // written as "1" or "0".
    const struct {
        const char* widget;
        const char* shown;
    } cases[] = {
        {"eFirmaNavn", "Sorvalen AS"}, {"eAvdeling3", "Lager"},
        {"eTimekonto3", "4100"},       {"eArbeidstidStart", "07:30"},
        {"ePauseLengd2", "25"},        {"rbProsent", "1"},
        {"eBortetillegg", "40"},       {"eMVA", "25"},
        {"cbFakturaDager", "Per 20."}, {"chkKroneAvrunding", "1"},
        {"chkSporEtterGebyr", "0"},  // a flag is 1 exactly
        {"eToppMarg", "12"},           {"cbHeaderFont", "Verdana"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(dialog.get(), c.widget), s(c.shown)) << c.widget;
}

TEST_F(SettingsDialogTest, OnlyTheExactWordJaSelectsProsent) {
    // The comparison minds the case: none of these words is exactly "JA", so each leaves "Kroner"
    // selected. Bekreft_Slett, in contrast, is written "Ja".
    for (const char* word : {"Ja", "ja", "PROSENT", "1"}) {
        writeMain(s("[STANDARD]\nArbeid_BorteProsent=") + s(word) + QStringLiteral("\n"));
        auto dialog = open();
        EXPECT_TRUE(find<QRadioButton>(dialog.get(), "rbKroner")->isChecked()) << word;
    }
}

// ---- storing --------------------------------------------------------------

TEST_F(SettingsDialogTest, SkrivStoresEveryKeyOfThePagesInItsForm) {
    // Starting from an empty file means that a key found at the end cannot be left over from the
    // input.
    writeMain(QString());
    auto dialog = open();
    // Longer than the field's limit: of the 300 characters, 255 are stored.
    const QString longText(300, u'x');
    const struct {
        const char* widget;
        // A QVariant, because enter() turns it into text, a number or a tick depending on the
        // control it finds.
        QVariant value;
        const char* key;
        // The text expected after "=" in the file. It differs from the entered value where the
        // page converts it: "abc" or nothing in a margin becomes 25, "x" in eGiro becomes -4, a
        // tick becomes 1 and "Prosent" becomes JA.
        QString stored;
    } cases[] = {
        {"eFirmaNavn", longText, "Firma_Navn", QString(255, u'x')},
        {"ePostAdresse", s("Postboks 7"), "Firma_PostAdresse", s("Postboks 7")},
        {"eGateAdresse", s("Storgata 1"), "Firma_GateAdresse", s("Storgata 1")},
        {"ePostNr", s("9800"), "Firma_PostNr", s("9800")},
        {"ePostSted", s("Vadsø"), "Firma_PostSted", s("Vadsø")},
        {"eEpost", s("post@sorvalen.no"), "Firma_Epost", s("post@sorvalen.no")},
        {"eTelefon", s("78 95 00 00"), "Firma_Telefon", s("78 95 00 00")},
        {"eTelefax", s("78 95 00 01"), "Firma_Telefax", s("78 95 00 01")},
        {"eMobil", s("900 00 000"), "Firma_Mobil", s("900 00 000")},
        {"eOrgNr", s("987 654 321"), "Firma_OrgNr", s("987 654 321")},
        {"eKontoNr", s("4901.12.34567"), "Firma_KontoNr", s("4901.12.34567")},
        {"eInitialer", s("KAR"), "Brukernavn", s("KAR")},
        {"eFulltNavn", s("Kari Nordmann"), "FulltNavn", s("Kari Nordmann")},
        {"eAvdeling1", s("Kontor"), "Avdeling1", s("Kontor")},
        {"eAvdeling8", s("Verksted"), "Avdeling8", s("Verksted")},
        {"eTimekonto1", s("5000"), "Arbeid_Timekonto1", s("5000")},
        {"eTimekonto8", s("5080"), "Arbeid_Timekonto8", s("5080")},
        {"eSykelonnskonto", s("5900"), "Arbeid_Sykelønnskonto", s("5900")},
        {"eArbeidstidStart", s("07:45"), "Arbeid_ArbeidstidStart", s("07:45")},
        // The store drops blanks at a value's end, as its readers do: "  :  "
        // comes back as "  :", still not an empty value.
        {"eArbeidstidSlutt", QString(), "Arbeid_ArbeidstidSlutt", s("  :")},
        {"ePauseTid1", s("11:30"), "Arbeid_PauseTid1", s("11:30")},
        {"ePauseTid4", QString(), "Arbeid_PauseTid4", s("  :")},
        {"ePauseLengd1", 30, "Arbeid_PauseLengd1", s("30")},
        {"ePauseLengd4", 0, "Arbeid_PauseLengd4", s("0")},
        {"eKostpris", s("310,50"), "Arbeid_Kostpris", s("310,50")},
        {"eTimepris", s("650"), "Arbeid_Timepris", s("650")},
        {"eTimepris50", s("975"), "Arbeid_Timepris_50", s("975")},
        {"eTimepris100", s("1300"), "Arbeid_Timepris_100", s("1300")},
        {"eReise", s("450"), "Arbeid_Reise", s("450")},
        {"eKmUtpris", s("4,50"), "Arbeid_KmUtpris", s("4,50")},
        {"eKmSumBil", s("3,50"), "Arbeid_KmSumBil", s("3,50")},
        {"eKmSumPassasjer", s("1"), "Arbeid_KmSumPassasjer", s("1")},
        {"eKmSumHenger", s("1,50"), "Arbeid_KmSumHenger", s("1,50")},
        {"eKmSumUtstyr", s("0,50"), "Arbeid_KmSumUtstyr", s("0,50")},
        {"eDiettpenger", s("315"), "Arbeid_Diettpenger", s("315")},
        {"rbProsent", true, "Arbeid_BorteProsent", s("JA")},
        {"eBortetillegg", 15, "Arbeid_Bortetillegg", s("15")},
        {"eKontoFaktura", s("3000"), "PosteringKontoFaktura", s("3000")},
        {"eKontoFordring", s("1500"), "PosteringKontoFordring", s("1500")},
        {"eKontoBank", s("1920"), "PosteringKontoBank", s("1920")},
        {"eKontoMVA", s("2740"), "PosteringKontoMVA", s("2740")},
        {"eMVA", s("25"), "Satser_MVA", s("25")},
        {"eMVA12", s("15"), "Satser_MVA12", s("15")},
        {"eINVAVG", s("7"), "Satser_INVAVG", s("7")},
        {"cbFakturaDager", s("14 dager"), "FakturaDager", s("14 dager")},
        {"eFakturaGebyr", s("35"), "FakturaGebyr", s("35")},
        {"eFakturaGebyrUnder", s("500"), "FakturaGebyrUnder", s("500")},
        {"ePurreGebyr", s("70"), "PurreGebyr", s("70")},
        {"eRentenotaProsent", s("9,5"), "RentenotaProsent", s("9,5")},
        {"eFakturaTekst1", s("Takk for handelen"), "FakturaTekst1", s("Takk for handelen")},
        {"eFakturaTekst2", s("Betal innen forfall"), "FakturaTekst2", s("Betal innen forfall")},
        {"ePurreTekst1", s("Purring"), "PurreTekst1", s("Purring")},
        {"ePurreTekst2", s("Siste varsel"), "PurreTekst2", s("Siste varsel")},
        {"chkSporEtterGebyr", true, "SpørEtterGebyr", s("1")},
        {"chkBrukListeFaktura", false, "BrukListeFaktura", s("0")},
        {"chkKroneAvrunding", true, "KroneAvrunding", s("1")},
        {"cbListeSkriver", 0, "Skriver_Index", s("0")},
        {"chkListeLiggende", true, "RotatedView", s("1")},
        {"chkListeFortrykt", true, "Skriver_Fortrykt", s("1")},
        {"chkListeSidenummer", false, "Skriver_Sidenummer", s("0")},
        {"chkDirekte", true, "Skriver_VisDialog", s("1")},
        {"cbBrevSkriver", 0, "Skriver_IndexBrev", s("0")},
        {"chkBrevLiggende", true, "Skriver_OrienteringBrev", s("1")},
        {"chkBrevFortrykt", false, "Skriver_FortryktHeader", s("0")},
        {"chkBrevSidenummer", true, "Skriver_BrevSidenummer", s("1")},
        {"chkKonvolutt", true, "Skriver_Konvolutt", s("1")},
        {"chkHoyrejuster", true, "PrnLHJH", s("1")},
        {"cbHeaderFont", s("Courier New"), "Skriver_HeaderFont", s("Courier New")},
        {"eToppMarg", s("2,5"), "Skriver_ToppMarg", s("25")},
        {"eBunnMarg", s("abc"), "Skriver_BunnMarg", s("25")},
        {"eVenstreMarg", s("18"), "Skriver_VenstreMarg", s("18")},
        {"eHoyreMarg", QString(), "Skriver_HoyreMarg", s("25")},
        {"eGiro", s("x"), "Girojustering", s("-4")},
        {"eLogojustering", s("+3 mm"), "Skriver_Logojustering", s("+3 mm")},
    };
    // All the controls are filled before the one click on Bruk, so a single store has to write
    // them all, and a page that disturbed another's value would show up.
    for (const auto& c : cases) enter(dialog.get(), c.widget, c.value);
    click(dialog.get(), "BrukBtn");
    // Bruk stores and leaves the dialog open; saved() was false on opening and is true from here
    // on.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->saved());
    // Written to disk by Skriv itself.
    for (const auto& c : cases) EXPECT_EQ(line(s(c.key)), c.stored) << c.widget << " -> " << c.key;
    // Parsed after the row checks, to look up keys by section as well as by name.
    const env::IniDocument file = onDisk();
    // Every key of the six pages is stored, the ones not entered above too.
    for (const char* page : kMyPages) {
        for (const auto& key : env::catalogue::KeysOfPage(s(page))) {
            // Keys marked ShowsOnly are displayed by the dialog but not written by it, so their
            // absence from the file is no error.
            if (key.entry().dialog == env::catalogue::Dialog::ShowsOnly) continue;
            EXPECT_TRUE(file.hasKey(key.section(), key.name())) << key.name().toStdString();
        }
    }
    // "Kroner" is the word "NEI".
    enter(dialog.get(), "rbKroner", true);
    // The first Bruk stored "JA", so this second one must overwrite a value and not merely add
    // one.
    click(dialog.get(), "BrukBtn");
    EXPECT_EQ(stored(QStringLiteral("Arbeid_BorteProsent")), QStringLiteral("NEI"));
}

TEST_F(SettingsDialogTest, HentDiscardsTheEditsAndBrukThenHentIsNotSaved) {
    // The start time keeps the question about working hours away on closing. The last check of
    // this test relies on it: no dialog call at all may have been made.
    writeMain(s("[STANDARD]\nArbeid_ArbeidstidStart=08:00\nFirma_Navn=Gammelt\n"));
    const struct {
        const char* steps;  // B Bruk, H Hent, O O&k, A &Avbryt
        // What ShowSettingsDialog returns. A store sets it and a later Hent clears it again: "BA"
        // gives true, "BHA" false, and "HBA" true because the store comes last.
        bool result;
    } cases[] = {
        {"BHA", false}, {"BA", true}, {"O", true}, {"A", false}, {"HBA", true}, {"BBHA", false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected result, so the check fails if the dialog never
        // returns a value.
        bool result = !c.result;
        // ShowSettingsDialog blocks until the dialog closes, so the steps run from the second
        // callback while it is open. Each sequence ends in O or A, which close it; without that
        // the call would not return.
        answerModal([&] { result = settingsdialog::ShowSettingsDialog(); },
                    [&](QWidget* dialog) {
                        // The name is typed once, before the first step. After a Hent the field
                        // holds the file's value again, and a later Bruk stores that one.
                        enter(dialog, "eFirmaNavn", s("Nytt"));
                        for (const char* step = c.steps; *step; ++step) {
                            switch (*step) {
                                case 'B':
                                    click(dialog, "BrukBtn");
                                    break;
                                case 'H':
                                    click(dialog, "HentBtn");
                                    // Hent shows what the file holds at that moment: "Nytt" in
                                    // "BHA", where Bruk has stored it, but "Gammelt" in "HBA".
                                    EXPECT_EQ(shown(dialog, "eFirmaNavn"),
                                              stored(QStringLiteral("Firma_Navn")));
                                    break;
                                case 'O':
                                    click(dialog, "OKBtn");
                                    break;
                                case 'A':
                                    click(dialog, "CancelBtn");
                                    break;
                            }
                        }
                    });
        EXPECT_EQ(result, c.result) << c.steps;
        // Whatever the flag says, what Bruk stored stays stored.
        // The edit reaches the file only when stored before a Hent discards it.
        const QString steps = QString::fromLatin1(c.steps);
        // Only the steps before the first H can store the typed name. "BHA" leaves "B", so "Nytt"
        // is expected; "HBA" leaves nothing, so "Gammelt" stays even though Bruk ran; "O" has no H
        // and is looked at whole.
        const qsizetype hent = steps.indexOf(u'H');
        const QString beforeHent = hent < 0 ? steps : steps.left(hent);
        const bool storedOnce = beforeHent.contains(u'B') || beforeHent.contains(u'O');
        EXPECT_EQ(stored(QStringLiteral("Firma_Navn")), storedOnce ? s("Nytt") : s("Gammelt"))
            << c.steps;
        // Puts the old name back for the next case, as this one may have stored "Nytt".
        writeMain(s("[STANDARD]\nArbeid_ArbeidstidStart=08:00\nFirma_Navn=Gammelt\n"));
    }
    EXPECT_TRUE(m_dialogs.calls.isEmpty()) << m_dialogs.calls.join(u'\n').toStdString();
}

}  // namespace
}  // namespace settingstest
