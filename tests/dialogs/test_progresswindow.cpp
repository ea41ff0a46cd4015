#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "db/connection.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/table.h"
#include "dialogs/Prosess.h"
#include "dialogs/qtuserdialogs.h"
#include "env/settings.h"
#include "env/userdialogs.h"
#include "print/Prnproc.h"
#include "print/listingguards.h"
#include "print/tablelisting.h"
#include "tests/data/datafixture.h"
#include "tests/support/childtest.h"
#include "tests/support/recordingcanvas.h"
#include "tests/support/xdisplay.h"

namespace {

constexpr int kRows = 100000;
const char* const kShotsVariable = "VARORER_TEST_PROGRESS_SHOTS";

constexpr db::FieldDef kFields[] = {
    {.name = "NAVN", .type = db::FieldType::Text, .size = 30, .label = "Navn", .displayWidth = 20},
    {.name = "ANTALL", .type = db::FieldType::Int32, .label = "Antall", .displayWidth = 8},
};
const db::TableDef kLong = {.objectName = "LangTable", .tableName = "Lang", .fields = kFields};

// Where the listing stops for the screen to be looked at: the record line
// after which the child waits, and the name of its stop.
struct Stop {
    int line;
    const char* name;
};
constexpr Stop kStops[] = {{30000, "first"}, {70000, "second"}};

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Counts the user's input that reaches the program's objects.
class InputSeen final : public QObject {
  public:
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Close:
                ++count;
                break;
            default:
                break;
        }
        return false;
    }
};

class ProgressWindowTest : public testsupport::DataModuleTest {
  protected:
    // The child: a listing of kRows records with the program's own dialogs,
    // stopping at each stop with what the progress window should look like
    // written into the folder.
    void listWithStops(const QDir& shots);
};

void ProgressWindowTest::listWithStops(const QDir& shots) {
    print::ResetPrintEngineForTests();
    connect();
    db::Connection& connection = *m_module->Serversession().connection(s("Sorvalen"));
    db::CreateTable(connection, kLong);
    connection.execute(
        s("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
          "INSERT INTO Lang (NAVN, ANTALL) SELECT 'Ansatt ' || i, i FROM n")
            .arg(kRows));
    db::Table table(m_module->Serversession(), kLong);
    table.setDatabaseName(s("Sorvalen"));
    table.open();
    ASSERT_EQ(table.recordCount(), kRows);
    env::WriteSettingInt(s("Skriver_VisDialog"), 1);

    dialogs::QtUserDialogs qtDialogs;
    env::SetUserDialogs(&qtDialogs);
    testsupport::RecordingPrinter printer;
    int lines = 0;
    int stop = 0;
    QString shownBefore;
    // Nothing waiting in the event loop runs in the middle of the listing:
    // a posted call, nor the clicks the parent makes on the window.
    bool posted = false;
    QMetaObject::invokeMethod(
        qApp, [&posted] { posted = true; }, Qt::QueuedConnection);
    InputSeen input;
    qApp->installEventFilter(&input);
    printer.page.onText = [&](const QString&) {
        ++lines;
        if (stop >= static_cast<int>(std::size(kStops))) return;
        if (lines == kStops[stop].line) {
            // The next record's step redraws the count.
            QThread::msleep(print::ListingProgress::kIntervalMs + 50);
            return;
        }
        if (lines != kStops[stop].line + 1) return;
        dialogs::TVisProsessForm* window = qtDialogs.currentProgress();
        ASSERT_NE(window, nullptr);
        const QString shown = window->visLabel()->text();
        EXPECT_TRUE(shown.endsWith(s(" av 100000 poster"))) << shown.toStdString();
        EXPECT_NE(shown, shownBefore);
        shownBefore = shown;
        EXPECT_FALSE(posted);
        EXPECT_EQ(input.count, 0);
        // What the window paints, drawn apart from the screen.
        ASSERT_TRUE(window->grab().save(shots.filePath(s("%1.png").arg(s(kStops[stop].name)))));
        QFile about(shots.filePath(s("window")));
        ASSERT_TRUE(about.open(QIODevice::WriteOnly | QIODevice::Truncate));
        about.write(QByteArray::number(window->winId()));
        about.close();
        testsupport::TellParent(s("stopped ") + s(kStops[stop].name));
        ASSERT_EQ(testsupport::ReadFromParent(), s("go"));
        ++stop;
    };
    print::PrintTableListing(table, s("Lang liste"));
    EXPECT_EQ(stop, static_cast<int>(std::size(kStops)));
    EXPECT_FALSE(posted);
    EXPECT_EQ(input.count, 0);
    qApp->removeEventFilter(&input);
    env::SetUserDialogs(m_dialogs.get());
}

QImage asScreen(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ in colour, whatever the two files say of their colour
// space.
int differingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return count;
}

// The listing never returns to the event loop, yet the window shows its
// count on the screen, and a later count over the earlier one; a click on
// the window does not reach the program while the listing runs.
TEST_F(ProgressWindowTest, ALongListingShowsItsCountOnTheScreen) {
    if (testsupport::RunningAsChildTest()) {
        listWithStops(QDir(qEnvironmentVariable(kShotsVariable)));
        return;
    }
    testsupport::XDisplay display;
    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    const QProcessEnvironment x = display.environment();
    testsupport::ChildTest child({{s("DISPLAY"), x.value(s("DISPLAY"))},
                                  {s("QT_QPA_PLATFORM"), x.value(s("QT_QPA_PLATFORM"))},
                                  {s(kShotsVariable), shots.path()}});
    QList<QImage> seen;
    for (const Stop& stop : kStops) {
        SCOPED_TRACE(stop.name);
        ASSERT_TRUE(child.waitForLine(s("stopped ") + s(stop.name)))
            << child.output().toStdString();
        QFile about(shots.filePath(s("window")));
        ASSERT_TRUE(about.open(QIODevice::ReadOnly));
        const quint64 window = about.readAll().toULongLong();
        const QImage screen = asScreen(display.windowImage(window));
        const QImage painted = asScreen(QImage(shots.filePath(s("%1.png").arg(s(stop.name)))));
        ASSERT_FALSE(painted.isNull());
        ASSERT_EQ(screen.size(), painted.size());
        EXPECT_EQ(differingPixels(screen, painted), 0)
            << "the window on the screen is not what it paints";
        seen << screen;
        // A click on the window while the listing runs.
        display.click(window, QPoint(screen.width() / 2, screen.height() / 2));
        child.send(s("go"));
    }
    ASSERT_EQ(seen.size(), 2);
    EXPECT_GT(differingPixels(seen[0], seen[1]), 0) << "the count was not redrawn on the screen";
    const testsupport::ChildRun run = child.finish();
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
}

}  // namespace
