#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextItem>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "env/settings.h"
#include "print/utskrift.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testenv.h"

namespace {

using print::Preview;

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// What a painter drew, in device pixels, as the paint engine was asked.
struct Drawn {
    enum Kind { Line, Rect, Ellipse, Polyline, Polygon, Path, Text } kind;
    QPolygonF points;  // lines: the two ends; polylines: every point
    QRectF rect;
    QPainterPath path;
    QString text;
    QPointF at;  // text: the baseline start before the transform
    QTransform transform;
    QPen pen;
    QBrush brush;
    QFont font;
};

class RecordingEngine final : public QPaintEngine {
  public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::vector<Drawn> drawn;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& changed) override {
        if (changed.state() & DirtyTransform) m_transform = changed.transform();
        if (changed.state() & DirtyPen) m_pen = changed.pen();
        if (changed.state() & DirtyBrush) m_brush = changed.brush();
        if (changed.state() & DirtyFont) m_font = changed.font();
    }
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i) add(Drawn::Line).points << lines[i].p1() << lines[i].p2();
    }
    void drawLines(const QLine* lines, int count) override {
        for (int i = 0; i < count; ++i)
            add(Drawn::Line).points << QPointF(lines[i].p1()) << QPointF(lines[i].p2());
    }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) add(Drawn::Rect).rect = rects[i];
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i) add(Drawn::Rect).rect = QRectF(rects[i]);
    }
    void drawEllipse(const QRectF& rect) override { add(Drawn::Ellipse).rect = rect; }
    void drawEllipse(const QRect& rect) override { add(Drawn::Ellipse).rect = QRectF(rect); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        Drawn& d = add(mode == PolylineMode ? Drawn::Polyline : Drawn::Polygon);
        for (int i = 0; i < count; ++i) d.points << points[i];
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        Drawn& d = add(mode == PolylineMode ? Drawn::Polyline : Drawn::Polygon);
        for (int i = 0; i < count; ++i) d.points << QPointF(points[i]);
    }
    void drawPath(const QPainterPath& path) override {
        Drawn& d = add(Drawn::Path);
        d.path = path;
        d.rect = path.boundingRect();
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        Drawn& d = add(Drawn::Text);
        d.text = item.text();
        d.at = p;
        d.font = item.font();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

    std::vector<Drawn> of(Drawn::Kind kind) const {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn)
            if (d.kind == kind) out.push_back(d);
        return out;
    }
    std::vector<Drawn> texts(const QString& text) const {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn)
            if (d.kind == Drawn::Text && d.text == text) out.push_back(d);
        return out;
    }

  private:
    Drawn& add(Drawn::Kind kind) {
        drawn.push_back(Drawn{kind, {}, {}, {}, {}, {}, m_transform, m_pen, m_brush, m_font});
        return drawn.back();
    }
    QTransform m_transform;
    QPen m_pen;
    QBrush m_brush;
    QFont m_font;
};

// A page-sized surface at 96 pixels per inch that records instead of drawing.
class RecordingDevice final : public QPaintDevice {
  public:
    RecordingDevice(int width, int height) : m_width(width), m_height(height) {}
    ~RecordingDevice() override = default;
    QPaintEngine* paintEngine() const override { return &m_engine; }
    RecordingEngine& engine() { return m_engine; }

  protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return m_width;
            case PdmHeight:
                return m_height;
            case PdmWidthMM:
                return m_width * 254 / 960;
            case PdmHeightMM:
                return m_height * 254 / 960;
            case PdmNumColors:
                return 0x7fffffff;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default:
                return 0;
        }
    }

  private:
    int m_width;
    int m_height;
    mutable RecordingEngine m_engine;
};

QPoint pt(const QPointF& p) {
    return p.toPoint();
}

class PreviewTest : public testsupport::EnvTest {
  protected:
    void SetUp() override {
        m_env.openSettingsAndLog();
        print::ResetPreviewForTests();
        setMargins(25);
    }
    void TearDown() override { print::ResetPreviewForTests(); }

    static void setMargins(int mm) {
        for (const char* key :
             {"Skriver_VenstreMarg", "Skriver_ToppMarg", "Skriver_HoyreMarg", "Skriver_BunnMarg"})
            env::WriteSettingInt(QString::fromLatin1(key), mm);
    }
    static QAction* action(QWidget* form, const char* text) {
        for (QAction* a : form->findChildren<QAction*>())
            if (a->text() == u8(text)) return a;
        ADD_FAILURE() << "no menu item " << text;
        return nullptr;
    }
    // A PDF printer instead of the print dialog; the page is set up by the
    // caller's body.
    static void printToPdf(const QString& path, std::function<void(QPrinter&)> setup = {}) {
        print::SetPrintDialog([path, setup](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            if (setup) setup(printer);
            return true;
        });
    }
    // Draws on a recording surface of the preview's page at the current zoom.
    template <typename Body>
    std::unique_ptr<RecordingDevice> record(Body body) {
        print::ResetView();
        auto device = std::make_unique<RecordingDevice>(Preview().pageWidth, Preview().pageHeight);
        QPainter painter(device.get());
        print::BeginCanvas(painter);
        body(painter);
        Preview().canvas = nullptr;
        return device;
    }
    testsupport::ScriptedDialogs m_dialogs;
};

// ---- geometry ------------------------------------------------------------

TEST_F(PreviewTest, ViewGivesTheFiguresOfThePage) {
    struct Case {
        int zoom, leftMargin, topMargin, rightMargin, bottomMargin;
        QSize page;
        int left, top, right, bottom, halfWidth, rightEdge, bottomEdge;
    } cases[] = {
        {5, 25, 25, 25, 25, {1050, 1485}, 125, 125, 924, 1359, 79, 184, 271},
        // Every margin its own, so none stands in for another.
        {4, 10, 20, 30, 40, {840, 1188}, 40, 80, 719, 1027, 84, 179, 256},
        {1, 0, 0, 0, 0, {210, 297}, 0, 0, 209, 296, 104, 209, 296},
    };
    for (const Case& c : cases) {
        env::WriteSettingInt(QStringLiteral("Skriver_VenstreMarg"), c.leftMargin);
        env::WriteSettingInt(QStringLiteral("Skriver_ToppMarg"), c.topMargin);
        env::WriteSettingInt(QStringLiteral("Skriver_HoyreMarg"), c.rightMargin);
        env::WriteSettingInt(QStringLiteral("Skriver_BunnMarg"), c.bottomMargin);
        env::WriteSettingInt(QStringLiteral("PreViewZoom"), c.zoom);
        print::TPrintForm form;
        const print::PreviewState& st = Preview();
        EXPECT_EQ(form.windowTitle(), u8("Forhåndsvisning"));
        EXPECT_EQ(st.zoom, c.zoom);
        EXPECT_EQ(st.s, c.zoom);
        EXPECT_EQ(form.pageArea()->size(), c.page) << "zoom " << c.zoom;
        EXPECT_EQ(QRect(QPoint(st.left, st.top), QPoint(st.right, st.bottom)),
                  QRect(QPoint(c.left, c.top), QPoint(c.right, c.bottom)))
            << "zoom " << c.zoom;
        EXPECT_EQ(st.halfWidth, c.halfWidth) << "zoom " << c.zoom;
        EXPECT_EQ(st.rightEdge, c.rightEdge) << "zoom " << c.zoom;
        EXPECT_EQ(st.bottomEdge, c.bottomEdge) << "zoom " << c.zoom;
        EXPECT_EQ(st.originX, c.leftMargin);
        EXPECT_EQ(st.originY, c.topMargin);
    }
}

TEST_F(PreviewTest, RotateTurnsThePageAndStoresTheRotation) {
    print::TPrintForm form;
    form.rotate();
    EXPECT_EQ(form.pageArea()->size(), QSize(1485, 1050));
    EXPECT_EQ(Preview().right, 1485 - 125 - 1);
    EXPECT_EQ(Preview().bottom, 1050 - 125 - 1);
    EXPECT_TRUE(env::ReadSettingBool(QStringLiteral("RotatedView")));
    EXPECT_EQ(env::ReadSettingString(QStringLiteral("RotatedView")), QStringLiteral("1"));
    form.rotate();
    EXPECT_EQ(form.pageArea()->size(), QSize(1050, 1485));
    EXPECT_FALSE(env::ReadSettingBool(QStringLiteral("RotatedView")));
}

TEST_F(PreviewTest, ZoomCommands) {
    enum Command { In, Out, WholePage, PageWidth };
    struct Case {
        int zoom;
        bool landscape;
        Command command;
        int screen;
        int expected;
    } cases[] = {
        {5, false, In, 0, 6},           {60, false, In, 0, 61},         // no upper limit
        {5, false, Out, 0, 4},          {1, false, Out, 0, 1},          // never below one
        {5, false, WholePage, 1024, 3}, {5, true, WholePage, 1024, 4},  // 210 mm high in landscape
        {5, false, PageWidth, 1280, 6}, {5, true, PageWidth, 1280, 4},
        {5, false, WholePage, 200, 1},  // a screen smaller than the page still shows it
    };
    print::TPrintForm form;
    for (const Case& c : cases) {
        Preview().zoom = c.zoom;
        Preview().landscape = c.landscape;
        switch (c.command) {
            case In:
                form.zoomIn();
                break;
            case Out:
                form.zoomOut();
                break;
            case WholePage:
                form.zoomWholePage(c.screen);
                break;
            case PageWidth:
                form.zoomPageWidth(c.screen);
                break;
        }
        EXPECT_EQ(Preview().zoom, c.expected) << "case from zoom " << c.zoom;
        const int longSide = c.expected * 297, shortSide = c.expected * 210;
        EXPECT_EQ(form.pageArea()->size(),
                  c.landscape ? QSize(longSide, shortSide) : QSize(shortSide, longSide));
    }
}

TEST_F(PreviewTest, MenuFitsThePageToTheWindowsScreen) {
    print::TPrintForm form;
    const QRect screen = form.screen()->geometry();
    action(&form, "Hele siden")->trigger();
    EXPECT_EQ(Preview().zoom, std::max(1, screen.height() / 297));
    action(&form, "Sidebredde")->trigger();
    EXPECT_EQ(Preview().zoom, std::max(1, screen.width() / 210));
}

TEST_F(PreviewTest, CreationTakesAStoredZoomOnlyWhenAboveZero) {
    struct Case {
        const char* stored;
        int expected;
    } cases[] = {{"0", 5}, {"-3", 5}, {"", 5}, {"x", 5}, {"1", 1}, {"7", 7}};
    for (const Case& c : cases) {
        env::WriteSettingString(QStringLiteral("PreViewZoom"), u8(c.stored));
        print::TPrintForm form;
        EXPECT_EQ(Preview().zoom, c.expected) << "stored " << c.stored;
        EXPECT_EQ(form.pageArea()->width(), c.expected * 210);
    }
}

TEST_F(PreviewTest, CreationTakesTheStoredRotationAndPlacement) {
    env::WriteSettingBool(QStringLiteral("RotatedView"), true);
    env::SaveWindowPlacement({40, 30, 700, 500}, QStringLiteral("UTSKRIFTFORM"), QString());
    print::TPrintForm form;
    EXPECT_TRUE(Preview().landscape);
    EXPECT_EQ(form.pageArea()->size(), QSize(1485, 1050));
    EXPECT_EQ(form.geometry().size(), QSize(700, 500));
    EXPECT_EQ(form.pos(), QPoint(40, 30));
}

TEST_F(PreviewTest, DestructionStoresZoomAndPlacement) {
    {
        print::TPrintForm form;
        form.zoomIn();
        form.zoomIn();
        form.move(12, 34);
        form.resize(640, 480);
    }
    EXPECT_EQ(print::PrintForm(), nullptr);
    EXPECT_EQ(env::ReadSettingInt(QStringLiteral("PreViewZoom")), 7);
    {
        const env::SettingsScope scope(env::SettingsScope::File::User,
                                       QStringLiteral("VINDU-UTSKRIFTFORM"));
        EXPECT_EQ(env::ReadSettingInt(QStringLiteral("Left")), 12);
        EXPECT_EQ(env::ReadSettingInt(QStringLiteral("Top")), 34);
        EXPECT_EQ(env::ReadSettingInt(QStringLiteral("Width")), 640);
        EXPECT_EQ(env::ReadSettingInt(QStringLiteral("Height")), 480);
        EXPECT_TRUE(env::Settings().hasKey(QStringLiteral("Diverse")));
        EXPECT_EQ(env::ReadSettingString(QStringLiteral("Diverse")), QString());
    }
    // The next run's window starts where this one ended.
    print::TPrintForm again;
    EXPECT_EQ(Preview().zoom, 7);
    EXPECT_EQ(again.pos(), QPoint(12, 34));
}

TEST_F(PreviewTest, PageAreaIsCentredWhenNarrowerAndScrollsWhenLarger) {
    print::TPrintForm form;
    form.resize(1600, 900);
    form.zoomWholePage(600);  // zoom 2: 420 x 594
    form.show();
    QApplication::processEvents();
    const int client = form.scrollArea()->viewport()->width();
    ASSERT_GT(client, 420);
    EXPECT_EQ(form.pageArea()->geometry(), QRect((client - 420) / 2, 0, 420, 594));
    EXPECT_EQ(form.scrollArea()->horizontalScrollBar()->maximum(), 0);

    form.resize(500, 400);
    form.zoomIn();
    form.zoomIn();
    form.zoomIn();  // zoom 5
    QApplication::processEvents();
    EXPECT_EQ(form.pageArea()->pos(), QPoint(0, 0));
    EXPECT_EQ(form.scrollArea()->horizontalScrollBar()->maximum(),
              1050 - form.scrollArea()->viewport()->width());
    EXPECT_EQ(form.scrollArea()->verticalScrollBar()->maximum(),
              1485 - form.scrollArea()->viewport()->height());
    EXPECT_EQ(form.pageArea()->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(form.scrollArea()->viewport()->palette().color(QPalette::Window), QColor(Qt::white));
}

// ---- the window's events -------------------------------------------------

TEST_F(PreviewTest, StartsWithTheTestPageAndTheBeep) {
    using Click = void (*)(Qt::MouseButton, Qt::KeyboardModifiers, int, int);
    using Draw = void (*)();
    print::TPrintForm form;
    ASSERT_TRUE(Preview().click.target<Click>());
    EXPECT_EQ(*Preview().click.target<Click>(), &print::BeepOnClick);
    ASSERT_TRUE(Preview().draw.target<Draw>());
    EXPECT_EQ(*Preview().draw.target<Draw>(), &print::DrawTestPage);
    EXPECT_EQ(Preview().jobTitle, QStringLiteral("utskrift"));
    EXPECT_FALSE(Preview().autoAdvance);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(PreviewTest, LeftClickGoesToTheClickProcedureRelativeToThePageBoxThenRepaints) {
    struct Click {
        Qt::MouseButton button;
        Qt::KeyboardModifiers shift;
        int x, y;
    };
    std::vector<Click> clicks;
    int paints = 0;
    env::WriteSettingInt(QStringLiteral("Skriver_ToppMarg"), 30);
    print::TPrintForm form;
    print::SetClickProcedure([&](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        clicks.push_back({b, m, x, y});
    });
    print::SetDrawProcedure([&] { ++paints; });
    print::ShowPagePreview();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(paints > 0);
    const int before = paints;

    QTest::mouseClick(form.pageArea(), Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 300));
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].button, Qt::LeftButton);
    EXPECT_EQ(clicks[0].shift, Qt::ShiftModifier);
    EXPECT_EQ(clicks[0].x, 200 - 125);
    EXPECT_EQ(clicks[0].y, 300 - 150);
    QTRY_VERIFY(paints > before);

    // A right click is the menu's, not the page's.
    QWindow* window = form.windowHandle();
    const QPoint inWindow = form.pageArea()->mapTo(&form, QPoint(210, 310));
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, inWindow);
    EXPECT_EQ(clicks.size(), 1u);
    QTRY_VERIFY(form.popupMenu()->isVisible());
    form.popupMenu()->close();
    QTest::mouseClick(form.pageArea(), Qt::MiddleButton, Qt::NoModifier, QPoint(20, 30));
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(PreviewTest, MenuHasItsItemsInOrder) {
    print::TPrintForm form;
    QStringList top;
    QStringList zoom;
    for (QAction* a : form.popupMenu()->actions()) {
        top << a->text();
        if (a->menu())
            for (QAction* z : a->menu()->actions()) zoom << z->text();
    }
    EXPECT_EQ(top, (QStringList{u8("Oppdater"), u8("Utskrift"), u8("Zoom"), u8("Roter")}));
    EXPECT_EQ(zoom,
              (QStringList{u8("Zoom in"), u8("Zoom ut"), u8("Hele siden"), u8("Sidebredde")}));
}

TEST_F(PreviewTest, MenuCommandsRepaintPrintAndZoom) {
    int paints = 0;
    print::TPrintForm form;
    print::SetDrawProcedure([&] { ++paints; });
    print::ShowPagePreview();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(paints > 0);

    int before = paints;
    action(&form, "Oppdater")->trigger();
    QTRY_VERIFY(paints > before);

    action(&form, "Zoom in")->trigger();
    EXPECT_EQ(Preview().zoom, 6);
    EXPECT_EQ(form.pageArea()->width(), 1260);
    action(&form, "Zoom ut")->trigger();
    EXPECT_EQ(Preview().zoom, 5);
    action(&form, "Roter")->trigger();
    EXPECT_TRUE(Preview().landscape);
    EXPECT_TRUE(env::ReadSettingBool(QStringLiteral("RotatedView")));

    // "Utskrift" prints and shows the preview again.
    const QString pdf = m_env.root() + QStringLiteral("/menu.pdf");
    printToPdf(pdf);
    form.hide();
    before = paints;
    action(&form, "Utskrift")->trigger();
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(Preview().printing);
    QTRY_VERIFY(paints > before + 1);  // once on paper, then on screen
}

TEST_F(PreviewTest, ShowPagePreviewWithoutTheWindowDoesNothing) {
    print::ShowPagePreview();
    EXPECT_EQ(print::PrintForm(), nullptr);
    EXPECT_FALSE(Preview().printing);
}

TEST_F(PreviewTest, LandscapeFromTheSettingsDialogTurnsAShownPreviewAtOnce) {
    print::TPrintForm form;
    print::ShowPagePreview();
    print::SetPreviewLandscape(true);
    EXPECT_TRUE(Preview().landscape);
    EXPECT_EQ(form.pageArea()->size(), QSize(1485, 1050));
    // Only "Roter" stores the rotation.
    EXPECT_FALSE(env::Settings().hasKey(QStringLiteral("RotatedView")));
    print::SetPreviewLandscape(false);
    EXPECT_EQ(form.pageArea()->size(), QSize(1050, 1485));
}

// ---- drawing operations ----------------------------------------------------

TEST_F(PreviewTest, PointsLandOnWholePixelsFromTheOrigin) {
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
    ASSERT_EQ(e.of(Drawn::Line).size(), 1u);
    EXPECT_EQ(pt(e.of(Drawn::Line)[0].points[0]), QPoint(145, 155));
    EXPECT_EQ(pt(e.of(Drawn::Line)[0].points[1]), QPoint(195, 145));
    ASSERT_EQ(e.of(Drawn::Ellipse).size(), 1u);
    EXPECT_EQ(e.of(Drawn::Ellipse)[0].rect.toRect(), QRect(840, 145, 200, 500));
}

TEST_F(PreviewTest, ArrowIsAnOutlineOfEightPointsClosingOnItself) {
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
            EXPECT_EQ(pt(lines[0].points[i]), QPoint((mm.x() + 25) * 5, (mm.y() + 25) * 5))
                << "direction " << c.direction << " point " << i;
        }
    }
}

TEST_F(PreviewTest, PenWidthGrowsWithAThirdOfTheScale) {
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
        EXPECT_EQ(Preview().lineHeight, painter.fontMetrics().height() / 5 + 1);
        Preview().s = 2;
        print::PageSetFontSize(8);  // size 4
        EXPECT_EQ(painter.font().pixelSize(), 5);
        Preview().s = 1;
        print::PageSetFontSize(1);  // size 0: the smallest there is
        EXPECT_EQ(painter.font().pixelSize(), 1);
        // Printer: the point size itself.
        Preview().printing = true;
        print::PageSetFontSize(12);
        EXPECT_EQ(painter.font().pointSize(), 12);
        Preview().printing = false;
    });
}

TEST_F(PreviewTest, TextsTakeTheLineHeightAndTheWidest) {
    int wide = 0, lineHeight = 0, ascent = 0;
    auto device = record([&](QPainter& painter) {
        print::PageSetFont(QStringLiteral("Arial"), 10);
        const QFontMetrics fm = painter.fontMetrics();
        wide = fm.horizontalAdvance(QStringLiteral("En lang linje med tekst"));
        lineHeight = fm.height() / 5 + 1;
        ascent = fm.ascent();
        Preview().widest = 0;
        print::PageText(2, 3, QStringLiteral("En lang linje med tekst"));
        print::PageText(2, 9, QStringLiteral("kort"));
        EXPECT_EQ(Preview().widest, wide / 5);
        EXPECT_EQ(Preview().lineHeight, lineHeight);

        // Writing lines moves down only with auto-advance.
        print::PageWriteLine(QStringLiteral("uten"));
        EXPECT_EQ(Preview().originY, 25);
        Preview().autoAdvance = true;
        print::PageWriteLine(QStringLiteral("med"));
        EXPECT_EQ(Preview().originY, 25 + lineHeight);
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
    const int x = ((924 - (width + 125)) / 5) - 100 - 1;
    const Drawn t = device->engine().texts(QStringLiteral("Test 123")).at(0);
    EXPECT_EQ(pt(t.transform.map(t.at)), QPoint((x + 35) * 5, 25 * 5 + ascent));
}

TEST_F(PreviewTest, RotatedTextTurnsCounterClockwiseAroundItsPoint) {
    auto device = record([](QPainter&) {
        print::PageSetFont(QStringLiteral("Arial"), 12);
        print::PageRotatedText(900, 100, 250, QStringLiteral("opp"));
        print::PageRotatedText(450, 100, 250, QStringLiteral("skrått"));
    });
    const RecordingEngine& e = device->engine();
    const Drawn up = e.texts(QStringLiteral("opp")).at(0);
    // The top left corner stays on the point; the baseline runs up the page.
    const QPoint corner((100 + 25) * 5, (250 + 25) * 5);
    const QTransform& t = up.transform;
    EXPECT_EQ(pt(t.map(QPointF(0, 0))), corner);
    EXPECT_NEAR(t.map(QPointF(100, 0)).x(), corner.x(), 0.01);
    EXPECT_NEAR(t.map(QPointF(100, 0)).y(), corner.y() - 100, 0.01);
    const Drawn slant = e.texts(QStringLiteral("skrått")).at(0);
    const double degrees =
        std::atan2(-slant.transform.m12(), slant.transform.m11()) * 180 / std::numbers::pi;
    EXPECT_NEAR(degrees, 45.0, 0.01);
}

TEST_F(PreviewTest, GridRunsFromTheOriginToTheEdgesAndKeepsThePenColour) {
    auto device = record([](QPainter& painter) {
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
    EXPECT_EQ(pt(lines[40].points[0]), QPoint(130, 125));
    EXPECT_EQ(pt(lines[40].points[1]), QPoint(920, 125));
    EXPECT_EQ(pt(lines[101].points[0]), QPoint(130, 1345));
    for (const Drawn& l : lines) {
        EXPECT_EQ(l.pen.color(), QColor(176, 255, 255));
        EXPECT_EQ(l.pen.width(), 1);
    }
}

TEST_F(PreviewTest, HatchedBoxHasAWhiteOutlineAndABlackHatch) {
    const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush,         Qt::HorPattern,
                                     Qt::VerPattern,   Qt::FDiagPattern,    Qt::BDiagPattern,
                                     Qt::CrossPattern, Qt::DiagCrossPattern};
    for (int style = 0; style < 8; ++style) {
        auto device = record([&](QPainter& painter) {
            print::PageHatchedBox(21, 11, 29, 19, style);
            EXPECT_EQ(painter.pen().color(), QColor(Qt::black));
            EXPECT_EQ(painter.brush().color(), QColor(Qt::white));
            EXPECT_EQ(painter.brush().style(), Qt::SolidPattern);
        });
        const auto rects = device->engine().of(Drawn::Rect);
        ASSERT_EQ(rects.size(), 1u) << "style " << style;
        EXPECT_EQ(rects[0].rect.toRect(), QRect(230, 180, 40, 40));
        EXPECT_EQ(rects[0].pen.color(), QColor(Qt::white));
        EXPECT_EQ(rects[0].brush.style(), styles[style]) << "style " << style;
        if (style != 1) {
            EXPECT_EQ(rects[0].brush.color(), QColor(Qt::black));
        }
    }
}

TEST_F(PreviewTest, FrameIsThePageBoxInABlackPenOfTwo) {
    auto device = record([](QPainter&) { print::PageFrame(); });
    const auto rects = device->engine().of(Drawn::Rect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].rect.toRect(), QRect(125, 125, 924 - 125, 1359 - 125));
    EXPECT_EQ(rects[0].pen.width(), 2);
    EXPECT_EQ(rects[0].pen.color(), QColor(Qt::black));
}

TEST_F(PreviewTest, ArcRunsCounterClockwiseFromTheFirstRayToTheSecond) {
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
    const Drawn box = paths.back();
    EXPECT_EQ(box.brush.color(), QColor(0, 128, 0));
    EXPECT_EQ(box.rect.toRect(), QRect(QPoint((25 + 79 + 1) * 5, 130), QPoint(919, 220)));

    // Each value stands beside its label, one line height further down each.
    const QString labels[] = {u8("e-post:"), u8("telefon:"), u8("telefax:"), u8("mobiltlf.:"),
                              u8("org.nr.:")};
    double previousY = -1;
    for (const QString& label : labels) {
        const auto drawn = e.texts(label);
        ASSERT_EQ(drawn.size(), 1u) << label.toStdString();
        EXPECT_EQ(pt(drawn[0].at).x(), (1 + 60 + 25) * 5);
        EXPECT_GT(drawn[0].at.y(), previousY);
        previousY = drawn[0].at.y();
    }
    const Drawn mail = e.texts(QStringLiteral("post@test.no")).at(0);
    EXPECT_EQ(mail.at.y(), e.texts(u8("e-post:")).at(0).at.y());
    EXPECT_GT(mail.at.x(), e.texts(u8("mobiltlf.:")).at(0).at.x());
    EXPECT_EQ(e.texts(QStringLiteral("987654321")).at(0).at.y(),
              e.texts(u8("org.nr.:")).at(0).at.y());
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
    ASSERT_EQ(Preview().canvas, nullptr);
    print::DrawTestPage();  // must not crash
    EXPECT_EQ(Preview().widest, 0);
}

// ---- on screen -------------------------------------------------------------

TEST_F(PreviewTest, PreviewShowsTheTestPage) {
    env::WriteSettingString(QStringLiteral("Firma_Navn"), QStringLiteral("Tarvenor Test AS"));
    env::WriteSettingString(QStringLiteral("Firma_PostNr"), QStringLiteral("5003"));
    env::WriteSettingString(QStringLiteral("Firma_PostSted"), QStringLiteral("BERGEN"));
    env::WriteSettingString(QStringLiteral("Skriver_HeaderFont"), QStringLiteral("Arial"));
    env::WriteSettingString(QStringLiteral("Skriver_Font"), QStringLiteral("Arial"));
    const QString keep = qEnvironmentVariable("VARORER_SCREENSHOT_DIR");
    struct Case {
        int zoom;
        bool landscape;
    } cases[] = {{2, false}, {3, false}, {2, true}, {3, true}};
    print::TPrintForm form;
    form.resize(1100, 1000);
    for (const Case& c : cases) {
        Preview().zoom = c.zoom;
        Preview().landscape = c.landscape;
        print::ShowPagePreview();
        QApplication::processEvents();
        const QImage page = form.pageArea()->grab().toImage();
        const QImage window = form.grab().toImage();
        const QString name =
            QStringLiteral("preview-zoom%1-%2.png")
                .arg(c.zoom)
                .arg(c.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
        if (!keep.isEmpty()) window.save(keep + u'/' + name);
        ASSERT_EQ(page.size(),
                  QSize(c.zoom * (c.landscape ? 297 : 210), c.zoom * (c.landscape ? 210 : 297)));
        const print::PreviewState& st = Preview();
        const int s = c.zoom;
        // The frame's left side, black.
        EXPECT_LT(qGray(page.pixel(st.left, st.top + 60 * s)), 60) << name.toStdString();
        // Inside the green title box, below the title.
        const QPoint green(st.right - 5 * s, st.top + 17 * s);
        EXPECT_EQ(QColor(page.pixel(green)), QColor(0, 128, 0)) << name.toStdString();
        // A grid line of the letterhead, light cyan, where nothing covers it.
        bool cyan = false;
        for (int x = st.left + 10 * s; x < st.left + 80 * s && !cyan; ++x)
            if (QColor(page.pixel(x, (25 + 25 + 4 * 6) * s)) == QColor(176, 255, 255)) cyan = true;
        EXPECT_TRUE(cyan) << name.toStdString();
        // Outside the page box the page is white.
        EXPECT_EQ(QColor(page.pixel(2, 2)), QColor(Qt::white));
    }
}

// ---- on paper ----------------------------------------------------------------

TEST_F(PreviewTest, PrinterPageScaleIsTheShortSideOverTwoHundredAndTen) {
    for (bool landscape : {false, true}) {
        const QString pdf = m_env.root() + QStringLiteral("/scale.pdf");
        printToPdf(pdf, [](QPrinter& printer) {
            printer.setResolution(400);
            printer.setFullPage(true);
            printer.setPageSize(QPageSize(QSizeF(12, 17), QPageSize::Inch));
        });
        print::PreviewState seen;
        Preview().landscape = landscape;
        print::SetDrawProcedure([&] {
            seen.s = Preview().s;
            seen.pageWidth = Preview().pageWidth;
            seen.pageHeight = Preview().pageHeight;
            seen.printing = Preview().printing;
            seen.canvas = Preview().canvas;
            seen.left = Preview().left;
            seen.right = Preview().right;
        });
        print::PrintPage();
        EXPECT_EQ(seen.s, 22);
        EXPECT_EQ(seen.pageWidth, landscape ? 6800 : 4800);
        EXPECT_EQ(seen.pageHeight, landscape ? 4800 : 6800);
        EXPECT_TRUE(seen.printing);
        EXPECT_NE(seen.canvas, nullptr);
        EXPECT_EQ(seen.left, 25 * 22);
        EXPECT_EQ(seen.right, seen.pageWidth - 25 * 22 - 1);
        // Afterwards the preview is the surface again.
        EXPECT_FALSE(Preview().printing);
        EXPECT_EQ(Preview().canvas, nullptr);
        EXPECT_EQ(Preview().s, Preview().zoom);
    }
}

QString runTool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << tool.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

TEST_F(PreviewTest, TestPagePrintsToPaper) {
    env::WriteSettingString(QStringLiteral("Firma_Navn"), QStringLiteral("Tarvenor Test AS"));
    env::WriteSettingString(QStringLiteral("Skriver_HeaderFont"), QStringLiteral("Arial"));
    env::WriteSettingString(QStringLiteral("Skriver_Font"), QStringLiteral("Arial"));
    const QString pdf = m_env.root() + QStringLiteral("/testside.pdf");
    printToPdf(pdf);
    print::SetJobTitle(QStringLiteral("Testside fra forhåndsvisningen"));
    print::PrintPage();
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(Preview().jobTitle.isEmpty());
    EXPECT_TRUE(m_dialogs.calls.isEmpty()) << m_dialogs.calls.join(u'\n').toStdString();

    const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    for (const char* expected :
         {"Test utskrift", "Tarvenor Test AS", "e-post:", "org.nr.:", "TESTING", "Test 123",
          "Skal være på", "Samme vertikale linje", "Testing 1234", "12345678901234567890",
          "Dette er en test 123 ÆØÅ"})
        EXPECT_TRUE(text.contains(u8(expected))) << expected;
    // The fan's texts read whole only in the order they were drawn.
    const QString drawn =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    for (const char* expected : {"Rotert tekst, 10 grader", "Rotert tekst, 360 grader"})
        EXPECT_TRUE(drawn.contains(u8(expected))) << expected;
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("-?\\d+-tegningskilde: TEST"))));
    EXPECT_TRUE(
        runTool(QStringLiteral("pdfinfo"), {pdf}).contains(u8("Testside fra forhåndsvisningen")));

    // The green title box sits in the top right of the page box.
    const QString png = m_env.root() + QStringLiteral("/testside");
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), pdf, png});
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    const QString keep = qEnvironmentVariable("VARORER_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        page.save(keep + QStringLiteral("/testside-pdf.png"));
        QFile::remove(keep + QStringLiteral("/testside.pdf"));
        QFile::copy(pdf, keep + QStringLiteral("/testside.pdf"));
    }
    int green = 0;
    for (int y = 0; y < page.height() / 8; ++y)
        for (int x = page.width() / 2; x < page.width(); ++x)
            if (QColor(page.pixel(x, y)) == QColor(0, 128, 0)) ++green;
    EXPECT_GT(green, 500);
}

TEST_F(PreviewTest, CancelledPrintDialogPrintsNothing) {
    int draws = 0;
    print::SetDrawProcedure([&] { ++draws; });
    print::SetPrintDialog([](QPrinter&) { return false; });
    print::PrintPage();
    EXPECT_EQ(draws, 0);
    EXPECT_FALSE(Preview().printing);
    EXPECT_EQ(Preview().jobTitle, QStringLiteral("utskrift"));
}

TEST_F(PreviewTest, PrinterThatCannotBeDrawnOnIsReportedAndNothingIsDrawn) {
    int draws = 0;
    print::SetDrawProcedure([&] { ++draws; });
    printToPdf(m_env.root() + QStringLiteral("/no/such/folder/page.pdf"));
    print::PrintPage();
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(m_dialogs.calls, QStringList{u8("errorBox: FEIL: Kan ikke tilordne printpeker")});
    EXPECT_FALSE(Preview().printing);
    EXPECT_EQ(Preview().canvas, nullptr);
}

TEST_F(PreviewTest, FailingDrawProcedureLeavesThePreviewUsable) {
    const QString pdf = m_env.root() + QStringLiteral("/half.pdf");
    printToPdf(pdf);
    print::SetDrawProcedure([] {
        print::PageText(1, 1, QStringLiteral("halvveis"));
        throw std::runtime_error("tabellen er stengt");
    });
    EXPECT_THROW(print::PrintPage(), std::runtime_error);
    EXPECT_FALSE(Preview().printing);
    EXPECT_EQ(Preview().canvas, nullptr);
}

TEST_F(PreviewTest, JobTitleIsCutTo255Characters) {
    print::SetJobTitle(QString(300, u'j'));
    EXPECT_EQ(Preview().jobTitle.size(), 255);
}

}  // namespace
