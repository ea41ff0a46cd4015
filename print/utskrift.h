#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

#include "print/pagedrawing.h"

class QMenu;
class QPainter;
class QPrinter;
class QScrollArea;

// The page preview: a one-page document drawn by a draw procedure in whole
// millimetres, either on the preview window at a zoom of whole screen pixels
// per millimetre or on the printer, so the preview shows what is printed.
// Everything here runs on the user-interface thread.
namespace print {

inline constexpr int kPaperShortSide = 210;  // millimetres
inline constexpr int kPaperLongSide = 297;
inline constexpr int kStartZoom = 5;
inline constexpr int kMaxJobTitleLength = 255;

using DrawProcedure = std::function<void()>;
// Button, shift state and the position in pixels relative to the page box.
using ClickProcedure =
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
// The print dialog on the preview's printer: true when the user chose to
// print. The system dialog unless replaced (tests print to a PDF file).
using PrintDialogProcedure = std::function<bool(QPrinter& printer)>;

// The preview state of the process. Lengths in millimetres unless named as
// pixels; all arithmetic on whole numbers.
struct PreviewState {
    int paperWidth = kPaperShortSide;  // landscape swaps the two
    int paperHeight = kPaperLongSide;
    int zoom = kStartZoom;  // screen pixels per millimetre
    bool landscape = false;
    bool printing = false;
    // The surface the operations draw on: the page area's painter during a
    // paint, the printer's during a print, nothing otherwise (the drawing
    // operations then do nothing).
    QPainter* canvas = nullptr;
    int s = kStartZoom;  // pixels per millimetre on the current surface
    int pageWidth = 0;   // pixels
    int pageHeight = 0;
    int left = 0;  // the page box, pixels
    int top = 0;
    int right = 0;
    int bottom = 0;
    int halfWidth = 0;
    int rightEdge = 0;
    int bottomEdge = 0;
    int originX = 0;
    int originY = 0;
    int lineHeight = 0;
    int widest = 0;
    bool autoAdvance = false;
    // The canvas font's colour: a painter draws text with its pen.
    QColor fontColour = Qt::black;
    DrawProcedure draw;
    ClickProcedure click;
    QString jobTitle;
};

PreviewState& Preview();

class TPrintForm;
// The preview window of the run, created at program start; nullptr before
// and after.
TPrintForm* PrintForm();

// Shows the preview window (not modally) with the current draw procedure.
void ShowPagePreview();
// The print dialog, then the page on the printer.
void PrintPage();
// Scale, page size, page box and origin for the current surface.
void ResetView();

void SetDrawProcedure(DrawProcedure procedure);
void SetClickProcedure(ClickProcedure procedure);
// The next print job's name (cut to 255 characters); emptied by each print.
void SetJobTitle(const QString& title);
// The settings dialog's "Liggende ark".
void SetPreviewLandscape(bool landscape);
// nullptr restores the system's print dialog.
void SetPrintDialog(PrintDialogProcedure procedure);
// The printer the preview prints on; it keeps its settings between prints.
QPrinter& PreviewPrinter();

// The draw and click procedures at start.
void DrawTestPage();
void BeepOnClick(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

// Starts a surface the way a fresh canvas starts: black pen of 1 pixel,
// white solid brush, Arial 8 in black. The paint and the print use it; tests
// draw on a painter of their own with it.
void BeginCanvas(QPainter& painter);

// Tests: the state of program start, the system's print dialog, a new printer.
void ResetPreviewForTests();

// The preview window "Forhåndsvisning". Created hidden; its creation reads
// the stored zoom, rotation and placement, and its destruction stores them,
// so it must go before the settings store is closed.
class TPrintForm : public QWidget {
    Q_OBJECT
  public:
    explicit TPrintForm(QWidget* parent = nullptr);
    ~TPrintForm() override;
    TPrintForm(const TPrintForm&) = delete;
    TPrintForm& operator=(const TPrintForm&) = delete;

    QWidget* pageArea() const { return m_pageArea; }
    QMenu* popupMenu() const { return m_menu; }
    QScrollArea* scrollArea() const { return m_scroll; }

    // The menu commands. The two page fits take the screen size from the
    // window's screen when they come from the menu.
    void refresh();
    void printAndShow();
    void zoomIn();
    void zoomOut();
    void zoomWholePage(int screenHeight);
    void zoomPageWidth(int screenWidth);
    void rotate();

    // Sizes the page area to the page and centres it when the client area
    // is wider.
    void placePageArea();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_pageArea = nullptr;
    QMenu* m_menu = nullptr;
};

}  // namespace print
