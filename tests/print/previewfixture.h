/*
 * Lets tests draw with an ordinary QPainter and then inspect the result as a list of operations
 * instead of as pixels. The painter asks the device for its engine, and the engine stores each
 * recorded shape or text together with the transform, pen, brush and font last reported to it. The
 * fixture opens the settings, resets the preview around each test and hands back the device after
 * drawing, so its engine can be queried. It also replaces the print dialog with one that sends the
 * output to a PDF file.
 */
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QTextItem>
#include <functional>
#include <memory>
#include <vector>

#include "env/settings.h"
#include "print/utskrift.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testenv.h"

// The preview's tests: a recording surface the drawing operations draw on,
// and the fixture with the program's start state of the preview.
namespace previewtest {

using print::Preview;

inline QString u8(const char* text) {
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

// Keeps the records in drawing order. Declaring all features tells QPainter to emulate nothing, so
// shapes arrive as they were asked for, with the transform given separately as state.
class RecordingEngine final : public QPaintEngine {
  public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::vector<Drawn> drawn;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // The painter reports only what has changed since last time, so the current values are kept
    // here and copied into later records.
    void updateState(const QPaintEngineState& changed) override {
        if (changed.state() & DirtyTransform) m_transform = changed.transform();
        if (changed.state() & DirtyPen) m_pen = changed.pen();
        if (changed.state() & DirtyBrush) m_brush = changed.brush();
        if (changed.state() & DirtyFont) m_font = changed.font();
    }
    void drawLines(const QLineF* lines, int count) override {
        // One call may carry several lines; each becomes its own record, so a test can count lines
        // however they were batched.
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
        // Only the polyline mode is an open line. The other polygon modes differ in fill rule or
        // convexity and are recorded alike.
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
        // Replaces the font that add() took from the painter state with the one the text item was
        // laid out with.
        d.font = item.font();
    }
    // Images leave no record, so a test cannot see them here.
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
    // The reference holds only until the next record is added, since the vector may then move its
    // contents. Callers fill in their record at once.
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
    // Answers what QPainter and the font system ask about size and resolution.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return m_width;
            case PdmHeight:
                return m_height;
            case PdmWidthMM:
                // 25.4 mm per inch over 96 pixels per inch, in whole numbers: 794 pixels give
                // 201676 / 960 = 210 mm. Multiplying first keeps the fraction from being lost
                // early.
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
                // The pixel ratio 1 again, in the fixed-point form Qt uses for fractional ratios.
                return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default:
                return 0;
        }
    }

  private:
    int m_width;
    int m_height;
    // Mutable because paintEngine() is const but must hand out an engine that can be written to.
    mutable RecordingEngine m_engine;
};

// Rounds to the nearest whole pixel, so 10.4 and 9.6 both compare as 10.
inline QPoint pt(const QPointF& p) {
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
    // Finds the first action anywhere below the form whose text matches exactly, including any &
    // that marks a shortcut letter. A miss is reported as a failure and gives null, so the caller
    // must check before using it.
    static QAction* action(QWidget* form, const char* text) {
        for (QAction* a : form->findChildren<QAction*>())
            if (a->text() == u8(text)) return a;
        ADD_FAILURE() << "no menu item " << text;
        return nullptr;
    }
    // A PDF printer instead of the print dialog; the page is set up by the
    // caller's body.
    static void printToPdf(const QString& path, std::function<void(QPrinter&)> setup = {}) {
        // The path and the setup function are captured by value, because the dialog replacement
        // runs after this function has returned.
        print::SetPrintDialog([path, setup](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            // Runs last, so the caller may override the format and file name set above.
            if (setup) setup(printer);
            return true;
        });
    }
    // Draws on a recording surface of the preview's page at the current zoom.
    template <typename Body>
    std::unique_ptr<RecordingDevice> record(Body body) {
        // The view is reset before the page size is read, so the device gets the size of the reset
        // view.
        print::ResetView();
        auto device = std::make_unique<RecordingDevice>(Preview().pageWidth, Preview().pageHeight);
        QPainter painter(device.get());
        print::BeginCanvas(painter);
        body(painter);
        // The painter dies when this function returns, so the preview must not keep a pointer to
        // it. The device outlives the painter, as it is moved out to the caller.
        Preview().canvas = nullptr;
        return device;
    }
    testsupport::ScriptedDialogs m_dialogs;
};

}  // namespace previewtest
