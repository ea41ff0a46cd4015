/*
 * Checks what the print::Page* calls put on paper by running them against a recording paint device
 * and comparing the logged shapes, texts, pens and transforms with exact pixel values. Most tests
 * pass a lambda to record(), which supplies the painter, and then read the recorded operations
 * from the returned device's engine. Expected values rest on a starting origin of 25, 25 units, a
 * scale of 5 pixels per unit and a page whose right and bottom edges lie at pixels 924 and 1359,
 * so a point x lands at (x + 25) * 5. The state behind Preview() (origin, scale, line height,
 * widest text) is shared by the drawing calls, so the order of calls inside a lambda matters. It
 * is also read after record() returns.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QRegularExpression>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "env/settings.h"
#include "print/utskrift.h"
#include "tests/print/previewfixture.h"

// The drawing operations of the preview, drawn on a recording surface.
namespace {

using namespace previewtest;

// ---- drawing operations ----------------------------------------------------

TEST_F(PreviewTest, PointsLandOnWholePixelsFromTheOrigin) {
    // Setting an origin adds to the base of 25, so 3 and 4 give 28 and 29. PageLine takes a start
    // and an extent: x runs from (28 + 1) * 5 = 145 to (28 + 1 + 10) * 5 = 195, and the extent of
    // -2 moves y up from 155 to 145. PageEllipse takes two opposite corners instead, so 140 to 180
    // becomes a width of 200 pixels.
    auto device = record([](QPainter&) {
        EXPECT_EQ(print::PageToPixels(7), 35);
        print::PageSetOriginX(3);
        print::PageSetOriginY(4);
        EXPECT_EQ(Preview().originX, 28);
        EXPECT_EQ(Preview().originY, 29);
        print::PageLine(1, 2, 10, -2);
        print::PageEllipse(140, 0, 180, 100);
    });
    const RecordingEngine& e = device->engine();
    // ASSERT rather than EXPECT, because the lines below index into the list and must not run when
    // it is empty.
    ASSERT_EQ(e.of(Drawn::Line).size(), 1u);
    EXPECT_EQ(pt(e.of(Drawn::Line)[0].points[0]), QPoint(145, 155));
    EXPECT_EQ(pt(e.of(Drawn::Line)[0].points[1]), QPoint(195, 145));
    ASSERT_EQ(e.of(Drawn::Ellipse).size(), 1u);
    EXPECT_EQ(e.of(Drawn::Ellipse)[0].rect.toRect(), QRect(840, 145, 200, 500));
}

TEST_F(PreviewTest, ArrowIsAnOutlineOfEightPointsClosingOnItself) {
    // Both outlines belong to an arrow at 113, 10 with size 2. Direction 3 has its tip at 118, 10,
    // pointing right, and direction 5 has it at 113, 15, pointing down. The eighth point repeats
    // the first, since a polyline does not close itself. An empty list means that the direction
    // draws nothing at all.
    struct Case {
        int direction;
        std::vector<QPoint> millimetres;  // relative to the origin
    } cases[] = {
        {3, {{115, 9}, {113, 9}, {113, 11}, {115, 11}, {115, 13}, {118, 10}, {115, 7}, {115, 9}}},
        {5,
         {{112, 12}, {112, 10}, {114, 10}, {114, 12}, {116, 12}, {113, 15}, {110, 12}, {112, 12}}},
        {4, {}},
        {0, {}},
    };
    for (const Case& c : cases) {
        auto device = record([&](QPainter&) { print::PageArrow(113, 10, 2, c.direction); });
        const auto lines = device->engine().of(Drawn::Polyline);
        if (c.millimetres.empty()) {
            EXPECT_TRUE(device->engine().drawn.empty()) << "direction " << c.direction;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << "direction " << c.direction;
        ASSERT_EQ(lines[0].points.size(), 8);
        for (int i = 0; i < 8; ++i) {
            const QPoint mm = c.millimetres[static_cast<size_t>(i)];
            // The origin is added before scaling, so the right-hand tip at 118, 10 is expected at
            // (143 * 5, 35 * 5) = (715, 175).
            EXPECT_EQ(pt(lines[0].points[i]), QPoint((mm.x() + 25) * 5, (mm.y() + 25) * 5))
                << "direction " << c.direction << " point " << i;
        }
    }
}

TEST_F(PreviewTest, PenWidthGrowsWithAThirdOfTheScale) {
    // The scale is divided by three in whole numbers before it is multiplied by n, and the result
    // is never below 1. Scale 5 with n 2 gives 1 * 2 = 2, where multiplying first would give 3.
    // Scale 2 with n 3 gives 0, raised to 1.
    struct Case {
        int s, n, expected;
    } cases[] = {{5, 2, 2}, {5, 1, 1}, {2, 3, 1}, {1, 0, 1}, {22, 2, 14}, {9, 3, 9}};
    for (const Case& c : cases) {
        record([&](QPainter& painter) {
            Preview().s = c.s;
            print::PagePenWidth(c.n);
            EXPECT_EQ(painter.pen().width(), c.expected) << "s " << c.s << " n " << c.n;
        });
    }
}

TEST_F(PreviewTest, FontSizesFollowTheSurface) {
    record([](QPainter& painter) {
        // Preview: 20 points at zoom 5 is size 26, 35 pixels at 96 per inch.
        print::PageSetFont(QStringLiteral("Arial"), 20);
        EXPECT_EQ(painter.font().pixelSize(), 35);
        // Line height is kept in page units, not pixels: the font height divided by the scale in
        // whole numbers, plus one.
        EXPECT_EQ(Preview().lineHeight, painter.fontMetrics().height() / 5 + 1);
        Preview().s = 2;
        // Size 4 is 4 * 96 / 72 = 5.33 pixels, rounded to 5.
        print::PageSetFontSize(8);  // size 4
        EXPECT_EQ(painter.font().pixelSize(), 5);
        Preview().s = 1;
        print::PageSetFontSize(1);  // size 0: the smallest there is
        EXPECT_EQ(painter.font().pixelSize(), 1);
        // Printer: the point size itself.
        Preview().printing = true;
        print::PageSetFontSize(12);
        EXPECT_EQ(painter.font().pointSize(), 12);
        // The flag lives in the shared preview state and not in the painter, so it is put back
        // before the lambda ends.
        Preview().printing = false;
    });
}

TEST_F(PreviewTest, TextsTakeTheLineHeightAndTheWidest) {
    int wide = 0, lineHeight = 0, ascent = 0;
    auto device = record([&](QPainter& painter) {
        print::PageSetFont(QStringLiteral("Arial"), 10);
        // The metrics are taken after PageSetFont, so the expected width, line height and ascent
        // belong to the font the texts are drawn with.
        const QFontMetrics fm = painter.fontMetrics();
        wide = fm.horizontalAdvance(QStringLiteral("En lang linje med tekst"));
        lineHeight = fm.height() / 5 + 1;
        ascent = fm.ascent();
        // Starts the maximum from zero so that only the two texts below count. The short one comes
        // second to show that a narrower text does not lower it.
        Preview().widest = 0;
        print::PageText(2, 3, QStringLiteral("En lang linje med tekst"));
        print::PageText(2, 9, QStringLiteral("kort"));
        EXPECT_EQ(Preview().widest, wide / 5);
        EXPECT_EQ(Preview().lineHeight, lineHeight);

        // Writing lines moves down only with auto-advance.
        print::PageWriteLine(QStringLiteral("uten"));
        // The origin is still 25, so the next line, "med", is written at the same height as
        // "uten". With auto-advance on, the origin moves by one line height after it.
        EXPECT_EQ(Preview().originY, 25);
        Preview().autoAdvance = true;
        print::PageWriteLine(QStringLiteral("med"));
        EXPECT_EQ(Preview().originY, 25 + lineHeight);
        // The step is the line height times 2.5, rounded to the nearest whole unit with halves
        // away from zero: a line height of 5 gives 12.5 and moves 13.
        print::PageNextLine(2.5);
        EXPECT_EQ(Preview().originY,
                  25 + lineHeight + static_cast<int>(std::lround(lineHeight * 2.5)));
    });
    const RecordingEngine& e = device->engine();
    ASSERT_EQ(e.texts(QStringLiteral("En lang linje med tekst")).size(), 1u);
    const Drawn t = e.texts(QStringLiteral("En lang linje med tekst"))[0];
    // The text's top left corner on the point: its baseline an ascent lower.
    EXPECT_EQ(pt(t.transform.map(t.at)), QPoint(27 * 5, 28 * 5 + ascent));
    ASSERT_EQ(e.texts(QStringLiteral("uten")).size(), 1u);
    const Drawn w = e.texts(QStringLiteral("uten"))[0];
    // PageWriteLine starts one unit to the right of the origin, hence 26 and not 25.
    EXPECT_EQ(pt(w.transform.map(w.at)), QPoint(26 * 5, 25 * 5 + ascent));
}

TEST_F(PreviewTest, TextRightEndsItsDistanceFromTheRightEdge) {
    int width = 0, ascent = 0;
    auto device = record([&](QPainter& painter) {
        print::PageSetFont(QStringLiteral("Arial"), 12);
        width = painter.fontMetrics().horizontalAdvance(QStringLiteral("Test 123"));
        ascent = painter.fontMetrics().ascent();
        print::PageSetOriginX(10);
        print::PageTextRight(100, QStringLiteral("Test 123"));
    });
    // The width is subtracted in pixels together with the starting margin of 125, and only then
    // divided down to units. A width of 60 gives 739 / 5 = 147, less 101 is 46. The origin, moved
    // to 35, is added afterwards, so the text starts at (46 + 35) * 5 = 405.
    const int x = ((924 - (width + 125)) / 5) - 100 - 1;
    const Drawn t = device->engine().texts(QStringLiteral("Test 123")).at(0);
    EXPECT_EQ(pt(t.transform.map(t.at)), QPoint((x + 35) * 5, 25 * 5 + ascent));
}

TEST_F(PreviewTest, RotatedTextTurnsCounterClockwiseAroundItsPoint) {
    auto device = record([](QPainter&) {
        print::PageSetFont(QStringLiteral("Arial"), 12);
        // Angles are in tenths of a degree: 900 is a quarter turn and 450 is 45 degrees.
        print::PageRotatedText(900, 100, 250, QStringLiteral("opp"));
        print::PageRotatedText(450, 100, 250, QStringLiteral("skrått"));
    });
    const RecordingEngine& e = device->engine();
    const Drawn up = e.texts(QStringLiteral("opp")).at(0);
    // The top left corner stays on the point; the baseline runs up the page.
    const QPoint corner((100 + 25) * 5, (250 + 25) * 5);
    // The transform carries both rotation and position, so the text's own 0, 0 maps to its corner.
    // A point 100 along the baseline must end 100 pixels higher with x unchanged.
    const QTransform& t = up.transform;
    EXPECT_EQ(pt(t.map(QPointF(0, 0))), corner);
    EXPECT_NEAR(t.map(QPointF(100, 0)).x(), corner.x(), 0.01);
    EXPECT_NEAR(t.map(QPointF(100, 0)).y(), corner.y() - 100, 0.01);
    // Device y grows downwards, so m12 is negated to make a counter-clockwise turn come out as a
    // positive angle.
    const Drawn slant = e.texts(QStringLiteral("skrått")).at(0);
    const double degrees =
        std::atan2(-slant.transform.m12(), slant.transform.m11()) * 180 / std::numbers::pi;
    EXPECT_NEAR(degrees, 45.0, 0.01);
}

TEST_F(PreviewTest, GridRunsFromTheOriginToTheEdgesAndKeepsThePenColour) {
    auto device = record([](QPainter& painter) {
        // A pen unlike the grid's own, in both colour and width, so that the lines show they use
        // the grid colour at width 1 and the colour check afterwards shows that red was restored.
        QPen pen = painter.pen();
        pen.setColor(Qt::red);
        pen.setWidth(4);
        painter.setPen(pen);
        print::PageGrid(4, QColor(176, 255, 255));
        EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
        print::PageGrid(0, Qt::blue);  // would never reach the edge
    });
    const auto lines = device->engine().of(Drawn::Line);
    // x = 25, 29, ... 181 and y = 25, 29, ... 269.
    ASSERT_EQ(lines.size(), 40u + 62u);
    EXPECT_EQ(pt(lines[0].points[0]), QPoint(125, 125));
    EXPECT_EQ(pt(lines[0].points[1]), QPoint(125, 1355));
    EXPECT_EQ(pt(lines[39].points[0]), QPoint(905, 125));
    // Index 40 is the first horizontal line. It starts one unit right of the origin, at 26 * 5 =
    // 130, and ends at the last whole unit, 184 * 5 = 920.
    EXPECT_EQ(pt(lines[40].points[0]), QPoint(130, 125));
    EXPECT_EQ(pt(lines[40].points[1]), QPoint(920, 125));
    EXPECT_EQ(pt(lines[101].points[0]), QPoint(130, 1345));
    for (const Drawn& l : lines) {
        EXPECT_EQ(l.pen.color(), QColor(176, 255, 255));
        EXPECT_EQ(l.pen.width(), 1);
    }
}

TEST_F(PreviewTest, HatchedBoxHasAWhiteOutlineAndABlackHatch) {
    // The position in this array is the style number passed to PageHatchedBox, so the order must
    // match its numbering.
    const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush,         Qt::HorPattern,
                                     Qt::VerPattern,   Qt::FDiagPattern,    Qt::BDiagPattern,
                                     Qt::CrossPattern, Qt::DiagCrossPattern};
    for (int style = 0; style < 8; ++style) {
        auto device = record([&](QPainter& painter) {
            print::PageHatchedBox(21, 11, 29, 19, style);
            // The call must leave a black pen and a solid white brush behind, whatever style it
            // has just used.
            EXPECT_EQ(painter.pen().color(), QColor(Qt::black));
            EXPECT_EQ(painter.brush().color(), QColor(Qt::white));
            EXPECT_EQ(painter.brush().style(), Qt::SolidPattern);
        });
        const auto rects = device->engine().of(Drawn::Rect);
        ASSERT_EQ(rects.size(), 1u) << "style " << style;
        // The arguments are two corners: (21 + 25) * 5 = 230 and (11 + 25) * 5 = 180, with sides
        // of 8 * 5 = 40.
        EXPECT_EQ(rects[0].rect.toRect(), QRect(230, 180, 40, 40));
        EXPECT_EQ(rects[0].pen.color(), QColor(Qt::white));
        EXPECT_EQ(rects[0].brush.style(), styles[style]) << "style " << style;
        // Style 1 has no brush, so its colour paints nothing and is not checked.
        if (style != 1) {
            EXPECT_EQ(rects[0].brush.color(), QColor(Qt::black));
        }
    }
}

TEST_F(PreviewTest, FrameIsThePageBoxInABlackPenOfTwo) {
    auto device = record([](QPainter&) { print::PageFrame(); });
    const auto rects = device->engine().of(Drawn::Rect);
    ASSERT_EQ(rects.size(), 1u);
    // The frame goes from the origin to the page's far edges, so the margin is taken off the width
    // and height: 799 by 1234 pixels.
    EXPECT_EQ(rects[0].rect.toRect(), QRect(125, 125, 924 - 125, 1359 - 125));
    EXPECT_EQ(rects[0].pen.width(), 2);
    EXPECT_EQ(rects[0].pen.color(), QColor(Qt::black));
}

TEST_F(PreviewTest, ArcRunsCounterClockwiseFromTheFirstRayToTheSecond) {
    // The two points give rays from the box centre at 20, 50, and need not lie on the ellipse.
    // From 20, 0 (straight up) counter-clockwise to 20, 100 (straight down) passes the left side,
    // so the bounds are the left half. Swapping the points gives the right half.
    struct Case {
        int x3, y3, x4, y4;
        QRectF expected;  // the part of the 200 x 500 box the arc fills
    } cases[] = {
        {20, 0, 20, 100, QRectF(125, 125, 100, 500)},  // left half
        {20, 100, 20, 0, QRectF(225, 125, 100, 500)},  // right half
        {40, 50, 20, 0, QRectF(225, 125, 100, 250)},   // top right quarter
        {20, 0, 20, 0, QRectF(125, 125, 200, 500)},    // the same ray twice: all of it
    };
    for (const Case& c : cases) {
        auto device =
            record([&](QPainter&) { print::PageArc(0, 0, 40, 100, c.x3, c.y3, c.x4, c.y4); });
        const auto paths = device->engine().of(Drawn::Path);
        ASSERT_EQ(paths.size(), 1u);
        // The bounds of the recorded path stand in for the arc itself. They come from curves, so a
        // pixel of slack is allowed on each side.
        const QRectF got = paths[0].rect;
        EXPECT_NEAR(got.left(), c.expected.left(), 1.0) << c.x3 << "," << c.y3;
        EXPECT_NEAR(got.top(), c.expected.top(), 1.0) << c.x3 << "," << c.y3;
        EXPECT_NEAR(got.right(), c.expected.right(), 1.0) << c.x3 << "," << c.y3;
        EXPECT_NEAR(got.bottom(), c.expected.bottom(), 1.0) << c.x3 << "," << c.y3;
    }
}

TEST_F(PreviewTest, SourceLabelStartsWithTheOffsetOfItsCentre) {
    env::WriteSettingString(QStringLiteral("Skriver_Font"), QStringLiteral("Courier New"));
    int w = 0, height = 0, ascent = 0;
    auto device = record([&](QPainter& painter) {
        print::PageSetFont(QStringLiteral("Arial"), 10);
        // Half the width is measured before the label is drawn, while Arial is still set, because
        // PageSourceLabel changes the font. Height and ascent are read after the call, since they
        // must come from the label's own font.
        w = painter.fontMetrics().horizontalAdvance(QStringLiteral("tegningskilde: TEST")) / 2;
        print::PageSourceLabel(QStringLiteral("tegningskilde: TEST"));
        height = painter.fontMetrics().height();
        ascent = painter.fontMetrics().ascent();
        EXPECT_EQ(painter.font().family(), QStringLiteral("Courier New"));
    });
    std::optional<Drawn> label;
    for (const Drawn& d : device->engine().of(Drawn::Text))
        if (d.text.endsWith(QStringLiteral("tegningskilde: TEST"))) label = d;
    ASSERT_TRUE(label.has_value());
    // 79 is half of the 159 units between the origin at 25 and the right edge at 184, in whole
    // numbers. A half width of 60 pixels gives 395 - 60 and the text "335-tegningskilde: TEST".
    EXPECT_EQ(label->text, QString::number(79 * 5 - w) + QStringLiteral("-tegningskilde: TEST"));
    EXPECT_EQ(pt(label->transform.map(label->at)), QPoint(125 + 25, 1359 - (height + 10) + ascent));
}

TEST_F(PreviewTest, TitleBlockDrawsTheLetterheadFromTheSettings) {
    env::WriteSettingString(QStringLiteral("Firma_Navn"), QStringLiteral("Tarvenor Test AS"));
    env::WriteSettingString(QStringLiteral("Firma_PostNr"), QStringLiteral("5003"));
    env::WriteSettingString(QStringLiteral("Firma_PostSted"), QStringLiteral("BERGEN"));
    env::WriteSettingString(QStringLiteral("Firma_Epost"), QStringLiteral("post@test.no"));
    env::WriteSettingString(QStringLiteral("Firma_OrgNr"), QStringLiteral("987654321"));
    env::WriteSettingString(QStringLiteral("Skriver_HeaderFont"),
                            QStringLiteral("Times New Roman"));
    auto device = record([](QPainter&) { print::PageTitleBlock(QStringLiteral("Test utskrift")); });
    const RecordingEngine& e = device->engine();

    const Drawn title = e.texts(QStringLiteral("Test utskrift")).at(0);
    EXPECT_EQ(title.pen.color(), QColor(Qt::white));
    EXPECT_EQ(e.texts(QStringLiteral("Tarvenor Test AS")).at(0).font.family(),
              QStringLiteral("Times New Roman"));
    EXPECT_EQ(e.texts(QStringLiteral("5003 BERGEN")).size(), 1u);
    // The green box with curved corners, right of the middle.
    const auto paths = e.of(Drawn::Path);
    ASSERT_FALSE(paths.empty());
    // The green box is the last path the title block draws, so earlier paths do not matter here.
    const Drawn box = paths.back();
    EXPECT_EQ(box.brush.color(), QColor(0, 128, 0));
    // Built from two corner points, which QRect counts as inside the rectangle. The left edge is
    // one unit right of the middle, at 525, and the other sides keep 5 pixels from the page's top
    // margin and right edge.
    EXPECT_EQ(box.rect.toRect(), QRect(QPoint((25 + 79 + 1) * 5, 130), QPoint(919, 220)));

    // Each value stands beside its label, one line height further down each.
    const QString labels[] = {u8("e-post:"), u8("telefon:"), u8("telefax:"), u8("mobiltlf.:"),
                              u8("org.nr.:")};
    // Below any position on the page, so the first label passes and each later one must be
    // strictly lower than the one before.
    double previousY = -1;
    for (const QString& label : labels) {
        const auto drawn = e.texts(label);
        ASSERT_EQ(drawn.size(), 1u) << label.toStdString();
        // The position is compared without the transform, unlike the text checks that map it
        // first.
        EXPECT_EQ(pt(drawn[0].at).x(), (1 + 60 + 25) * 5);
        EXPECT_GT(drawn[0].at.y(), previousY);
        previousY = drawn[0].at.y();
    }
    const Drawn mail = e.texts(QStringLiteral("post@test.no")).at(0);
    EXPECT_EQ(mail.at.y(), e.texts(u8("e-post:")).at(0).at.y());
    EXPECT_GT(mail.at.x(), e.texts(u8("mobiltlf.:")).at(0).at.x());
    EXPECT_EQ(e.texts(QStringLiteral("987654321")).at(0).at.y(),
              e.texts(u8("org.nr.:")).at(0).at.y());
    // The title block leaves auto-advance on but returns the origin to its start, so drawing that
    // follows begins from 25, 25 again.
    EXPECT_TRUE(Preview().autoAdvance);
    EXPECT_EQ(Preview().originX, 25);
    EXPECT_EQ(Preview().originY, 25);
}

// An empty header or body font setting is Arial, whatever the system offers
// first.
TEST_F(PreviewTest, EmptyFontSettingsAreArial) {
    env::WriteSettingString(QStringLiteral("Firma_Navn"), QStringLiteral("Tarvenor Test AS"));
    for (const char* key : {"Skriver_HeaderFont", "Skriver_Font"})
        env::WriteSettingString(QString::fromLatin1(key), QString());
    QString body;
    auto device = record([&](QPainter& painter) {
        print::PageTitleBlock(QStringLiteral("Test utskrift"));
        print::PageSourceLabel(QStringLiteral("tegningskilde: TEST"));
        // Read last, after PageSourceLabel has set the body font. The header font is instead taken
        // from the recorded company name.
        body = painter.font().family();
    });
    EXPECT_EQ(device->engine().texts(QStringLiteral("Tarvenor Test AS")).at(0).font.family(),
              QStringLiteral("Arial"));
    EXPECT_EQ(body, QStringLiteral("Arial"));
}

TEST_F(PreviewTest, TestPageHasItsParts) {
    auto device = record([](QPainter&) { print::DrawTestPage(); });
    const RecordingEngine& e = device->engine();
    for (const char* text : {"Test utskrift", "TESTING", "Test 123", "Ny linje under",
                             "Skal være på", "Samme vertikale linje", "Testing 1234"})
        EXPECT_EQ(e.texts(u8(text)).size(), 1u) << text;
    // The fan turns in steps of 10 degrees up to 360, with all 36 texts sharing one corner at 100,
    // 250, which is (125 * 5, 275 * 5) in pixels.
    for (int i = 1; i <= 36; ++i) {
        const auto fan = e.texts(QStringLiteral("Rotert tekst, %1 grader").arg(i * 10));
        ASSERT_EQ(fan.size(), 1u) << i;
        EXPECT_EQ(pt(fan[0].transform.map(QPointF(0, 0))), QPoint(125 * 5, 275 * 5));
    }
    // The four texts on the right stand one under the other.
    const Drawn first = e.texts(QStringLiteral("Test 123")).at(0);
    const Drawn second = e.texts(QStringLiteral("Ny linje under")).at(0);
    EXPECT_GT(second.at.y(), first.at.y());
    EXPECT_EQ(e.of(Drawn::Ellipse).size(), 2u);
    EXPECT_EQ(e.of(Drawn::Polyline).size(), 1u);  // the arrow
    int hatched = 0;
    for (const Drawn& r : e.of(Drawn::Rect))
        if (r.brush.style() == Qt::DiagCrossPattern) ++hatched;
    EXPECT_EQ(hatched, 2);
    bool label = false;
    for (const Drawn& d : e.of(Drawn::Text))
        if (QRegularExpression(QStringLiteral("^-?\\d+-tegningskilde: TEST$"))
                .match(d.text)
                .hasMatch())
            label = true;
    EXPECT_TRUE(label);
}

TEST_F(PreviewTest, DrawingWithoutASurfaceDoesNothing) {
    // No painter is active outside record(), so the canvas is null here. This is asserted first
    // because the test would prove nothing with a surface in place.
    ASSERT_EQ(Preview().canvas, nullptr);
    print::DrawTestPage();  // must not crash
    // The test page writes many texts, so a widest of 0 shows that none was measured either.
    EXPECT_EQ(Preview().widest, 0);
}

}  // namespace
