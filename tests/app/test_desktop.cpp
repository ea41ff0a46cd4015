// The program as a user meets it on a desktop: a real X server with a real
// window manager, the keys and clicks sent through the server.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdlib>

#include "data/schema.h"
#include "db/engine.h"
#include "db/session.h"
#include "db/table.h"
#include "env/inifile.h"
#include "tests/app/programfixture.h"
#include "tests/support/testenv.h"
#include "tests/support/xdisplay.h"

namespace {

using testsupport::LogTexts;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;
using testsupport::XDisplay;

const QString kMainTitle = QStringLiteral("Rivudaruzovezizi");

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// The same picture, compared premultiplied (the colour of a transparent
// pixel does not travel) and allowing for the rounding of the conversions.
bool samePicture(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return false;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            for (const int shift : {0, 8, 16, 24}) {
                if (std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)) > 2) return false;
            }
        }
    }
    return true;
}

class DesktopTest : public testsupport::ProgramTest {
  protected:
    void SetUp() override { WriteFileBytes(mainFile(), "[STANDARD]\r\nLogToFile=1\r\n"); }
    void startOn(const XDisplay& display, const QStringList& args,
                 std::vector<std::pair<QString, QString>> variables = {}) {
        variables.emplace_back(QStringLiteral("DISPLAY"), display.name());
        variables.emplace_back(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        start(args, variables);
    }
    // Ends the run as the desktop's log-out would, with the closing work.
    void stop() {
        stopWith(SIGTERM);
        EXPECT_EQ(m_process.exitCode(), 0) << LogTexts(logFile()).join(u'\n').toStdString();
    }
    QString log() const { return LogTexts(logFile()).join(u'\n'); }

    // The local database with the suite's tables and the demo employees.
    void makeDemoDatabase() {
        for (const char* command : {"init", "demo"}) {
            QProcess tool;
            tool.setWorkingDirectory(m_env.root());
            tool.start(QStringLiteral(VARORER_BINARY_DIR "/tools/varorer-db"),
                       {QString::fromLatin1(command)});
            ASSERT_TRUE(tool.waitForFinished(120000));
            ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        }
    }
    // The initials of every employee in the local database.
    QStringList storedInitials() {
        db::Engine engine;
        engine.setProtocol(QString::fromLatin1(db::kSingleUser));
        engine.setActive(true);
        db::Session session(engine);
        session.setActive(true);
        db::Table people(session, *data::FindTable(s("Ansatt")));
        people.setDatabaseName(s("Sorvalen"));
        people.open();
        QStringList initials;
        for (people.first(); !people.eof(); people.next())
            initials << people.fieldByName(s("INITIALER")).asString();
        return initials;
    }
    // A connection that cannot be made: the protocol of another platform.
    void writeUnreachableSettings() {
        const QByteArray settings = "[STANDARD]\r\nLogToFile=1\r\nNet_Protokoll=IPX/SPX\r\n";
        WriteFileBytes(mainFile(), settings);
        WriteFileBytes(userFile(), settings);
    }
    // The lock files of the local database's folder.
    QStringList lockFiles() const {
        return QDir(m_env.appData() + s("/Tarvenor/data/ff2"))
            .entryList({s("tarvenor.db.lock-*")}, QDir::Files);
    }
};

// ---- where the main window stands -------------------------------------

struct PlacementCase {
    const char* what;
    QPoint stored;  // frame position, in the program's pixels
    int scale;      // QT_SCALE_FACTOR
    bool exact;     // comes back where it was; otherwise only on the screen
};

// The window crept up by its title bar on every start: it was put back with
// its inside where its frame had been.
TEST_F(DesktopTest, TheMainWindowComesBackWhereItWasAndOnTheScreen) {
    const PlacementCase cases[] = {
        {"a place on the screen", {100, 200}, 1, true},
        {"a place off every screen", {-3000, 5000}, 1, false},
        {"a place beyond the screen at twice the size", {900, 700}, 2, false},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        XDisplay display;
        const QRect screen(QPoint(0, 0), display.screenSize());
        const QRect logicalScreen(QPoint(0, 0), display.screenSize() / c.scale);
        WriteFileBytes(userFile(), QStringLiteral("[VINDU-PersonalVindu]\r\nLeft=%1\r\nTop=%2\r\n"
                                                  "Height=443\r\nWidth=546\r\n")
                                       .arg(c.stored.x())
                                       .arg(c.stored.y())
                                       .toLatin1());
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(run);
            startOn(display, {s("-autologon")}, {{s("QT_SCALE_FACTOR"), QString::number(c.scale)}});
            const quint64 window = display.waitForWindow(kMainTitle);
            ASSERT_NE(window, 0u) << log().toStdString();
            if (c.exact) {
                EXPECT_EQ(display.frameGeometry(window).topLeft(), c.stored * c.scale);
            } else {
                // The program may move it once the window manager has framed it.
                QDeadlineTimer deadline(10000);
                QRect frame = display.frameGeometry(window);
                while (!screen.contains(frame) && !deadline.hasExpired()) {
                    QThread::msleep(100);
                    frame = display.frameGeometry(window);
                }
                EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " "
                                                    << frame.width() << "x" << frame.height();
            }
            stop();
            const env::IniDocument user = env::IniDocument::parse(ReadFileBytes(userFile()));
            const auto stored = [&](const char* key) {
                return user.value(s("VINDU-PersonalVindu"), s(key)).toInt();
            };
            const QPoint place(stored("Left"), stored("Top"));
            if (c.exact) {
                EXPECT_EQ(place, c.stored);
            } else {
                EXPECT_TRUE(logicalScreen.contains(place)) << place.x() << "," << place.y();
                EXPECT_LE(place.x() + stored("Width"), logicalScreen.width());
                EXPECT_LE(place.y() + stored("Height"), logicalScreen.height());
            }
        }
    }
}

// ---- the keys of a new record -----------------------------------------

struct NewRecordCase {
    const char* what;
    const char* cancel;  // xdotool's keys after the typed initials, or nullptr
};

// F4, initials typed, maybe a cancel key, F3: the keys as the X server
// sends them. The initials went into the list's search (moving away from
// the new record), and no key cancelled an edit.
TEST_F(DesktopTest, TypedInitialsGoIntoTheNewRecordAndTheCancelKeysDropIt) {
    makeDemoDatabase();
    const int employees = static_cast<int>(storedInitials().size());
    ASSERT_GT(employees, 0);
    const NewRecordCase cases[] = {
        {"Ctrl+Break", "ctrl+Break"},
        {"Ctrl+Pause", "ctrl+Pause"},
        {"Escape in the field", "Escape"},
        {"no cancel key", nullptr},
    };
    XDisplay display;
    for (const NewRecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        startOn(display, {s("-autologon"), s("--debug")});
        const quint64 window = display.waitForWindow(kMainTitle);
        ASSERT_NE(window, 0u) << log().toStdString();
        const QString opened = s("DB: SorValen:Ansatt åpnes av");
        ASSERT_TRUE(waitForLogLine(opened));
        display.activate(window);
        // Administrator mode from the menu; the first password is taken.
        display.key(s("alt+m Down Return"));
        const quint64 password = display.waitForWindow(s("Verifiser Admin"));
        ASSERT_NE(password, 0u);
        display.activate(password);
        display.type(s("pw"));
        display.key(s("Return"));
        ASSERT_TRUE(waitForLogLines(opened, 2)) << log().toStdString();  // writable now
        display.activate(window);  // the keyboard back from the closed dialog

        display.key(s("F4"));
        display.type(s("QQ"));
        if (c.cancel) display.key(QString::fromLatin1(c.cancel));
        display.key(s("F3"));
        // F11 closes the register: its log line says the keys before it are done.
        display.key(s("F11"));
        ASSERT_TRUE(waitForLogLines(s("DB: SorValen:Ansatt lukkes av"), 2)) << log().toStdString();
        stop();

        const QStringList initials = storedInitials();
        EXPECT_EQ(initials.count(s("QQ")), c.cancel ? 0 : 1);
        EXPECT_EQ(initials.size(), employees + (c.cancel ? 0 : 1));
        // The run leaves no lock file behind.
        EXPECT_TRUE(lockFiles().isEmpty()) << lockFiles().join(u' ').toStdString();
    }
}

// ---- find and former employees ------------------------------------------

// Ctrl+F and "Søk…" typed as a user types them: the list the table shows is
// what the HTML export (Ctrl+F8) writes; "Vis tidligere ansatte" from the
// menu is kept in the user's file.
TEST_F(DesktopTest, TheFindAndTheFormerEmployeesFromTheKeyboard) {
    makeDemoDatabase();
    // A browser for the exported page would take the keyboard.
    const QString bin = m_env.root() + s("/bin");
    QDir().mkpath(bin);
    WriteFileBytes(bin + s("/xdg-open"), "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(bin + s("/xdg-open"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    XDisplay display;
    startOn(display, {s("-autologon")}, {{s("PATH"), bin + u':' + qEnvironmentVariable("PATH")}});
    const quint64 window = display.waitForWindow(kMainTitle);
    ASSERT_NE(window, 0u) << log().toStdString();
    ASSERT_TRUE(waitForLogLine(s("DB: SorValen:Ansatt åpnes av")));
    display.activate(window);
    const QString page = m_env.root() + s("/Ansatt.htm");
    int exports = 0;
    const auto exported = [&] {
        display.key(s("ctrl+F8"));
        EXPECT_TRUE(waitForLogLines(s("HTML: Ansatt skrevet til"), ++exports))
            << log().toStdString();
        return QString::fromLatin1(ReadFileBytes(page));
    };
    const struct {
        const char* what;
        const char* open;   // xdotool's keys that open the field
        const char* typed;  // into it
        const char* found;  // a surname in the list
        const char* gone;   // one not in it
    } finds[] = {
        {"Ctrl+F, aa for å", "ctrl+f", "aase", "Eide", "Hansen"},
        {"the menu's Søk…", "alt+m Down Down Down Return", "JOHANSEN", "Johansen", "Eide"},
    };
    for (const auto& f : finds) {
        SCOPED_TRACE(f.what);
        display.key(QString::fromUtf8(f.open));
        display.type(QString::fromUtf8(f.typed));
        const QString found = exported();
        EXPECT_TRUE(found.contains(QString::fromUtf8(f.found)));
        EXPECT_FALSE(found.contains(QString::fromUtf8(f.gone)));
        // Escape: everyone again.
        display.key(s("Escape"));
        const QString all = exported();
        EXPECT_TRUE(all.contains(QString::fromUtf8(f.found)));
        EXPECT_TRUE(all.contains(QString::fromUtf8(f.gone)));
    }
    display.key(s("alt+m Down Down Down Down Return"));  // Vis tidligere ansatte
    exported();                                          // the keys before it are done
    stop();
    const env::IniDocument user = env::IniDocument::parse(ReadFileBytes(userFile()));
    EXPECT_EQ(user.value(s("Personal"), s("VisTidligereAnsatte")), s("1"));
}

// ---- the login dialog and the icons -----------------------------------

// On a low screen the options of the login dialog went below its edge.
TEST_F(DesktopTest, TheLoginDialogStaysOnTheScreenAndEveryWindowHasTheIcon) {
    XDisplay display(QSize(1024, 600));
    const QRect screen(QPoint(0, 0), display.screenSize());
    startOn(display, {});
    const quint64 login = display.waitForWindow(s("Logg på programmet:"));
    ASSERT_NE(login, 0u) << log().toStdString();
    const QImage icon(QStringLiteral(VARORER_SOURCE_DIR "/app/varorer-48.png"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(samePicture(display.icon(login, icon.size()), icon));
    ASSERT_EQ(display.innerGeometry(login).height(), 280);

    display.click(login, QPoint(340, 232));  // "Alternativer >>"
    QDeadlineTimer deadline(20000);
    while (display.innerGeometry(login).height() != 520 && !deadline.hasExpired())
        QThread::msleep(100);
    ASSERT_EQ(display.innerGeometry(login).height(), 520);
    // The window manager has the last word on where the frame goes.
    QThread::msleep(500);
    const QRect frame = display.frameGeometry(login);
    EXPECT_TRUE(screen.contains(frame)) << frame.y() << " + " << frame.height();

    display.click(login, QPoint(80, 232));  // "&Logg på", with the stored choices
    const quint64 window = display.waitForWindow(kMainTitle);
    ASSERT_NE(window, 0u) << log().toStdString();
    EXPECT_TRUE(samePicture(display.icon(window, icon.size()), icon));
    stop();
}

// ---- a failed start ----------------------------------------------------

// The manual named 4098, which no shell sees: only the low eight bits of an
// exit status travel.
TEST_F(DesktopTest, TheManualGivesTheExitStatusOfAFailedConnection) {
    writeUnreachableSettings();
    XDisplay display;
    startOn(display, {s("-autologon")});
    const quint64 error = display.waitForWindow(s("FEIL"));
    ASSERT_NE(error, 0u) << log().toStdString();
    display.activate(error);
    display.key(s("Return"));  // the error window's OK
    ASSERT_TRUE(m_process.waitForFinished(30000));
    const int status = m_process.exitCode();
    EXPECT_EQ(status, 4098 % 256);

    // The manual's entry for that status names the error.
    const QString manual =
        QString::fromUtf8(ReadFileBytes(QStringLiteral(VARORER_SOURCE_DIR "/app/varorer.1")));
    const QString exitStatus = manual.section(s(".SH EXIT STATUS\n"), 1).section(s("\n.SH "), 0, 0);
    const QString entry =
        exitStatus.section(s(".B ") + QString::number(status) + u'\n', 1).section(s(".TP"), 0, 0);
    EXPECT_TRUE(entry.contains(s("4098"))) << exitStatus.toStdString();
}

// ---- scripts/start --------------------------------------------------------

class StartScriptTest : public DesktopTest {
  protected:
    void TearDown() override {
        if (m_script.state() != QProcess::NotRunning) {
            m_script.kill();
            m_script.waitForFinished(5000);
        }
        DesktopTest::TearDown();
    }
    // The script with the built program, finished within the deadline.
    bool runScript(QProcessEnvironment environment, const QStringList& args) {
        environment.remove(s("XDG_RUNTIME_DIR"));
        m_script.setProcessEnvironment(environment);
        m_script.setWorkingDirectory(m_env.root());
        m_script.start(QStringLiteral(VARORER_SOURCE_DIR "/scripts/start"),
                       QStringList{program()} + args);
        return m_script.waitForStarted(10000) && m_script.waitForFinished(90000);
    }
    QProcess m_script;
};

// On a display the script handed over to the program and nothing ended it.
TEST_F(StartScriptTest, OnADisplayTheRunSecondsEndTheProgram) {
    XDisplay display;
    QProcessEnvironment environment = display.environment();
    environment.insert(s("VARORER_RUN_SECONDS"), s("2"));
    ASSERT_TRUE(runScript(environment, {s("-autologon"), s("--debug")})) << log().toStdString();
    EXPECT_EQ(m_script.exitCode(), 0) << m_script.readAllStandardError().toStdString();
    const QStringList lines = LogTexts(logFile());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(s("AVSLUTTER PROGRAM. "))) << lines.last().toStdString();
}

// Headless, a start that fails shows its error window on a screen nobody
// sees: the script says what it says.
TEST_F(StartScriptTest, HeadlessTheErrorWindowsTextIsTold) {
    writeUnreachableSettings();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(s("VARORER_SCREENSHOT"), m_env.root() + s("/shot.png"));
    ASSERT_TRUE(runScript(environment, {s("-autologon")}));
    EXPECT_NE(m_script.exitCode(), 0);
    const QString said = QString::fromLocal8Bit(m_script.readAllStandardError());
    EXPECT_TRUE(said.contains(s("start: the program's window did not appear")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(s("Finner ikke server IPX/SPX"))) << said.toStdString();
}

}  // namespace
