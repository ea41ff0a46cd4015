#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/printer/printer.h"

namespace testsupport {

// A canvas with fixed, known font metrics that records every operation:
// a text is fontSize x 3 pixels high, whatever it holds, and each character
// is fontSize x 2 pixels wide (heightPerPoint and widthPerPoint change that).
class RecordingCanvas final : public platform::Canvas {
  public:
    enum class Kind { Text, Line, Rectangle, Pen, Brush, Begin, NewPage, End, Abort };
    struct Op {
        Kind kind = Kind::Text;
        int x = 0;
        int y = 0;
        int x2 = 0;
        int y2 = 0;
        QString text;
        QString font;
        int size = 0;
        bool bold = false;
        QColor colour;
        int penWidth = 0;
    };

    int heightPerPoint = 3;
    int widthPerPoint = 2;
    // Height of a text in a font of that size.
    int heightOf(int points) const { return points * heightPerPoint; }

    void textOut(int x, int y, const QString& text) override;
    int textWidth(const QString& text) override;
    int textHeight(const QString& text) override;
    void setFontName(const QString& name) override { m_font = name; }
    void setFontSize(int points) override { m_size = points; }
    void setFontBold(bool bold) override { m_bold = bold; }
    QString fontName() const override { return m_font; }
    int fontSize() const override { return m_size; }
    bool fontBold() const override { return m_bold; }
    void setPen(const QColor& colour, int width) override;
    void setBrush(const QColor& colour) override;
    void line(int x1, int y1, int x2, int y2) override;
    void rectangle(int left, int top, int right, int bottom) override;

    // The printer's job events go into the same record.
    void record(Kind kind) {
        Op op;
        op.kind = kind;
        ops.append(op);
    }

    QList<Op> ops;
    // Called after each text is recorded (a test that looks at the program
    // in the middle of a printout).
    std::function<void(const QString& text)> onText;
    // Only the texts, or only the lines, in order.
    QList<Op> texts() const;
    QList<Op> lines() const;
    // The texts of each page, in order.
    QList<QStringList> pageTexts() const;

  private:
    QString m_font = QStringLiteral("Arial");
    int m_size = 10;
    bool m_bold = false;
};

// A printer whose page is a RecordingCanvas of a fixed size; the job events
// are recorded. The printer list and selection are the real ones. Installed
// as the program's printer while it lives.
class RecordingPrinter final : public platform::Printer {
  public:
    RecordingPrinter();
    ~RecordingPrinter() override;

    // The answers of the print dialog, in order; a dialog with none left
    // fails the test.
    QList<bool> dialogAnswers;
    int dialogsShown = 0;
    int widthPortrait = 2000;
    int heightPortrait = 2800;
    RecordingCanvas page;

    bool execPrintDialog() override;
    void setOrientation(platform::Orientation orientation) override { m_orientation = orientation; }
    platform::Orientation orientation() const override { return m_orientation; }
    void beginDoc() override;
    void newPage() override;
    void endDoc() override;
    void abort() override;
    bool printing() const override { return m_printing; }
    int pageWidth() const override;
    int pageHeight() const override;
    platform::Canvas& canvas() override { return page; }

    QStringList jobs;  // title of each job begun

  private:
    platform::Orientation m_orientation = platform::Orientation::Portrait;
    bool m_printing = false;
};

// The text of each page of a PDF file as "pdftotext -layout" reads it.
QStringList PdfPageTexts(const QString& path);
// The box of each word of a PDF file, in points from the top left of its
// page, as "pdftotext -bbox" reads them.
QList<QRectF> PdfWordBoxes(const QString& path);
// Copies a printout into the folder VARORER_PRINTOUTS, when it is set, for a
// person to look at.
void KeepPrintout(const QString& path, const QString& name);

}  // namespace testsupport
