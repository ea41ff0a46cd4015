// Picture fields: pasting, storing and showing the known formats.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "tests/ui/controlsfixture.h"
#include "ui/dbimage.h"

namespace uitest {
namespace {

TEST_F(ControlsTest, PastedImageIsStoredAndLoadsBack) {
    open();
    auto* picture = control<ui::DBImage>("BILDE");
    auto* nav = control<Nav>();
    show();
    QGuiApplication::clipboard()->setImage(testImage(20, 10, Qt::red));
    ASSERT_FALSE(QGuiApplication::clipboard()->image().isNull());
    QTest::mouseClick(picture, Qt::LeftButton);
    ASSERT_TRUE(picture->hasFocus());
    QTest::keyClick(picture, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(m_table->state(), TableState::Edit);
    EXPECT_EQ(picture->picture().size(), QSize(20, 10));
    press(nav, Nav::Post);

    const QByteArray bytes = stored("AN", "BILDE").toByteArray();
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(bytes));
    EXPECT_EQ(back.size(), QSize(20, 10));
    EXPECT_EQ(QColor(back.pixel(5, 5)), QColor(Qt::red));
    // Another record's empty picture shows nothing.
    press(nav, Nav::Next);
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
        ASSERT_FALSE(c.bytes.isEmpty());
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
            const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
            EXPECT_GT(middle.green(), 200);
            EXPECT_LT(middle.red(), 60);
        }
    }
}

}  // namespace
}  // namespace uitest
