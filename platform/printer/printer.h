#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

class QPrinter;

// The printer object of the list printouts: the system's printer list, the
// selected printer with its orientation and job name, a print job's begin,
// new page, end and abort, and the canvas of the page being printed.
namespace platform {

// A failure of the printer object (no such printer, a job already under
// way, a printer that cannot begin). The text is Norwegian, UTF-8 in what().
class PrinterError : public std::runtime_error {
  public:
    explicit PrinterError(const QString& text)
        : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

  private:
    QString m_text;
};

// Drawing on a page, in the printer's device pixels, origin at the top left
// of the printable page. Text is placed by its top left corner.
class Canvas {
  public:
    virtual ~Canvas() = default;
    virtual void textOut(int x, int y, const QString& text) = 0;
    // In the current font.
    virtual int textWidth(const QString& text) = 0;
    virtual int textHeight(const QString& text) = 0;

    virtual void setFontName(const QString& name) = 0;
    virtual void setFontSize(int points) = 0;
    virtual void setFontBold(bool bold) = 0;
    virtual QString fontName() const = 0;
    virtual int fontSize() const = 0;
    virtual bool fontBold() const = 0;

    // Solid pen and brush.
    virtual void setPen(const QColor& colour, int width) = 0;
    virtual void setBrush(const QColor& colour) = 0;

    virtual void line(int x1, int y1, int x2, int y2) = 0;
    // Outlined with the pen, filled with the brush.
    virtual void rectangle(int left, int top, int right, int bottom) = 0;
};

enum class Orientation { Portrait, Landscape };

// The name of the entry at the end of the printer list that writes a PDF file.
QString PdfPrinterName();
// The CUPS printers in the order CUPS gives, then the PDF entry.
QStringList PrinterNames();
// The position of the system's default printer in PrinterNames(); the PDF
// entry when the system has none.
int DefaultPrinterIndex();

// The printer object. The list and the selection are common; the device
// (the page, its canvas, the job) is what an implementation supplies.
class Printer {
  public:
    virtual ~Printer() = default;

    QStringList printers() const { return PrinterNames(); }
    // -1 selects the default printer; an index that names no printer throws
    // PrinterError and keeps the selection.
    void setPrinterIndex(int index);
    int printerIndex() const { return m_index; }
    QString printerName() const;
    bool isPdf() const { return printerName() == PdfPrinterName(); }

    // The system's print dialog on the selected printer; true when the user
    // confirmed it. What the user confirmed there is the next job's
    // destination: a printer picked becomes the selection, a file name given
    // selects the PDF entry with that file (pdfFileChosen()).
    virtual bool execPrintDialog() = 0;

    virtual void setOrientation(Orientation orientation) = 0;
    virtual Orientation orientation() const = 0;
    void setTitle(const QString& title) { m_title = title; }
    QString title() const { return m_title; }
    // Where the PDF entry writes the next job; before the print dialog, the
    // file name it proposes.
    void setPdfFileName(const QString& path) { m_pdfFileName = path; }
    QString pdfFileName() const { return m_pdfFileName; }
    // The user confirmed pdfFileName() in the print dialog; until the next
    // selection.
    bool pdfFileChosen() const { return m_pdfFileChosen; }

    // Throws PrinterError when a job is already under way or the printer
    // cannot begin.
    virtual void beginDoc() = 0;
    virtual void newPage() = 0;
    virtual void endDoc() = 0;
    virtual void abort() = 0;
    virtual bool printing() const = 0;
    // Of the page being printed, or of the next job's page.
    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;
    // 1 on the first page of a job.
    int pageNumber() const { return m_pageNumber; }
    virtual Canvas& canvas() = 0;

  protected:
    // The selection changed; the next job goes to printerName().
    virtual void printerSelected() {}
    // The print dialog chose the printer name, or a file for the PDF entry;
    // the device keeps what the dialog set on it.
    void dialogChose(const QString& name, const QString& pdfFile);
    int m_pageNumber = 0;

  private:
    int m_index = -1;
    QString m_name;
    QString m_title;
    QString m_pdfFileName;
    bool m_pdfFileChosen = false;
};

// The system's print dialog, replaceable so that tests can answer it
// without a window. The default runs QPrintDialog.
using PrintDialogRunner = std::function<bool(QPrinter&)>;
void SetPrintDialogRunner(PrintDialogRunner runner);  // empty: the default

// The printer of the program: a QPrinter with a QPainter as its canvas
// unless a test installed another (not owned; nullptr restores it).
Printer& ThePrinter();
void SetPrinter(Printer* printer);
// Aborts a job left under way and forgets the selection (tests).
void ResetPrinterForTests();

}  // namespace platform
