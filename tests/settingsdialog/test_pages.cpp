/*
 * Drives the settings pages without the settings dialog around them and compares their controls
 * with what reaches the settings store and the files on disk. A test typically seeds keys or
 * files, calls load(), edits controls found by object name, runs the saving steps itself and reads
 * the result back, often through a second page. Saving is split into save(), writeFiles(),
 * saveAfterTexts() and saveUserSettings(), so a test can see which step writes a key. The fixture
 * gives each test a temporary environment with settings and log open. File choosers, message boxes
 * and the FTP server are replaced by ones the test controls.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <memory>

#include "env/catalogue.h"
#include "env/environment.h"
#include "env/folders.h"
#include "env/secrets.h"
#include "env/settings.h"
#include "net/ftpclient.h"
#include "net/ftpsettings.h"
#include "settingsdialog/databaserpage.h"
#include "settingsdialog/diversepage.h"
#include "settingsdialog/epostpage.h"
#include "settingsdialog/mapperpage.h"
#include "settingsdialog/pickers.h"
#include "settingsdialog/systempage.h"
#include "settingsdialog/teksterpage.h"
#include "tests/support/ftpserver.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testenv.h"

using namespace std::chrono_literals;
using env::Key;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;
namespace catalogue = env::catalogue;
namespace value = env::value;

namespace {

// Decodes as UTF-8, so that Norwegian letters in the literals compare correctly with the text of
// the controls.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// GoogleTest builds a new fixture object for each test, so the temporary environment and the
// settings in it are not carried from one test to the next.
class PagesTest : public ::testing::Test {
  protected:
    void SetUp() override { m_env.openSettingsAndLog(); }

    template <typename Widget>
    static Widget* child(QWidget* page, const char* name) {
        // The search goes through all levels below the page, so controls inside group boxes are
        // found too. The type must match as well as the name; a miss is reported with the name
        // before null is returned.
        auto* w = page->findChild<Widget*>(QString::fromLatin1(name));
        if (!w) ADD_FAILURE() << "no control " << name;
        return w;
    }
    static QLineEdit* edit(QWidget* page, const char* name) { return child<QLineEdit>(page, name); }
    static QCheckBox* box(QWidget* page, const char* name) { return child<QCheckBox>(page, name); }

    // A key of the main file as stored: nullopt when absent.
    static std::optional<QString> stored(const catalogue::KeyRef& key) {
        // The scope selects the key's section for as long as it lives, so it has to stand before
        // the calls below, which are given only the key's name.
        const env::SettingsScope scope(env::SettingsScope::File::Current, key.section());
        // An absent key and a key stored with an empty value are different results here: nullopt
        // for the first, an empty string for the second.
        if (!env::Settings().hasKey(key.name())) return std::nullopt;
        return env::ReadSettingString(key.name());
    }
    static void store(const catalogue::KeyRef& key, const QString& value) {
        const env::SettingsScope scope(env::SettingsScope::File::Current, key.section());
        env::WriteSettingString(key.name(), value);
    }
    static QByteArray mainFileBytes() {
        // Written values may still be held in memory, so the store is flushed before the file is
        // read.
        env::FlushSettings();
        return ReadFileBytes(env::Env().MainSettingsPath);
    }

    testsupport::TempEnvironment m_env;
};

// ---- defaults of an empty settings file -----------------------------------

TEST_F(PagesTest, EmptySettingsFileShowsTheDefaults) {
    settingsdialog::DiversePage diverse;
    settingsdialog::DatabaserPage databaser;
    settingsdialog::MapperPage mapper;
    settingsdialog::SystemPage system;
    settingsdialog::EpostPage epost;
    // The braces hold pointers to different page classes, so the list type is spelled out to make
    // them all pointers to the base class.
    for (settingsdialog::SettingsPage* page : std::initializer_list<settingsdialog::SettingsPage*>{
             &diverse, &databaser, &mapper, &system, &epost})
        page->load();

    for (settingsdialog::SettingsPage* page : std::initializer_list<settingsdialog::SettingsPage*>{
             &diverse, &databaser, &system, &epost}) {
        // Ticked by default: the two that the table rules follow unless "Nei".
        for (QCheckBox* cb : page->findChildren<QCheckBox*>()) {
            // Comparing the two truth values checks both directions: the two named boxes must be
            // ticked and the others must not be.
            EXPECT_EQ(cb->isChecked(), cb->objectName() == QLatin1String("cbLagreNyPost") ||
                                           cb->objectName() == QLatin1String("cbBekreftSlett"))
                << cb->objectName().toStdString();
        }
    }
    for (QLineEdit* e : diverse.findChildren<QLineEdit*>()) EXPECT_TRUE(e->text().isEmpty());
    for (const catalogue::AreaInfo& area : catalogue::kAreas) {
        // This tests the label's first character, so an area with an empty label is passed over
        // and no field is looked up for it.
        if (!*area.rowLabel) continue;
        EXPECT_TRUE(
            edit(&databaser, (std::string("eMappe") + area.word).c_str())->text().isEmpty());
    }
    EXPECT_EQ(edit(&databaser, "eAutoSekund")->text(), s("0"));
    auto* grid = child<QTableWidget>(&databaser, "gridVarefiler");
    ASSERT_EQ(grid->rowCount(), 25);
    ASSERT_EQ(grid->columnCount(), 1);
    // The page must have put an item in each cell, also the empty ones, since text() is called on
    // the item directly.
    for (int r = 0; r < 25; ++r) EXPECT_TRUE(grid->item(r, 0)->text().isEmpty());

    // The folder fields show the folder tree's default locations, created.
    const char* names[] = {"export/html", "export/html/varer", "backup",      "sync",
                           "data",        "data/docs",         "data/kunder", "data/leverandorer"};
    // The fields are numbered from 1 and the array from 0: names[2], "backup", belongs to eMappe3
    // and is shown with the base folder before it and a slash after it.
    for (int i = 0; i < 8; ++i) {
        const QString shown = edit(&mapper, ("eMappe" + std::to_string(i + 1)).c_str())->text();
        EXPECT_EQ(shown, env::BaseFolder() + QString::fromLatin1(names[i]) + u'/');
        EXPECT_TRUE(QFileInfo(shown).isDir()) << shown.toStdString();
    }
    EXPECT_TRUE(edit(&mapper, "ePdfMappe")->text().isEmpty());
    EXPECT_EQ(edit(&system, "eIntranett")->text(), env::BaseFolder() + s("intranett/"));
    EXPECT_TRUE(edit(&system, "eConfigPassord")->text().isEmpty());
    EXPECT_EQ(child<QComboBox>(&epost, "cbSmtpTls")->currentData().toString(), s("starttls"));
    // The port field shows 0 when no port is stored.
    EXPECT_EQ(child<QSpinBox>(&epost, "eSmtpPort")->value(), 0);
}

// ---- "Databaser" ----------------------------------------------------------

TEST_F(PagesTest, DatabaserStoresEveryKeyInItsForm) {
    // The standard database field is filled from this key, but a save puts the field's text under
    // another one, so the seeded value must survive the whole test.
    store(Key::NetAlias, s("Hovedbase"));
    settingsdialog::DatabaserPage page;
    page.load();
    EXPECT_EQ(edit(&page, "eStandardDatabase")->text(), s("Hovedbase"));

    edit(&page, "eMappeTimer")->setText(s("TimeBase"));
    box(&page, "cbAapnesTimer")->setChecked(true);
    box(&page, "cbSkrivebeskyttetVarer")->setChecked(true);
    box(&page, "cbEksklusivPersonal")->setChecked(true);
    edit(&page, "eStandardDatabase")->setText(s("Annen"));
    // Not a number on purpose: the save further down has to turn it into "0".
    edit(&page, "eAutoSekund")->setText(s("x"));
    box(&page, "cbAutoLukk")->setChecked(true);
    box(&page, "cbStrekkVareBilde")->setChecked(true);
    auto* grid = child<QTableWidget>(&page, "gridVarefiler");
    // Filling the first and the last of the 25 rows leaves 23 empty ones between them, which must
    // be stored too.
    grid->item(0, 0)->setText(s("Varer0"));
    grid->item(24, 0)->setText(s("Varer24"));

    // Skriv's step 8: the goods files and their check boxes only.
    page.save();
    EXPECT_EQ(stored({Key::VarerDatabaseTekst, 0}), s("Varer0"));
    EXPECT_EQ(stored({Key::StrekkVareBilde}), s("1"));
    // This box was never ticked, and its key is still written, as "0" and not left out.
    EXPECT_EQ(stored({Key::BrukVaretillegg}), s("0"));
    // nullopt shows that save() has not touched these keys, although their controls were edited or
    // loaded; they belong to the later step.
    EXPECT_EQ(stored({Key::DatabaseMappe, catalogue::Area::Timer}), std::nullopt);
    EXPECT_EQ(stored({Key::DatabaseSistBrukt}), std::nullopt);
    EXPECT_EQ(stored({Key::BekreftSlett}), std::nullopt);

    // Step 10.
    page.saveAfterTexts();
    // The file is read once, after both steps, and the text checks below look at this copy.
    const QByteArray file = mainFileBytes();
    for (int n = 0; n < 25; ++n) {
        const QString expected = n == 0 ? s("Varer0") : n == 24 ? s("Varer24") : QString();
        EXPECT_EQ(stored({Key::VarerDatabaseTekst, n}), expected) << n;
        if (expected.isEmpty()) {
            // The line breaks on both sides make this match a whole line, so row 7 must appear as
            // "Varer_databaseTekst_7=" with nothing after the equals sign.
            const QByteArray line = "\r\nVarer_databaseTekst_" + QByteArray::number(n) + "=\r\n";
            EXPECT_TRUE(file.contains(line)) << n;
        }
    }
    EXPECT_EQ(stored({Key::VarerDatabaseTekst, 0}), s("Varer0"));
    // Both steps have run, so a count of exactly 25 shows that no row was added a second time.
    EXPECT_EQ(file.count("Varer_databaseTekst_"), 25);
    EXPECT_EQ(stored({Key::DatabaseMappe, catalogue::Area::Timer}), s("TimeBase"));
    EXPECT_EQ(stored({Key::DatabaseAapnes, catalogue::Area::Timer}), s("1"));
    EXPECT_EQ(stored({Key::DatabaseEksklusiv, catalogue::Area::Timer}), s("0"));
    EXPECT_EQ(stored({Key::DatabaseSkrivebeskyttet, catalogue::Area::Varer}), s("1"));
    EXPECT_EQ(stored({Key::DatabaseEksklusiv, catalogue::Area::Personal}), s("1"));
    // The Personal area has its exclusive box stored above, but no write-protection key may be
    // written for it.
    EXPECT_FALSE(file.contains("Database_Personal_Skrivebeskyttet"));
    EXPECT_FALSE(file.contains("Vareregister"));
    // The standard database is shown from Net_Alias and stored elsewhere.
    EXPECT_EQ(stored({Key::NetAlias}), s("Hovedbase"));
    // The typed name goes to DatabaseSistBrukt, while NetAlias keeps "Hovedbase".
    EXPECT_EQ(stored({Key::DatabaseSistBrukt}), s("Annen"));
    EXPECT_EQ(stored({Key::DataBaseAutoTimerSekund}), s("0"));
    EXPECT_EQ(stored({Key::DataBaseAutoLukk}), s("1"));
    // An absent key asks before deleting, and the saved box keeps asking.
    EXPECT_EQ(stored({Key::BekreftSlett}), s("Ja"));
    EXPECT_EQ(stored({Key::LagreNyPost}), s("Ja"));

    settingsdialog::DatabaserPage again;
    again.load();
    // A new page shows the old name and not "Annen", because load() reads NetAlias and the save
    // did not write there.
    EXPECT_EQ(edit(&again, "eStandardDatabase")->text(), s("Hovedbase"));
    EXPECT_EQ(edit(&again, "eMappeTimer")->text(), s("TimeBase"));
    EXPECT_EQ(child<QTableWidget>(&again, "gridVarefiler")->item(24, 0)->text(), s("Varer24"));
}

// What is typed in the seconds field and the text that must then be stored for it.
struct SecondsCase {
    const char* typed;
    const char* stored;
};

// WithParamInterface adds the parameter to the existing fixture, so each case runs in a temporary
// environment of its own.
class SecondsTest : public PagesTest, public ::testing::WithParamInterface<SecondsCase> {};

TEST_P(SecondsTest, SecondsAreStoredAsAWholeNumber) {
    settingsdialog::DatabaserPage page;
    page.load();
    edit(&page, "eAutoSekund")->setText(s(GetParam().typed));
    // This step alone is enough here, as it is the one that writes the seconds.
    page.saveAfterTexts();
    EXPECT_EQ(stored({Key::DataBaseAutoTimerSekund}), s(GetParam().stored));
}

// The text must be a whole number once the spaces around it are gone. "2,5" therefore gives "0"
// and not "2", and an empty field gives "0" as well, while " 90 " becomes "90". A negative number
// passes unchanged.
INSTANTIATE_TEST_SUITE_P(Seconds, SecondsTest,
                         ::testing::Values(SecondsCase{"x", "0"}, SecondsCase{"", "0"},
                                           SecondsCase{"2,5", "0"}, SecondsCase{" 90 ", "90"},
                                           SecondsCase{"-3", "-3"}));

// The word keys: what a stored value ticks, and what a save writes back.
struct WordCase {
    // The key under test, which also decides the page that is built for the case.
    Key key;
    const char* box;
    const char* value;  // nullptr: absent
    bool ticked;
};

class WordTest : public PagesTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordTest, WordKeysTickAndStoreJaNei) {
    const WordCase& c = GetParam();
    // A null value leaves the key unwritten, so the page meets an absent key and not an empty one.
    if (c.value) store(c.key, s(c.value));
    std::unique_ptr<settingsdialog::SettingsPage> page;
    // The fax box is on the System page and the other word keys have theirs on the Databaser page.
    if (c.key == Key::MailAtFax)
        page = std::make_unique<settingsdialog::SystemPage>();
    else
        page = std::make_unique<settingsdialog::DatabaserPage>();
    page->load();
    EXPECT_EQ(box(page.get(), c.box)->isChecked(), c.ticked);
    page->saveAfterTexts();
    // Saving writes the box and not the old text: a stored "ja" that ticks "Bekreft sletting"
    // comes back as "Ja".
    EXPECT_EQ(stored(c.key), c.ticked ? s("Ja") : s("Nei"));
}

// Letter case counts, and the keys differ in what they do with other text. LagreNyPost is unticked
// by "Nei" alone, so "nei" ticks it. MailAtFax is ticked by "Ja" alone, so "JA" leaves it clear.
// An absent key ticks the first two and not the fax box.
INSTANTIATE_TEST_SUITE_P(
    Words, WordTest,
    // "Bekreft sletting" is ticked exactly when the delete rule asks.
    ::testing::Values(WordCase{Key::BekreftSlett, "cbBekreftSlett", nullptr, true},
                      WordCase{Key::BekreftSlett, "cbBekreftSlett", "Nei", false},
                      WordCase{Key::BekreftSlett, "cbBekreftSlett", "Ja", true},
                      WordCase{Key::BekreftSlett, "cbBekreftSlett", "ja", true},
                      WordCase{Key::LagreNyPost, "cbLagreNyPost", nullptr, true},
                      WordCase{Key::LagreNyPost, "cbLagreNyPost", "Nei", false},
                      WordCase{Key::LagreNyPost, "cbLagreNyPost", "nei", true},
                      WordCase{Key::MailAtFax, "cbMailAtFax", nullptr, false},
                      WordCase{Key::MailAtFax, "cbMailAtFax", "Ja", true},
                      WordCase{Key::MailAtFax, "cbMailAtFax", "JA", false}));

// ---- "Tekster" --------------------------------------------------------------

TEST_F(PagesTest, StandardTextsRoundTrip) {
    const QString standard = catalogue::StandardTextPath(catalogue::kStandardTextFiles[0]);
    // The file holds one byte per letter, \xf8 for "ø", and CRLF line ends. The memo must show
    // Unicode text with plain line feeds and no empty line for the final CRLF.
    WriteFileBytes(standard, "F\xf8rste linje\r\nAndre\r\n");
    // A lower-case file name, bare line feeds and no line end after the last line must all be
    // accepted when reading.
    WriteFileBytes(m_env.etcFolder() + s("firma.txb"), "Bygg\nElektro");
    settingsdialog::TeksterPage page;
    page.load();
    EXPECT_EQ(page.memo(0)->toPlainText(), s("Første linje\nAndre"));
    EXPECT_EQ(page.memo(3)->toPlainText(), s("Bygg\nElektro"));
    EXPECT_TRUE(page.memo(1)->toPlainText().isEmpty());

    // This text already ends in a line break, while "Salg" below does not. Both files must end in
    // exactly one CRLF.
    page.memo(0)->setPlainText(s("Én\nTo\n"));
    page.memo(2)->setPlainText(s("Salg"));
    // An emptied memo must give a file of zero bytes, not one holding a single line end.
    page.memo(3)->setPlainText(QString());
    page.writeFiles();
    EXPECT_EQ(ReadFileBytes(standard), QByteArray("\xc9n\r\nTo\r\n"));
    EXPECT_EQ(ReadFileBytes(m_env.etcFolder() + s("FIRMA.TXP")), QByteArray("Salg\r\n"));
    // The file found in another letter case is the one written.
    EXPECT_EQ(ReadFileBytes(m_env.etcFolder() + s("firma.txb")), QByteArray());
    // Where file names are case-sensitive, writing under the upper-case name would leave two
    // files, with the old texts still in the first.
    EXPECT_FALSE(QFileInfo::exists(m_env.etcFolder() + s("FIRMA.TXB")));
    // These two memos were never filled, yet their files are created all the same.
    EXPECT_TRUE(QFileInfo::exists(m_env.etcFolder() + s("FIRMA.TXV")));
    EXPECT_TRUE(QFileInfo::exists(m_env.etcFolder() + s("FIRMA.TXL")));

    settingsdialog::TeksterPage again;
    again.load();
    // The line break typed at the end is not shown again, since reading drops the final line end.
    EXPECT_EQ(again.memo(0)->toPlainText(), s("Én\nTo"));
    EXPECT_EQ(again.memo(2)->toPlainText(), s("Salg"));
}

TEST_F(PagesTest, OnlyTheFirstStandardTextFileFailingIsTold) {
    // This has to exist before load() is called, so that the error box is recorded and not shown
    // on the screen.
    testsupport::ScriptedDialogs dialogs;
    // A folder in a file's place cannot be read as one.
    const QString standard = catalogue::StandardTextPath(catalogue::kStandardTextFiles[0]);
    ASSERT_TRUE(QDir().mkpath(standard));
    // A second file that cannot be read, so that the single message expected below means
    // something.
    ASSERT_TRUE(QDir().mkpath(m_env.etcFolder() + s("FIRMA.TXP")));
    WriteFileBytes(m_env.etcFolder() + s("FIRMA.TXL"), "Post\r\n");
    settingsdialog::TeksterPage page;
    // Text set before load() shows whether a failed read leaves the memo alone or clears it.
    page.memo(2)->setPlainText(s("som før"));
    page.load();
    EXPECT_EQ(dialogs.calls,
              QStringList{s("errorBox: Feil: Feil under åpning av filen med standardtekster.")});
    EXPECT_EQ(page.memo(2)->toPlainText(), s("som før"));
    // The files after the failing ones are still read, so a failure does not end the loading.
    EXPECT_EQ(page.memo(4)->toPlainText(), s("Post"));
}

TEST_F(PagesTest, StandardTextWriteFailureStopsAtThatFile) {
    // "Salgstekster" is written second: the first is written, the rest not.
    ASSERT_TRUE(QDir().mkpath(m_env.etcFolder() + s("FIRMA.TXP")));
    settingsdialog::TeksterPage page;
    page.memo(0)->setPlainText(s("en"));
    page.memo(1)->setPlainText(s("vare"));
    // The folder in the file's place makes the write fail, and the page passes the failure on to
    // its caller as an exception.
    EXPECT_THROW(page.writeFiles(), std::runtime_error);
    // What was written before the failure stays; the page does not roll the first file back.
    EXPECT_EQ(ReadFileBytes(catalogue::StandardTextPath(catalogue::kStandardTextFiles[0])),
              QByteArray("en\r\n"));
    // The text in memo 1 belongs to this file, yet it is missing: the files are not written in the
    // order of the memos, and FIRMA.TXP, which belongs to memo 2, comes before it.
    EXPECT_FALSE(QFileInfo::exists(m_env.etcFolder() + s("FIRMA.TXV")));
    EXPECT_FALSE(QFileInfo::exists(m_env.etcFolder() + s("FIRMA.TXB")));
}

TEST_F(PagesTest, TeksterTabsAreAtTheBottomInTheirOrder) {
    settingsdialog::TeksterPage page;
    auto* tabs = child<QTabWidget>(&page, "PageControlTekster");
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::South);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    // The position in this list is also the index that memo() takes: "Salgstekster" is 2 and
    // "Bransjer" is 3.
    EXPECT_EQ(titles, (QStringList{s("Standardtekster"), s("Tekst for henting av vare"),
                                   s("Salgstekster"), s("Bransjer"), s("Leveringsmåte")}));
}

// ---- "Diverse" and the pickers ------------------------------------------------

struct Picks {
    // The filter passed at each opening of the file dialog, in the order of the clicks.
    QList<settingsdialog::FileFilter> filters;
    // The folder each browser was opened on, also for a browser that is then cancelled.
    QStringList folderCurrents;
    QString file;    // what the file dialog answers
    QString folder;  // what the browser answers; empty: cancelled
};

// Installs a file chooser and a folder chooser that answer from picks and note what they were
// asked. Both keep the bare pointer, so picks has to outlive the returned object; the tests
// declare it first for that reason. The tests change picks between clicks to change the next
// answer.
std::unique_ptr<settingsdialog::ChoosersForTests> answer(Picks* picks) {
    return std::make_unique<settingsdialog::ChoosersForTests>(
        [picks](QWidget*, settingsdialog::FileFilter filter) {
            picks->filters << filter;
            // An empty name stands for a cancelled file dialog.
            return picks->file;
        },
        [picks](QWidget*, const QString& current) {
            picks->folderCurrents << current;
            // A cancelled browser gives back the folder it started on, unlike the file chooser,
            // which gives back an empty text.
            return picks->folder.isEmpty() ? current : picks->folder;
        });
}

TEST_F(PagesTest, StandardButtonsFillTheirCategory) {
    settingsdialog::DiversePage page;
    page.load();
    const char* expected[] = {"Kunde", "Leverandør", "Utstyrsleverandør", "Bransje"};
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i + 1);
        child<QPushButton>(&page, ("bStandard" + n).c_str())->click();
        for (int j = 0; j < 4; ++j) {
            const QString text = edit(&page, ("eFirmaDef" + std::to_string(j + 1)).c_str())->text();
            // Click i may fill its own field and no later one: after i = 1 the first two fields
            // have their words and the last two are still empty.
            EXPECT_EQ(text, j <= i ? s(expected[j]) : QString()) << i << " " << j;
        }
    }
    // The buttons change the fields only; the keys are written here.
    page.save();
    EXPECT_EQ(stored({Key::FirmaDef2}), s("Leverandør"));
    EXPECT_EQ(stored({Key::FirmaDef4}), s("Bransje"));
}

TEST_F(PagesTest, ProgramButtonsUseTheProgramFilterAndTheIntranetOneKeepsIt) {
    Picks picks;
    const auto choosers = answer(&picks);
    // Both pages get the same parent, as in the dialog, because the filter used last on one page
    // is carried over to the button of the other. The parent also deletes the pages.
    QWidget dialog;
    auto* diverse = new settingsdialog::DiversePage(&dialog);
    auto* system = new settingsdialog::SystemPage(&dialog);
    diverse->load();
    system->load();

    // A fresh dialog starts on the first filter.
    picks.file = s("/srv/intra/start.htm");
    child<QPushButton>(system, "bIntranett")->click();
    EXPECT_EQ(edit(system, "eIntranett")->text(), s("/srv/intra/start.htm"));

    picks.file = s("/usr/bin/libreoffice");
    child<QPushButton>(diverse, "bTekstbehandling")->click();
    EXPECT_EQ(edit(diverse, "eTekstbehandling")->text(), s("/usr/bin/libreoffice"));
    picks.file.clear();  // cancelled
    // Text typed by hand must survive both the cancelled dialog and the save.
    edit(diverse, "eRegneark")->setText(s("gnumeric"));
    child<QPushButton>(diverse, "bRegneark")->click();
    EXPECT_EQ(edit(diverse, "eRegneark")->text(), s("gnumeric"));
    // The answer is still the empty one, so this click is cancelled too; it is made to see which
    // filter the intranet button asks for now.
    child<QPushButton>(system, "bIntranett")->click();
    EXPECT_EQ(edit(system, "eIntranett")->text(), s("/srv/intra/start.htm"));

    using F = settingsdialog::FileFilter;
    // Four clicks give four entries. The first intranet click starts on Html, the two program
    // buttons ask for Programs, and the last intranet click keeps Programs because it was in use
    // just before.
    EXPECT_EQ(picks.filters, (QList<F>{F::Html, F::Programs, F::Programs, F::Programs}));

    diverse->save();
    EXPECT_EQ(stored({Key::Tekstbehandling}), s("/usr/bin/libreoffice"));
    EXPECT_EQ(stored({Key::Regneark}), s("gnumeric"));
}

// ---- "Mapper" ---------------------------------------------------------------

TEST_F(PagesTest, EachFolderButtonFillsItsOwnRow) {
    Picks picks;
    const auto choosers = answer(&picks);
    settingsdialog::MapperPage page;
    page.load();
    QStringList before;
    for (int i = 1; i <= 8; ++i)
        before << edit(&page, ("eMappe" + std::to_string(i)).c_str())->text();

    for (int i = 1; i <= 8; ++i) {
        // A different folder for each row, so that a button filling the wrong field cannot go
        // unnoticed.
        picks.folder = s("/valgt/%1/").arg(i);
        child<QPushButton>(&page, ("bMappe" + std::to_string(i)).c_str())->click();
        for (int j = 1; j <= 8; ++j) {
            const QString text = edit(&page, ("eMappe" + std::to_string(j)).c_str())->text();
            // Rows up to i show their own folder and the later ones are as loaded. For i = 3, rows
            // 1 to 3 are changed and row 4 must equal before[3].
            EXPECT_EQ(text, j <= i ? s("/valgt/%1/").arg(j) : before[j - 1]) << i << " " << j;
        }
    }
    // The browser starts where the field points.
    EXPECT_EQ(picks.folderCurrents.first(), before.first());
    // A cancelled browser keeps the text.
    picks.folder.clear();
    child<QPushButton>(&page, "bMappe3")->click();
    EXPECT_EQ(edit(&page, "eMappe3")->text(), s("/valgt/3/"));
    // The PDF folder has its own button and field outside the eight numbered rows.
    picks.folder = s("/pdf/");
    child<QPushButton>(&page, "bPdfMappe")->click();
    EXPECT_EQ(edit(&page, "ePdfMappe")->text(), s("/pdf/"));
}

TEST_F(PagesTest, FoldersAreRecordedWithTheirSlash) {
    settingsdialog::MapperPage page;
    page.load();
    edit(&page, "eMappe1")->setText(s("/rapporter"));
    // This row feeds two keys: the folder key gets a closing slash, while MineDokumenter keeps the
    // text as typed.
    edit(&page, "eMappe6")->setText(s("/dok/mine"));
    edit(&page, "ePdfMappe")->setText(s("/pdf"));
    page.save();
    EXPECT_EQ(stored(Key::FolderExportHtml), s("/rapporter/"));
    EXPECT_EQ(stored(Key::FolderDataDocs), s("/dok/mine/"));
    EXPECT_EQ(stored(Key::MineDokumenter), s("/dok/mine"));
    // The PDF folder is not one of the folder keys and gets no slash added.
    EXPECT_EQ(stored(Key::PdfMappe), s("/pdf"));
    // A row nobody edited is recorded as well, with the default location that load() put in the
    // field.
    EXPECT_EQ(stored(Key::FolderBackup), env::BaseFolder() + s("backup/"));
    const QByteArray file = mainFileBytes();
    // The key's name in the file has a backslash where the folder tree has a slash; the doubled
    // one here is C++ escaping.
    EXPECT_TRUE(file.contains("export\\html_folder=/rapporter/\r\n")) << file.toStdString();
}

// ---- "System" -----------------------------------------------------------------

TEST_F(PagesTest, SystemSplitsTheIntranetAndProtectsThePassword) {
    // A password found in the clear is accepted, and protected at the save.
    store(Key::ConfigPassord, s("klartekst"));
    settingsdialog::SystemPage page;
    page.load();
    // The field holds the real text, so that a save can store it again; the echo mode is what
    // hides it on the screen.
    EXPECT_EQ(edit(&page, "eConfigPassord")->text(), s("klartekst"));
    EXPECT_EQ(edit(&page, "eConfigPassord")->echoMode(), QLineEdit::Password);
    // One field for two keys: the save cuts it after the last slash into the folder
    // "/srv/web/intra/" and the file "index.htm".
    edit(&page, "eIntranett")->setText(s("/srv/web/intra/index.htm"));
    edit(&page, "eConfigPassord")->setText(s("hemmelig"));
    edit(&page, "eInternett")->setText(s("https://sorvalen.no"));
    edit(&page, "eSMB")->setText(s("filserver"));
    box(&page, "cbConfigBruker")->setChecked(true);
    page.save();
    // Both steps are needed, since the fax key checked below is written by this one.
    page.saveAfterTexts();
    EXPECT_EQ(stored(Key::FolderIntranett), s("/srv/web/intra/"));
    EXPECT_EQ(stored(Key::Intranettfil), s("index.htm"));
    EXPECT_EQ(stored(Key::HtmlHomePage), s("https://sorvalen.no"));
    EXPECT_EQ(stored(Key::HovedServer), s("filserver"));
    EXPECT_EQ(stored(Key::ConfigBruker), s("1"));
    EXPECT_EQ(stored(Key::MailAtFax), s("Nei"));
    const QByteArray file = mainFileBytes();
    // The raw file is searched for the new password and for the one that was stored in the clear;
    // neither may be left in it.
    EXPECT_FALSE(file.contains("hemmelig"));
    EXPECT_FALSE(file.contains("klartekst"));
    // Reading through Secret() gives the password back, so it was stored in a form that can be
    // recovered and not as a one-way hash.
    EXPECT_EQ(value::Secret(Key::ConfigPassord), s("hemmelig"));

    settingsdialog::SystemPage again;
    again.load();
    // load() joins the folder and the file again into the path that was typed.
    EXPECT_EQ(edit(&again, "eIntranett")->text(), s("/srv/web/intra/index.htm"));
    EXPECT_EQ(edit(&again, "eConfigPassord")->text(), s("hemmelig"));
    EXPECT_FALSE(box(&again, "cbHosts")->isChecked());
}

// Adds a local FTP server to the fixture and stores FTP settings that differ from what the page is
// given, so that an exchange works only when it uses the page's own fields.
class ExchangeTest : public PagesTest {
  protected:
    void SetUp() override {
        // The base class opens the settings, so it has to run before the values below are stored.
        PagesTest::SetUp();
        net::ResetFtpForTests();
        // The limits belong to the client class and not to one connection, so they are set here
        // and taken back in TearDown().
        net::FtpClient::setTimeoutsForTests(net::FtpTimeouts{5000ms, 5000ms});
        // The stored FTP settings name another server and user: the page's
        // fields are what the exchange uses.
        value::SetText(Key::FtpServer, s("lagret.invalid"));
        // The stored port is the real one, unlike the other values: fillServer() sets no port on
        // the page, so the exchange has to take it from here.
        value::SetInt(Key::FtpPort, m_server.port());
        value::SetText(Key::FtpUsername, s("lagret"));
        value::SetSecret(Key::FtpPassword, s("lagret"));
        env::FlushSettings();
    }
    // Clears the FTP state and the time limits again, because both would otherwise reach the tests
    // that run later in the same process.
    void TearDown() override {
        net::ResetFtpForTests();
        net::FtpClient::setTimeoutsForTests(std::nullopt);
    }
    // Fills in the server, the user and the password, which the stored settings have wrong for
    // this test server.
    void fillServer(QWidget* page) {
        edit(page, "eConfigServer")->setText(m_server.host());
        edit(page, "eConfigID")->setText(s("ola"));
        edit(page, "eConfigPassord")->setText(s("hemmelig"));
    }
    // Joins the program's log and the server's log, so that a failed exchange can be followed from
    // both sides in the test output.
    std::string failure() const {
        const QString text = s("log:\n") + testsupport::LogTexts(m_env.logPath()).join(u'\n') +
                             s("\nserver:\n") + m_server.logText();
        return text.toStdString();
    }
    QString hosts(const char* name) const { return m_env.etcFolder() + s(name); }

    // As a member it is constructed before SetUp() runs, which is why its port can be stored
    // there.
    testsupport::FtpServer m_server;
};

TEST_F(ExchangeTest, SendWithBothBoxesUntickedSendsOnlyTheMainFile) {
    // These files exist before the first send, so if they are missing on the server it is because
    // of the unticked boxes and not for want of something to send.
    WriteFileBytes(env::UserSettingsPath(), "[STANDARD]\r\nBruker=1\r\n");
    WriteFileBytes(hosts("hosts"), "127.0.0.1 localhost\n");
    WriteFileBytes(hosts("lmhosts"), "lm\n");
    settingsdialog::SystemPage page;
    page.load();
    fillServer(&page);
    // Not stored first: the file goes as it is on disk.
    edit(&page, "eSMB")->setText(s("ulagret"));
    child<QPushButton>(&page, "bSend")->click();

    // Compared byte for byte with the file on disk, so any rewriting on the way would be seen.
    EXPECT_EQ(m_server.fileBytes(s("TARVENOR.INI")), ReadFileBytes(env::Env().MainSettingsPath))
        << failure();
    EXPECT_FALSE(m_server.fileBytes(s("TARVENOR.INI")).contains("ulagret"));
    // The whole folder is listed, so a file sent by mistake is caught whatever its name.
    const QStringList sent = QDir(m_server.root()).entryList(QDir::Files);
    EXPECT_EQ(sent, QStringList{s("TARVENOR.INI")}) << failure();

    // The same page sends a second time, now with both boxes ticked; one box adds the per-user
    // file and the other adds both hosts files.
    box(&page, "cbConfigBruker")->setChecked(true);
    box(&page, "cbHosts")->setChecked(true);
    child<QPushButton>(&page, "bSend")->click();
    // The per-user file arrives under its bare file name, without the local folder.
    EXPECT_EQ(m_server.fileBytes(QFileInfo(env::UserSettingsPath()).fileName()),
              "[STANDARD]\r\nBruker=1\r\n")
        << failure();
    EXPECT_EQ(m_server.fileBytes(s("hosts")), "127.0.0.1 localhost\n");
    EXPECT_EQ(m_server.fileBytes(s("lmhosts")), "lm\n");
}

TEST_F(ExchangeTest, FetchReplacesTheFilesReopensTheStoreAndAsksForLes) {
    // A local value that the fetched file must replace; it is flushed so that the file on disk
    // holds it before the exchange.
    value::SetText(Key::HovedServer, s("lokal"));
    env::FlushSettings();
    // The fetched file brings the exchange's own settings for the next time.
    m_server.putFile(s("TARVENOR.INI"),
                     "[STANDARD]\r\nHovedServer=hentet\r\n[SERVER-SETTING-FTP]\r\n"
                     "server=lagret.invalid\r\nport=" +
                         QByteArray::number(m_server.port()) + "\r\n");
    const QString userName = QFileInfo(env::UserSettingsPath()).fileName();
    m_server.putFile(userName, "[Smtp]\r\nServer=smtp.hentet\r\n");
    m_server.putFile(s("hosts"), "10.0.0.1 server\n");
    // An older local file that must survive the first fetch, although the server has a newer one.
    WriteFileBytes(hosts("hosts"), "gammel\n");

    settingsdialog::SystemPage page;
    page.load();
    fillServer(&page);
    box(&page, "cbConfigBruker")->setChecked(true);
    // The spy has to be connected before the click, or the signal would be missed.
    QSignalSpy fetched(&page, &settingsdialog::SystemPage::fetched);
    child<QPushButton>(&page, "bHent")->click();

    // Checked right after the click without waiting, so the fetch must be finished when click()
    // returns.
    EXPECT_EQ(fetched.count(), 1);
    ASSERT_TRUE(env::Settings().isOpen());
    // The per-user file was fetched too, but the store must be back on the main file.
    EXPECT_EQ(env::Settings().path(), env::Env().MainSettingsPath);
    // The value comes from the reopened store, so the old "lokal" held in memory must be gone.
    EXPECT_EQ(value::Text(Key::HovedServer), s("hentet")) << failure();
    // This key is read from the fetched per-user file, which came along because its box is ticked.
    EXPECT_EQ(value::Text(Key::SmtpServer), s("smtp.hentet")) << failure();
    // Hosts files only when ticked.
    EXPECT_EQ(ReadFileBytes(hosts("hosts")), "gammel\n");

    box(&page, "cbHosts")->setChecked(true);
    // A second fetch on the same page, after the first one replaced the main file; it must still
    // connect and emit the signal once more.
    child<QPushButton>(&page, "bHent")->click();
    EXPECT_EQ(fetched.count(), 2);
    EXPECT_EQ(ReadFileBytes(hosts("hosts")), "10.0.0.1 server\n") << failure();
    EXPECT_EQ(env::Settings().path(), env::Env().MainSettingsPath);
}

// ---- "E-post" ---------------------------------------------------------------

TEST_F(PagesTest, EpostRoundTripKeepsThePasswordProtected) {
    settingsdialog::EpostPage page;
    page.load();
    // The spaces around the name are there to be trimmed; the file below must hold the name
    // without them.
    edit(&page, "eSmtpServer")->setText(s(" smtp.firma.no "));
    child<QSpinBox>(&page, "eSmtpPort")->setValue(2525);
    auto* tls = child<QComboBox>(&page, "cbSmtpTls");
    // The entry is found by its data, the name that is stored, so the test does not depend on the
    // text the list shows.
    tls->setCurrentIndex(tls->findData(s("tls")));
    edit(&page, "eSmtpAvsender")->setText(s("ola@firma.no"));
    edit(&page, "eSmtpAvsenderNavn")->setText(s("Ola Nordmann"));
    edit(&page, "eSmtpBruker")->setText(s("ola"));
    edit(&page, "eSmtpPassord")->setText(s("Sv\u00e6rtHemmelig"));
    EXPECT_EQ(edit(&page, "eSmtpPassord")->echoMode(), QLineEdit::Password);
    // The per-user keys have a saving step of their own; neither save() nor saveAfterTexts() is
    // called here.
    page.saveUserSettings();

    env::FlushSettings();
    const QByteArray user = ReadFileBytes(env::UserSettingsPath());
    EXPECT_TRUE(user.contains("[Smtp]")) << user.toStdString();
    EXPECT_TRUE(user.contains("Server=smtp.firma.no\r\n"));
    EXPECT_TRUE(user.contains("TLS=tls\r\n"));
    EXPECT_TRUE(user.contains("Port=2525\r\n"));
    // Searching for the plain ASCII end of the password catches it in the clear whichever way the
    // "æ" before it is encoded.
    EXPECT_FALSE(user.contains("Hemmelig"));
    // Nothing of it lands in the main file.
    EXPECT_FALSE(mainFileBytes().contains("smtp.firma.no"));

    settingsdialog::EpostPage again;
    again.load();
    EXPECT_EQ(edit(&again, "eSmtpServer")->text(), s("smtp.firma.no"));
    EXPECT_EQ(child<QSpinBox>(&again, "eSmtpPort")->value(), 2525);
    EXPECT_EQ(child<QComboBox>(&again, "cbSmtpTls")->currentData().toString(), s("tls"));
    EXPECT_EQ(edit(&again, "eSmtpAvsenderNavn")->text(), s("Ola Nordmann"));
    // The password returns whole, with its non-ASCII letter, after being stored and read by
    // another page.
    EXPECT_EQ(edit(&again, "eSmtpPassord")->text(), s("Sv\u00e6rtHemmelig"));
}

TEST_F(PagesTest, EpostUnknownTlsNameShowsStartTls) {
    // A name the page does not offer is treated like an absent one, which gives "starttls" in the
    // defaults test as well.
    value::SetText(Key::SmtpTls, s("ssl3"));
    settingsdialog::EpostPage page;
    page.load();
    EXPECT_EQ(child<QComboBox>(&page, "cbSmtpTls")->currentData().toString(), s("starttls"));
}

// ---- the look ---------------------------------------------------------------

// Every control lies inside its parent and no two controls of one parent
// overlap; with VARORER_SCREENSHOTS set, each page is saved there as a PNG.
TEST_F(PagesTest, PagesAreTidy) {
    std::vector<std::unique_ptr<settingsdialog::SettingsPage>> pages;
    pages.push_back(std::make_unique<settingsdialog::TeksterPage>());
    pages.push_back(std::make_unique<settingsdialog::DiversePage>());
    pages.push_back(std::make_unique<settingsdialog::DatabaserPage>());
    pages.push_back(std::make_unique<settingsdialog::MapperPage>());
    pages.push_back(std::make_unique<settingsdialog::SystemPage>());
    pages.push_back(std::make_unique<settingsdialog::EpostPage>());
    // An unset variable gives an empty string, and then no pictures are saved.
    const QString shots = qEnvironmentVariable("VARORER_SCREENSHOTS");
    for (const auto& page : pages) {
        page->load();
        // The minimum size is the tightest the page allows, so overlaps show here if they show at
        // all.
        page->resize(page->minimumSize());
        // The page is shown and the pending events are handled before measuring, so that the
        // layout has placed the controls.
        page->show();
        QApplication::processEvents();
        const std::string name = page->metaObject()->className();
        // A std::function and not auto, because the lambda calls itself by name for the group
        // boxes.
        std::function<void(QWidget*)> check = [&](QWidget* parent) {
            QList<QWidget*> kids;
            for (QObject* o : parent->children()) {
                auto* w = qobject_cast<QWidget*>(o);
                // Child windows are left out since their position is not relative to the parent,
                // and hidden controls since they cover nothing.
                if (w && !w->isWindow() && w->isVisibleTo(parent)) kids << w;
            }
            for (int i = 0; i < kids.size(); ++i) {
                EXPECT_TRUE(parent->rect().contains(kids[i]->geometry()))
                    << name << ": " << kids[i]->objectName().toStdString() << " leaves "
                    << parent->objectName().toStdString();
                for (int j = i + 1; j < kids.size(); ++j) {
                    // Rectangles that only share an edge do not intersect, so controls may stand
                    // right next to each other.
                    EXPECT_FALSE(kids[i]->geometry().intersects(kids[j]->geometry()))
                        << name << ": " << kids[i]->objectName().toStdString() << " overlaps "
                        << kids[j]->objectName().toStdString();
                }
            }
            // Only the page's own controls; the inner parts of Qt's widgets are theirs.
            for (QWidget* w : kids) {
                if (qobject_cast<QGroupBox*>(w)) check(w);
            }
        };
        check(page.get());
        if (!shots.isEmpty())
            page->grab().save(shots + u'/' + QString::fromStdString(name) + s(".png"));
    }
}

}  // namespace
