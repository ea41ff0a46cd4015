// Picture fields: pasting, loading from and saving to files, dropping,
// storing and showing the known formats.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "tests/support/testenv.h"
#include "tests/ui/controlsfixture.h"
#include "ui/dbimage.h"
#include "ui/filepicker.h"
#include "ui/photofile.h"

namespace uitest {
namespace {

// Drives the picture control bound to the BILDE field the way a user does, with keys, actions,
// navigator buttons and drop events. Results are checked in two places: the picture the control
// shows and the bytes that stored() reads back after Post. A paste starts the edit state by
// itself, while loading, dropping and removing need the table to be in it already. ScriptedPicker
// answers in place of the file dialog, and dropFile sends the drag events directly, so no window
// has to be operated by hand.
TEST_F(ControlsTest, PastedImageIsStoredAndLoadsBack) {
    open();
    auto* picture = control<ui::DBImage>("BILDE");
    auto* nav = control<Nav>();
    show();
    QGuiApplication::clipboard()->setImage(testImage(20, 10, Qt::red));
    // Stops here if the platform's clipboard did not keep the image, so that a failure further
    // down points at the control.
    ASSERT_FALSE(QGuiApplication::clipboard()->image().isNull());
    QTest::mouseClick(picture, Qt::LeftButton);
    ASSERT_TRUE(picture->hasFocus());
    QTest::keyClick(picture, Qt::Key_V, Qt::ControlModifier);
    // No Edit button was pressed: the paste itself has to put the table into edit state.
    EXPECT_EQ(m_table->state(), TableState::Edit);
    EXPECT_EQ(picture->picture().size(), QSize(20, 10));
    press(nav, Nav::Post);

    const QByteArray bytes = stored("AN", "BILDE").toByteArray();
    // The hex escape ends at P, which is no hex digit, so this compares the bytes 0x89, P, N and G
    // that begin a PNG file.
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(bytes));
    EXPECT_EQ(back.size(), QSize(20, 10));
    // An exact comparison works because PNG is lossless; a lossy format would need a tolerance.
    EXPECT_EQ(QColor(back.pixel(5, 5)), QColor(Qt::red));
    // Another record's empty picture shows nothing.
    press(nav, Nav::Next);
    EXPECT_TRUE(picture->picture().isNull());
    press(nav, Nav::First);
    EXPECT_EQ(picture->picture().size(), QSize(20, 10));
}

// Writes the bytes through the field instead of the control, so it tests how the control reads
// whatever a record may hold. The cases share one record, and a broken one follows a good one, so
// the text case also shows that the earlier picture is cleared.
TEST_F(ControlsTest, PictureFieldShowsKnownFormatsAndNothingForBrokenData) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QSize size;  // empty: nothing shown
    };
    const QImage image = testImage(12, 7, Qt::green);
    QByteArray truncated = encoded(image, "PNG");
    // Twenty bytes hold the signature (8), the length and type of the header chunk (4 + 4) and the
    // width (4). The data still starts like a PNG but cannot be decoded.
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
    // Much larger than the 12 x 7 picture. Drawn unscaled from the top left corner, the picture
    // would not reach the middle pixel sampled below.
    picture->resize(110, 130);
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without bytes the field would simply be empty and the case would test nothing.
        ASSERT_FALSE(c.bytes.isEmpty());
        m_table->edit();
        // The field takes a value while the table is in edit state, hence edit() before and post()
        // after.
        m_table->fieldByName(QStringLiteral("BILDE")).setValue(c.bytes);
        m_table->post();
        if (c.size.isEmpty())
            EXPECT_TRUE(picture->picture().isNull());
        else
            EXPECT_EQ(picture->picture().size(), c.size);
        // Drawn stretched to the box, or not at all.
        const QImage drawn = picture->grab().toImage();
        // Painting has to work for the broken cases too, where there is no picture to draw.
        EXPECT_FALSE(drawn.isNull());
        if (!c.size.isEmpty()) {
            const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
            // Qt::green is 0, 255, 0, but JPEG is lossy and may shift it a little, so limits are
            // used instead of equality.
            EXPECT_GT(middle.green(), 200);
            EXPECT_LT(middle.red(), 60);
        }
    }
}

// The picker answers with the queued paths and records what it was asked.
struct ScriptedPicker {
    // Used up from the front, one path for each time the picker is asked, so a test queues the
    // path before it triggers the action.
    QStringList answers;
    QList<ui::FileRequest> requests;
    // Declared after the two lists so that they are built before it and destroyed after it. The
    // lambda holds this, so the object must stay where it was created and not be copied or moved.
    ui::FilePickerForTests seam{[this](QWidget*, const ui::FileRequest& request) {
        requests << request;
        // Gives a default choice when nothing is queued, because takeFirst() must not be called on
        // an empty list.
        if (answers.isEmpty()) return ui::FileChoice{};
        return ui::FileChoice{answers.takeFirst(), 0};
    }};
};

// Looks the action up by its object name among the control's children. A missing one is reported
// with that name before null is returned.
QAction* action(ui::DBImage* picture, const char* name) {
    auto* found = picture->findChild<QAction*>(s(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Bytes that are empty or cannot be decoded leave the image null, with size 0 x 0, so the size
// checks of the callers catch both.
QImage storedImage(const QVariant& value) {
    QImage image;
    image.loadFromData(value.toByteArray());
    return image;
}

// Runs as one story on one record: four files are loaded and posted in turn, the last picture is
// saved in three formats, and then it is removed.
TEST_F(ControlsTest, PhotoFromAFileIsStoredScaledSavedBackAndRemoved) {
    struct Case {
        const char* what;
        QSize file;
        // The smaller of the two ratios decides. For 440 x 260 they are 110/440 = 0.25 and 130/260
        // = 0.5, which gives 110 x 65. For 100 x 400 the height decides, and the width of 32.5
        // ends as 32.
        QSize stored;
    };
    // The photo box is 110 x 130: larger pictures fit it, aspect kept.
    const Case cases[] = {
        {"wide", QSize(440, 260), QSize(110, 65)},
        {"tall", QSize(100, 400), QSize(32, 130)},
        {"exact box", QSize(220, 260), QSize(110, 130)},
        {"small stays", QSize(20, 10), QSize(20, 10)},
    };
    open();
    auto* picture = control<ui::DBImage>("BILDE");
    auto* nav = control<Nav>();
    show();
    ScriptedPicker picker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = m_env.root() + s("/foto.png");
        testsupport::WriteFileBytes(
            file, encoded(testImage(c.file.width(), c.file.height(), Qt::blue), "PNG"));
        press(nav, Nav::Edit);
        picker.answers << file;
        action(picture, "HentBilde")->trigger();
        // The picture is already scaled when it is loaded, before anything is posted.
        EXPECT_EQ(picture->picture().size(), c.stored);
        press(nav, Nav::Post);
        const QImage back = storedImage(stored("AN", "BILDE"));
        EXPECT_EQ(back.size(), c.stored);
        EXPECT_EQ(QColor(back.pixel(back.width() / 2, back.height() / 2)), QColor(Qt::blue));
    }
    ASSERT_FALSE(picker.requests.isEmpty());
    EXPECT_EQ(picker.requests.constFirst().access, ui::FileAccess::Open);
    EXPECT_TRUE(picker.requests.constFirst().filters.constFirst().contains(s("*.png")));
    EXPECT_TRUE(picker.requests.constFirst().filters.constFirst().contains(s("*.jpg")));
    EXPECT_TRUE(picker.requests.constFirst().filters.constFirst().contains(s("*.bmp")));

    // Saved in the format of the name, for the user alone.
    for (const char* name : {"/ut.png", "/ut.jpg", "/ut.bmp"}) {
        SCOPED_TRACE(name);
        const QString out = m_env.root() + s(name);
        picker.answers << out;
        // The table is back in browse state after the last Post; saving to a file does not need
        // edit state.
        action(picture, "LagreBilde")->trigger();
        QImage saved;
        ASSERT_TRUE(saved.load(out));
        // The last case above left its 20 x 10 picture in the record.
        EXPECT_EQ(saved.size(), QSize(20, 10));
        // The keyword struct is needed because stat is also the name of the function called below.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
        // The mask drops the file type bits and keeps the permissions. 0600 lets the owner read
        // and write and gives group and others nothing.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(picker.requests.constLast().access, ui::FileAccess::Save);
    EXPECT_TRUE(QFile(m_env.root() + s("/ut.png")).open(QIODevice::ReadOnly));

    press(nav, Nav::Edit);
    action(picture, "FjernBilde")->trigger();
    EXPECT_TRUE(picture->picture().isNull());
    press(nav, Nav::Post);
    EXPECT_TRUE(stored("AN", "BILDE").toByteArray().isEmpty());
    EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join(u'\n').toStdString();
}

// Sends a drag of the file onto the control and drops it when it was taken.
bool dropFile(ui::DBImage* picture, const QString& path) {
    // The events keep just a pointer to this object, so it has to live until both have been sent.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint middle = picture->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(picture, &enter);
    // A control that refuses the drag gets no drop, as in a real drag, where Qt delivers the drop
    // after an accepted enter.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(picture, &drop);
    return drop.isAccepted();
}

TEST_F(ControlsTest, PhotoCommandsAndDropsOnlyInEditState) {
    open();
    auto* picture = control<ui::DBImage>("BILDE");
    auto* nav = control<Nav>();
    show();
    const QString file = m_env.root() + s("/foto.png");
    testsupport::WriteFileBytes(file, encoded(testImage(300, 300, Qt::red), "PNG"));
    ScriptedPicker picker;

    // Browsing a writable table: nothing changes the field.
    EXPECT_EQ(m_table->state(), TableState::Browse);
    EXPECT_FALSE(action(picture, "HentBilde")->isEnabled());
    EXPECT_FALSE(action(picture, "FjernBilde")->isEnabled());
    EXPECT_FALSE(action(picture, "LagreBilde")->isEnabled());  // no picture to save
    EXPECT_FALSE(dropFile(picture, file));
    // Called directly, past the disabled action: the method has to check the state itself, and
    // before it asks for a file.
    picture->loadFromFile();
    EXPECT_TRUE(picker.requests.isEmpty());
    EXPECT_EQ(m_table->state(), TableState::Browse);
    EXPECT_TRUE(picture->picture().isNull());

    // Editing: a dropped file is loaded as from the picker.
    press(nav, Nav::Edit);
    EXPECT_TRUE(action(picture, "HentBilde")->isEnabled());
    EXPECT_FALSE(action(picture, "FjernBilde")->isEnabled());  // nothing to remove yet
    EXPECT_TRUE(dropFile(picture, file));
    // The 300 x 300 file is limited by the width of the 110 x 130 box, so it becomes 110 x 110.
    EXPECT_EQ(picture->picture().size(), QSize(110, 110));
    EXPECT_TRUE(action(picture, "FjernBilde")->isEnabled());
    EXPECT_TRUE(action(picture, "LagreBilde")->isEnabled());
    press(nav, Nav::Post);
    EXPECT_EQ(storedImage(stored("AN", "BILDE")).size(), QSize(110, 110));

    // Back in browse state the picture can be saved, not changed.
    EXPECT_FALSE(action(picture, "HentBilde")->isEnabled());
    EXPECT_FALSE(action(picture, "FjernBilde")->isEnabled());
    EXPECT_TRUE(action(picture, "LagreBilde")->isEnabled());
    // Also called past its disabled action, and it has to leave the picture alone.
    picture->removePicture();
    EXPECT_FALSE(picture->picture().isNull());

    // A read-only table never enters edit state for it.
    m_table->close();
    open(true);
    EXPECT_FALSE(action(picture, "HentBilde")->isEnabled());
    EXPECT_FALSE(dropFile(picture, file));
}

TEST_F(ControlsTest, AnUnreadablePhotoFileIsReportedAndTheFieldKept) {
    const QString folder = m_env.root();
    QByteArray truncated = encoded(testImage(40, 40, Qt::green), "PNG");
    // Sixty bytes go beyond the signature and header chunk (8 + 25), so the file is recognised as
    // PNG but ends too early. That gives a different message from a file that is no picture.
    truncated.truncate(60);
    const struct {
        const char* what;
        QString path;
        QByteArray bytes;  // null: no file is written
        const char* reason;
    } cases[] = {
        {"missing", folder + s("/borte.png"), QByteArray(), "Filen finnes ikke."},
        {"a folder", folder, QByteArray(), "Det er en mappe, ikke en fil."},
        {"text", folder + s("/tekst.png"), QByteArray("ikke et bilde"),
         "Filen er ikke et JPEG-, PNG- eller BMP-bilde."},
        {"truncated", folder + s("/halv.png"), truncated,
         "Bildet i filen er skadet eller ufullstendig."},
    };
    open();
    auto* picture = control<ui::DBImage>("BILDE");
    auto* nav = control<Nav>();
    show();
    ScriptedPicker picker;
    press(nav, Nav::Edit);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null array keeps the missing file missing and stops the test from writing to the
        // folder's path.
        if (!c.bytes.isNull()) testsupport::WriteFileBytes(c.path, c.bytes);
        // Forgets the box of the previous case, so that exactly one is expected every time.
        m_dialogs.calls.clear();
        picker.answers << c.path;
        action(picture, "HentBilde")->trigger();
        ASSERT_EQ(errorBoxes().size(), 1);
        EXPECT_TRUE(errorBoxes().constFirst().contains(s("Kan ikke hente bildet fra ") + c.path))
            << errorBoxes().constFirst().toStdString();
        EXPECT_TRUE(errorBoxes().constFirst().endsWith(s(c.reason)))
            << errorBoxes().constFirst().toStdString();
        EXPECT_TRUE(picture->picture().isNull());
    }
    // The edit state was entered once, before the loop. None of the failed loads may have marked
    // the record as changed.
    EXPECT_FALSE(m_table->modified());
}

}  // namespace
}  // namespace uitest
