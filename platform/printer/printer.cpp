#include "platform/printer/printer.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <memory>
#include <optional>

#include "platform/printer/printjob.h"

namespace platform {
namespace {

// The PDF entry draws at this resolution: the engine's whole-number
// millimetre unit still comes out close to the real one, and the line step
// of its largest fonts stays far below its 8-bit limit whichever font the
// system puts in for "Arial".
constexpr int kPdfResolution = 600;
// The unprintable edge of the PDF entry, like a real printer's, so that a
// listing looks the same in the file and on paper.
constexpr double kPdfEdgeMm = 5.0;

QString printingText() {
    return QStringLiteral("Utskrift pågår allerede");
}

// A QPainter on the printer of the job under way. Font, pen and brush are
// kept here, so they can be set before the job begins and hold across pages.
class QtCanvas final : public Canvas {
  public:
    QtCanvas() {
        m_font.setFamily(QStringLiteral("Arial"));
        m_font.setPointSize(10);
    }

    // The device whose metrics are used; the painter when a job is under way.
    void attach(QPaintDevice* device, QPainter* painter) {
        m_device = device;
        m_painter = painter;
        m_metrics.reset();
        if (m_painter) {
            m_painter->setFont(m_font);
            m_painter->setPen(pen());
            m_painter->setBrush(QBrush(m_brush));
        }
    }

    void textOut(int x, int y, const QString& text) override {
        if (!m_painter) return;
        // Text takes the font's colour, black; the pen is for lines.
        m_painter->setPen(Qt::black);
        m_painter->drawText(QPoint(x, y + metrics().ascent()), text);
        m_painter->setPen(pen());
    }
    int textWidth(const QString& text) override { return metrics().horizontalAdvance(text); }
    int textHeight(const QString&) override { return metrics().height(); }

    void setFontName(const QString& name) override {
        m_font.setFamily(name);
        fontChanged();
    }
    void setFontSize(int points) override {
        m_font.setPointSize(points);
        fontChanged();
    }
    void setFontBold(bool bold) override {
        m_font.setBold(bold);
        fontChanged();
    }
    QString fontName() const override { return m_font.family(); }
    int fontSize() const override { return m_font.pointSize(); }
    bool fontBold() const override { return m_font.bold(); }

    void setPen(const QColor& colour, int width) override {
        m_penColour = colour;
        m_penWidth = width;
        if (m_painter) m_painter->setPen(pen());
    }
    void setBrush(const QColor& colour) override {
        m_brush = colour;
        if (m_painter) m_painter->setBrush(QBrush(m_brush));
    }
    void line(int x1, int y1, int x2, int y2) override {
        if (m_painter) m_painter->drawLine(x1, y1, x2, y2);
    }
    void rectangle(int left, int top, int right, int bottom) override {
        if (m_painter) m_painter->drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    }

  private:
    QPen pen() const {
        QPen p(m_penColour);
        p.setWidth(m_penWidth);
        return p;
    }
    void fontChanged() {
        m_metrics.reset();
        if (m_painter) m_painter->setFont(m_font);
    }
    const QFontMetrics& metrics() {
        if (!m_metrics) m_metrics.emplace(m_font, m_device);
        return *m_metrics;
    }

    QFont m_font;
    QColor m_penColour = Qt::black;
    int m_penWidth = 1;
    QColor m_brush = Qt::white;
    QPaintDevice* m_device = nullptr;
    QPainter* m_painter = nullptr;
    std::optional<QFontMetrics> m_metrics;
};

// The page of the PDF entry.
void makePdfPage(QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(kPdfResolution);
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(kPdfEdgeMm, kPdfEdgeMm, kPdfEdgeMm, kPdfEdgeMm),
                           QPageLayout::Millimeter);
}

std::unique_ptr<QPrinter> makePrinter(const QString& name) {
    if (name == PdfPrinterName()) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setPageSize(QPageSize(QPageSize::A4));
        makePdfPage(*printer);
        return printer;
    }
    // The printer's own resolution.
    return std::make_unique<QPrinter>(QPrinterInfo::printerInfo(name), QPrinter::HighResolution);
}

// A printer that the dialog turned from the PDF entry to a queue keeps the
// dialog's choices (copies, pages, paper) but takes the queue's own
// resolution and printable area instead of the file's.
void makeQueuePage(QPrinter& printer, const QString& queue) {
    const QPrinter own(QPrinterInfo::printerInfo(queue), QPrinter::HighResolution);
    printer.setResolution(own.resolution());
    printer.setFullPage(own.fullPage());
    printer.setPageMargins(own.pageLayout().margins(), own.pageLayout().units());
}

PrintDialogRunner& dialogRunner() {
    static PrintDialogRunner runner;
    return runner;
}

class QtPrinter final : public Printer {
  public:
    ~QtPrinter() override {
        if (printing()) abort();
    }

    bool execPrintDialog() override {
        QPrinter& printer = next();
        if (isPdf() && !pdfFileName().isEmpty()) printer.setOutputFileName(pdfFileName());
        bool confirmed = false;
        if (dialogRunner()) {
            confirmed = dialogRunner()(printer);
        } else {
            QPrintDialog dialog(&printer, QApplication::activeWindow());
            confirmed = dialog.exec() == QDialog::Accepted;
        }
        if (!confirmed) return false;
        if (printer.outputFormat() == QPrinter::PdfFormat) {
            if (!isPdf()) makePdfPage(printer);
            dialogChose(PdfPrinterName(), printer.outputFileName());
        } else {
            if (isPdf()) makeQueuePage(printer, printer.printerName());
            dialogChose(printer.printerName(), QString());
        }
        return true;
    }

    void setOrientation(Orientation orientation) override {
        m_orientation = orientation;
        applyOrientation(next());
    }
    Orientation orientation() const override { return m_orientation; }

    void beginDoc() override {
        if (printing()) throw PrinterError(printingText());
        std::unique_ptr<QPrinter> job = m_next ? std::move(m_next) : makePrinter(printerName());
        job->setDocName(title());
        if (isPdf()) {
            if (pdfFileName().isEmpty())
                throw PrinterError(QStringLiteral("Ingen fil å skrive PDF-utskriften til"));
            job->setOutputFileName(pdfFileName());
        }
        try {
            m_check.emplace(*job);
        } catch (...) {
            m_next = std::move(job);
            throw;
        }
        m_job = std::move(job);
        if (!m_painter.begin(m_job.get())) {
            m_check.reset();
            const QString name = isPdf() ? pdfFileName() : printerName();
            m_next = std::move(m_job);
            throw PrinterError(QStringLiteral("Kan ikke starte utskriften på ") + name);
        }
        m_canvas.attach(m_job.get(), &m_painter);
        m_pageNumber = 1;
    }

    void newPage() override {
        if (!printing()) throw PrinterError(notPrintingText());
        if (!m_job->newPage()) throw PrinterError(QStringLiteral("Kan ikke begynne en ny side"));
        ++m_pageNumber;
    }

    void endDoc() override {
        if (!printing()) throw PrinterError(notPrintingText());
        const bool ended = m_painter.end();
        const bool failed = !ended || m_job->printerState() == QPrinter::Error;
        const std::optional<PrintJobCheck> check = std::move(m_check);
        finishJob();
        // The check knows the reason better than the printer's state.
        if (check) check->verify();
        if (failed) throw PrinterError(QStringLiteral("Utskriften kunne ikke fullføres"));
    }

    void abort() override {
        if (!printing()) return;
        m_job->abort();
        m_painter.end();
        // The PDF engine cannot abort: what it wrote is not the document.
        if (m_job->outputFormat() == QPrinter::PdfFormat) QFile::remove(m_job->outputFileName());
        finishJob();
    }

    bool printing() const override { return m_painter.isActive(); }
    int pageWidth() const override { return device().width(); }
    int pageHeight() const override { return device().height(); }
    Canvas& canvas() override { return m_canvas; }

  protected:
    void printerSelected() override {
        // A job under way keeps its own printer.
        m_next = makePrinter(printerName());
        applyOrientation(*m_next);
        if (!printing()) m_canvas.attach(m_next.get(), nullptr);
    }

  private:
    static QString notPrintingText() { return QStringLiteral("Skriveren skriver ikke ut nå"); }

    void applyOrientation(QPrinter& printer) const {
        printer.setPageOrientation(m_orientation == Orientation::Landscape ? QPageLayout::Landscape
                                                                           : QPageLayout::Portrait);
    }
    QPrinter& next() const {
        if (!m_next) {
            m_next = makePrinter(printerName());
            applyOrientation(*m_next);
        }
        return *m_next;
    }
    const QPrinter& device() const { return printing() ? *m_job : next(); }
    void finishJob() {
        // The printer of the finished job serves the next one unless another
        // was selected meanwhile.
        if (!m_next) m_next = std::move(m_job);
        m_job.reset();
        m_check.reset();
        m_canvas.attach(m_next.get(), nullptr);
    }

    mutable std::unique_ptr<QPrinter> m_next;
    std::unique_ptr<QPrinter> m_job;
    std::optional<PrintJobCheck> m_check;
    QPainter m_painter;
    QtCanvas m_canvas;
    Orientation m_orientation = Orientation::Portrait;
};

QtPrinter*& ownPrinter() {
    static QtPrinter* printer = nullptr;
    return printer;
}

Printer*& installedPrinter() {
    static Printer* printer = nullptr;
    return printer;
}

}  // namespace

QString PdfPrinterName() {
    return QStringLiteral("PDF");
}

QStringList PrinterNames() {
    QStringList names = QPrinterInfo::availablePrinterNames();
    names.append(PdfPrinterName());
    return names;
}

int DefaultPrinterIndex() {
    const QStringList names = PrinterNames();
    const QString system = QPrinterInfo::defaultPrinterName();
    const int index = system.isEmpty() ? -1 : static_cast<int>(names.indexOf(system));
    return index >= 0 ? index : static_cast<int>(names.size()) - 1;
}

void Printer::setPrinterIndex(int index) {
    const QStringList names = printers();
    if (index == -1) index = DefaultPrinterIndex();
    if (index < 0 || index >= names.size()) {
        throw PrinterError(
            QStringLiteral("Valgt skriver finnes ikke: nummer %1 i skriverlisten, som har %2")
                .arg(index)
                .arg(names.size()));
    }
    m_index = index;
    m_name = names.at(index);
    m_pdfFileChosen = false;
    printerSelected();
}

void Printer::dialogChose(const QString& name, const QString& pdfFile) {
    m_name = name;
    m_index = static_cast<int>(printers().indexOf(name));
    m_pdfFileChosen = !pdfFile.isEmpty();
    if (m_pdfFileChosen) m_pdfFileName = pdfFile;
}

QString Printer::printerName() const {
    if (m_name.isEmpty()) return PrinterNames().value(DefaultPrinterIndex());
    return m_name;
}

void SetPrintDialogRunner(PrintDialogRunner runner) {
    dialogRunner() = std::move(runner);
}

Printer& ThePrinter() {
    if (installedPrinter()) return *installedPrinter();
    // Made on first use, when the application (and its fonts) exists.
    if (!ownPrinter()) ownPrinter() = new QtPrinter;
    return *ownPrinter();
}

void SetPrinter(Printer* printer) {
    installedPrinter() = printer;
}

void ResetPrinterForTests() {
    delete ownPrinter();
    ownPrinter() = nullptr;
    installedPrinter() = nullptr;
    dialogRunner() = nullptr;
}

}  // namespace platform
