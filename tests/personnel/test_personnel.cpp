#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "data/Tableuni.h"
#include "env/folders.h"
#include "env/settings.h"
#include "personnel/Personal.h"
#include "personnel/userdata.h"
#include "tests/data/datafixture.h"
#include "tests/support/modalanswer.h"
#include "tests/support/recordinglauncher.h"
#include "tests/support/testenv.h"
#include "tools/demo.h"
#include "ui/dbedit.h"
#include "ui/dbgrid.h"
#include "ui/dbnavigator.h"
#include "ui/dbtext.h"
#include "ui/filepicker.h"

namespace {

using testsupport::answerModal;
using testsupport::child;

class PersonnelWindowTest : public testsupport::DataModuleTest {
  protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        connect();
        tools::FillDemoData(m_module->Serversession(), QStringLiteral("Sorvalen"));
        env::SetCurrentUserName(QStringLiteral("KN"));  // between KK and KO
        m_window = std::make_unique<TAnsattVindu>();
        m_window->attachDataModule(m_module.get());
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void TearDown() override {
        m_window.reset();
        DataModuleTest::TearDown();
    }
    db::Table& people() { return m_module->PersonTable(); }
    QString field(const char* name) {
        return people().fieldByName(QString::fromLatin1(name)).asString();
    }
    template <typename T>
    T* find(const char* name) {
        return child<T>(m_window.get(), name);
    }
    void switchAdmin(const QString& password) {
        answerModal([&] { m_window->VisSensClick(); },
                    [&](QWidget* dialog) {
                        auto* edit = child<QLineEdit>(dialog, "PassordEdit");
                        QTest::keyClicks(edit, password);
                        QTest::keyClick(edit, Qt::Key_Return);
                    });
    }
    // The window active again after a dialog, so that the focus is its own.
    void activate() {
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }
    // Screenshots of each page for a person to look at, when asked for.
    void saveShots(const QString& suffix) {
        const QString folder = qEnvironmentVariable("VARORER_SCREENSHOTS");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        auto* pages = find<QTabWidget>("PageControl1");
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QCoreApplication::processEvents();
            m_window->grab().save(folder + QStringLiteral("/page%1-%2.png").arg(i).arg(suffix));
        }
        pages->setCurrentIndex(0);
    }
    std::unique_ptr<TAnsattVindu> m_window;
};

TEST_F(PersonnelWindowTest, ShowingOpensTheRegisterReadOnlyAtTheLoginName) {
    EXPECT_TRUE(people().active());
    EXPECT_TRUE(people().readOnly());
    EXPECT_EQ(field("INITIALER"), QStringLiteral("KO"));  // the first at or after "KN"
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Rivudaruzovezizi"));
    EXPECT_FALSE(m_window->salaryPanel()->isHidden());
    // The grid shows initials, name, e-mail and office telephone.
    auto* grid = find<ui::DBGrid>("DBGrid1");
    ASSERT_EQ(grid->model()->columnCount(), 4);
    EXPECT_EQ(grid->model()->rowCount(), people().recordCount());
    saveShots(QStringLiteral("covered"));
}

TEST_F(PersonnelWindowTest, ThePagesFollowTheRecord) {
    auto* name = find<ui::DBEdit>("DBEditNavn");
    auto* infoName = find<ui::DBText>("DBTextNavn");
    people().first();
    EXPECT_EQ(name->text(), field("NAVN"));
    EXPECT_EQ(infoName->text(), field("NAVN"));
    QTest::mouseClick(find<QToolButton>("Next"), Qt::LeftButton);
    EXPECT_EQ(people().recNo(), 1);
    EXPECT_EQ(name->text(), field("NAVN"));
    EXPECT_EQ(find<ui::DBEdit>("DBEditMobil")->text(), field("MOBIL"));
}

TEST_F(PersonnelWindowTest, AdministratorModeWithRightWrongAndEmptyPasswords) {
    // No password stored: an empty entry is refused, the first one is taken.
    switchAdmin(QString());
    EXPECT_FALSE(m_window->administratorMode());
    EXPECT_TRUE(env::ReadSettingString(QStringLiteral("Admin_Passord")).isEmpty());
    switchAdmin(QStringLiteral("Hemmelig1"));
    ASSERT_TRUE(m_window->administratorMode());
    EXPECT_TRUE(m_window->salaryPanel()->isHidden());
    EXPECT_FALSE(people().readOnly());
    const QString stored = env::ReadSettingString(QStringLiteral("Admin_Passord"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_FALSE(stored.contains(QStringLiteral("Hemmelig1")));
    // Choosing the password is no line of the log.
    EXPECT_TRUE(logLines(QStringLiteral("Administratorpassord")).isEmpty());
    saveShots(QStringLiteral("admin"));

    m_window->VisSensClick();  // off: no question
    EXPECT_FALSE(m_window->administratorMode());
    EXPECT_TRUE(people().readOnly());
    EXPECT_FALSE(find<ui::DBEdit>("DBEditFastlonn")->isEnabled());  // covered: no focus, no copy

    switchAdmin(QStringLiteral("hemmelig1"));  // letter case counts
    EXPECT_FALSE(m_window->administratorMode());
    switchAdmin(QStringLiteral("Hemmelig1"));
    EXPECT_TRUE(m_window->administratorMode());
    EXPECT_TRUE(find<ui::DBEdit>("DBEditFastlonn")->isEnabled());
}

// Every password field shows "*" for each character.
TEST_F(PersonnelWindowTest, PasswordFieldsShowStars) {
    answerModal([&] { m_window->VisSensClick(); },
                [&](QWidget* dialog) {
                    auto* edit = child<QLineEdit>(dialog, "PassordEdit");
                    QTest::keyClicks(edit, QStringLiteral("pw1"));
                    EXPECT_EQ(edit->displayText(), QStringLiteral("***"));
                    QTest::keyClick(edit, Qt::Key_Return);
                });
    ASSERT_TRUE(m_window->administratorMode());
    auto* password = find<ui::DBEdit>("DBEditPassord");
    people().edit();
    people().fieldByName(QStringLiteral("PASSORD")).setAsString(QStringLiteral("hemmelig"));
    people().post();
    EXPECT_EQ(password->text(), QStringLiteral("hemmelig"));
    EXPECT_EQ(password->displayText(), QStringLiteral("********"));
}

TEST_F(PersonnelWindowTest, KeysEditPostInsertAndCancelThroughTheTable) {
    switchAdmin(QStringLiteral("pw"));
    people().first();
    auto* mobile = find<ui::DBEdit>("DBEditMobil");
    mobile->setFocus();
    QTest::keyClick(mobile, Qt::Key_F2);
    EXPECT_EQ(people().state(), db::TableState::Edit);
    mobile->selectAll();
    QTest::keyClicks(mobile, QStringLiteral("99887766"));
    QTest::keyClick(mobile, Qt::Key_F3);
    EXPECT_EQ(people().state(), db::TableState::Browse);
    EXPECT_EQ(field("MOBIL"), QStringLiteral("99887766"));

    QTest::keyClick(mobile, Qt::Key_F4);
    EXPECT_EQ(people().state(), db::TableState::Insert);
    EXPECT_EQ(people().fieldByName(QStringLiteral("GRADERING")).asInteger(), 1);
    QTest::mouseClick(find<QToolButton>("Cancel"), Qt::LeftButton);
    EXPECT_EQ(people().state(), db::TableState::Browse);

    // The MAC address is typed in pairs and stored without separators.
    auto* mac = find<ui::DBEdit>("DBEditPcmac");
    mac->setFocus();
    mac->selectAll();
    QTest::keyClicks(mac, QStringLiteral("A1B2C3D4E5F6"));
    QTest::mouseClick(find<QToolButton>("Post"), Qt::LeftButton);
    EXPECT_EQ(field("PCMAC"), QStringLiteral("A1B2C3D4E5F6"));
    EXPECT_EQ(mac->text(), QStringLiteral("A1-B2-C3-D4-E5-F6"));
}

// Typed text after F4 went into the list's search, which moved to another
// employee and dropped the new record.
TEST_F(PersonnelWindowTest, F4PutsTheFocusIntoTheNewRecordsFirstField) {
    switchAdmin(QStringLiteral("pw"));
    activate();
    auto* grid = find<ui::DBGrid>("DBGrid1");
    auto* pages = find<QTabWidget>("PageControl1");
    const int employees = people().recordCount();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F4);
    ASSERT_EQ(people().state(), db::TableState::Insert);
    auto* initials = find<ui::DBEdit>("DBEditInitialer");
    EXPECT_EQ(QApplication::focusWidget(), initials);
    EXPECT_EQ(pages->currentWidget(), initials->parentWidget());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("QQ"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    EXPECT_EQ(people().state(), db::TableState::Browse);
    EXPECT_EQ(people().recordCount(), employees + 1);
    EXPECT_EQ(field("INITIALER"), QStringLiteral("QQ"));
}

// The keys as Qt gives them under X: Ctrl+Break (and Ctrl+Pause) arrive as
// key 0 with the keysym Break; the end-to-end test presses the real keys.
TEST_F(PersonnelWindowTest, CtrlBreakAndEscapeInAFieldCancelTheNewRecord) {
    switchAdmin(QStringLiteral("pw"));
    activate();
    const int employees = people().recordCount();
    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 keysym;
    } cases[] = {
        {"Ctrl+Break", 0, Qt::ControlModifier, 0xFF6B},
        {"Ctrl+Pause", Qt::Key_Pause, Qt::ControlModifier, 0xFF13},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 0xFF1B},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* grid = find<ui::DBGrid>("DBGrid1");
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F4);
        ASSERT_EQ(people().state(), db::TableState::Insert);
        QWidget* field = QApplication::focusWidget();
        QTest::keyClicks(field, QStringLiteral("QQ"));
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, 0, c.keysym, 0);
        QApplication::sendEvent(field, &press);
        EXPECT_EQ(people().state(), db::TableState::Browse);
        EXPECT_EQ(people().recordCount(), employees);
        EXPECT_NE(find<ui::DBEdit>("DBEditInitialer")->text(), QStringLiteral("QQ"));
    }
}

TEST_F(PersonnelWindowTest, TabLeavesTheListAndAClickOnANameDoesNotScrollIt) {
    activate();
    auto* grid = find<ui::DBGrid>("DBGrid1");
    // The columns are wider than the list: the name column is cut at the right.
    ASSERT_GT(grid->horizontalScrollBar()->maximum(), 0);
    ASSERT_EQ(grid->horizontalScrollBar()->value(), 0);
    const QPoint name(grid->columnViewportPosition(1) + 4, grid->rowViewportPosition(2) + 4);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, name);
    QCoreApplication::processEvents();
    EXPECT_EQ(people().recNo(), 2);
    EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);

    grid->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), grid);
    const int row = people().recNo();
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), grid);
    EXPECT_EQ(people().recNo(), row);
}

// No area is opened on a fresh installation: Ctrl+F11 used to close the
// register and leave the window empty.
TEST_F(PersonnelWindowTest, CtrlF11ReopensTheRegisterTheWindowShows) {
    auto* grid = find<ui::DBGrid>("DBGrid1");
    const int employees = people().recordCount();
    ASSERT_GT(employees, 0);
    const int openings =
        static_cast<int>(logLines(QStringLiteral("DB: Datafiler åpnes av")).size());
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F11, Qt::ControlModifier);
    EXPECT_EQ(logLines(QStringLiteral("DB: Datafiler åpnes av")).size(), openings + 1);
    ASSERT_TRUE(people().active());
    EXPECT_TRUE(people().readOnly());  // administrator mode is off
    EXPECT_EQ(grid->model()->rowCount(), employees);
    EXPECT_FALSE(find<ui::DBEdit>("DBEditNavn")->text().isEmpty());
}

TEST_F(PersonnelWindowTest, TheFolderButtonsAskBeforeMakingAnEmployeesFolder) {
    testsupport::RecordingLauncher launcher;
    m_window->openPersonnelFolder();  // made by the folder tree: no question
    ASSERT_EQ(launcher.launches.size(), 1);
    EXPECT_EQ(launcher.launches[0].file, QStringLiteral("EXPLORER.EXE"));
    const QString folder = m_window->employeeFolder();
    m_dialogs->yesNoAnswers.enqueue(false);
    m_window->openEmployeeFolder();
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_EQ(launcher.launches.size(), 1);
    EXPECT_EQ(m_dialogs->calls.last(),
              QStringLiteral("askYesNo: Vil du opprette mappen ") + folder + QStringLiteral(" ?"));
    m_dialogs->yesNoAnswers.enqueue(true);
    m_window->openEmployeeFolder();
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(launcher.launches.last().parameters, folder);
}

// Initials are a folder name of the personnel folder, whatever they hold;
// empty initials mean the personnel folder itself.
// "Eksporter til regneark…": the list's rows; the filter the picker ends on
// chooses the form; a salary field shown in the grid only in administrator
// mode.
TEST_F(PersonnelWindowTest, TheListGoesToASpreadsheetWithoutSalariesOutsideAdministratorMode) {
    auto* command = m_window->findChild<QAction*>(QStringLiteral("EksporterRegneark1"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), QStringLiteral("Eksporter til regneark…"));
    const QString file = m_env.root() + QStringLiteral("/liste.csv");
    QList<ui::FileRequest> asked;
    ui::FilePickerForTests picker([&](QWidget*, const ui::FileRequest& request) {
        asked << request;
        return ui::FileChoice{file, 1};  // "CSV, semikolondelt (*.csv)"
    });
    const int current = people().recNo();
    const auto exportedHeader = [&] {
        QFile::remove(file);
        // As if the grid showed it (the switch of the mode reopens the table).
        people().fieldByName(QStringLiteral("FASTLONN")).setVisible(true);
        command->trigger();
        const QByteArray bytes = testsupport::ReadFileBytes(file);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.size(), people().recordCount() + 2);  // the header, the rows, the end
        return lines.value(0).split(u';');
    };
    EXPECT_EQ(exportedHeader(), (QStringList{QStringLiteral("initialer"), QStringLiteral("navn"),
                                             QStringLiteral("epost"), QStringLiteral("FIRMTLF")}));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].access, ui::FileAccess::Save);
    EXPECT_TRUE(asked[0].filters.value(0).contains(QStringLiteral("*.xlsx")));
    EXPECT_TRUE(asked[0].filters.value(1).contains(QStringLiteral("*.csv")));
    EXPECT_EQ(people().recNo(), current);

    switchAdmin(QStringLiteral("pw"));
    ASSERT_TRUE(m_window->administratorMode());
    EXPECT_TRUE(exportedHeader().contains(QStringLiteral("FASTLONN")));
}

TEST_F(PersonnelWindowTest, AnEmployeesFolderStaysInThePersonnelFolder) {
    switchAdmin(QStringLiteral("pw"));
    ASSERT_TRUE(m_window->administratorMode());
    const QString personnel = env::AppFolder(QStringLiteral("data\\personal"));
    const struct {
        const char* initials;
        const char* folder;
    } cases[] = {{"..", "_"}, {"../x", "__x"}, {".A", "_A"}, {"", ""}, {"KO", "KO"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initials);
        people().edit();
        people()
            .fieldByName(QStringLiteral("INITIALER"))
            .setAsString(QString::fromLatin1(c.initials));
        people().post();
        EXPECT_EQ(m_window->employeeFolder(), personnel + QString::fromLatin1(c.folder));
    }
}

TEST_F(PersonnelWindowTest, TheReachabilityLamp) {
    auto* frame = find<Tuserframe>("userframe1");
    auto* ip = find<QLineEdit>("DBEditPcip");
    struct Case {
        const char* address;
        Tuserframe::Lamp lamp;
    };
    // Loopback answers; a name that cannot be resolved cannot be sent.
    for (const Case& c : {Case{"127.0.0.1", Tuserframe::Lamp::Lime},
                          Case{"ugyldig..navn", Tuserframe::Lamp::Blue}}) {
        ip->setText(QString::fromLatin1(c.address));
        EXPECT_EQ(frame->lamp(), Tuserframe::Lamp::Grey);
        frame->testReachability();
        EXPECT_EQ(frame->lamp(), c.lamp) << c.address;
    }
    ip->setText(QStringLiteral("127.0.0.2"));
    EXPECT_EQ(frame->lamp(), Tuserframe::Lamp::Grey);
}

TEST_F(PersonnelWindowTest, ClosingStoresThePlacement) {
    m_window->move(40, 30);
    m_window->close();
    env::UseUserSettings();
    env::SetSettingsSection(QStringLiteral("VINDU-PersonalVindu"));
    EXPECT_GT(env::ReadSettingInt(QStringLiteral("Width")), 0);
    env::ResetSettingsSection();
    env::UseMainSettings();
}

}  // namespace
