#pragma once

#include <QString>
#include <stdexcept>

// The print engine of the list printouts: one document at a time on the
// list printer, line by line from the top of the page down, with the page
// heading (company name, document title, contact line) and, when set, page
// numbers at the foot. The caller breaks the pages: PrintLine answers false
// once a line has reached the bottom limit, and the caller then calls
// PrintNewPage before its next line.
//
// Call sequence: PrintSetup; when true, PrintBeginDocument, PrintPageHeading,
// the caller's heading lines, one PrintLine per line (PrintNewPage and the
// heading lines again when PrintLine was false), PrintEndDocument.
//
// Everything runs on the user-interface thread. Errors are thrown
// (platform::PrinterError, PrintRangeError); the caller's slot guard shows
// them. A document that stops on an error leaves its job open, and the next
// PrintSetup offers to abort it.
namespace print {

// A value that does not fit the width the engine keeps it in (a line
// position beyond 65535 pixels, a line step of 256 pixels or more, a margin
// beyond 16 bits, more TAB cells than stops).
class PrintRangeError : public std::range_error {
  public:
    explicit PrintRangeError(const QString& text)
        : std::range_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

  private:
    QString m_text;
};

// Selects the printer of "Skriver_Index", shows the print dialog unless
// "Skriver_VisDialog" is 1, sets the orientation of "Skriver_Orientering",
// and offers to abort a job still under way. False when the dialog was
// cancelled. What the user confirms in the dialog is where the document
// goes: a printer picked there prints it, a file name given there is the
// PDF file (for the PDF entry the dialog proposes the file named after
// documentTitle that the document would get).
bool PrintSetup(const QString& documentTitle = QString());
void PrintBeginDocument(const QString& headingText, const QString& documentTitle);
void PrintPageHeading();
// True while the page still has room below this line.
bool PrintLine(const QString& text);
void PrintNewPage();
void PrintEndDocument();
// Aborts the job under way, if any (a document that an error ended).
void PrintAbortDocument();
void PrintSetBold(bool bold);
// The bottom of the line printed last, in device pixels.
int PrintLineY();
int PrintLeftMargin();

// Pixels per millimetre of the document under way.
int PrintUnit();
// The contact line of the page heading, as built from the company settings.
QString CompanyLine();
// The PDF file of the last document sent to the PDF entry.
QString LastPdfFile();

// Tests: the engine idle, its state cleared, the printer's job aborted.
void ResetPrintEngineForTests();

}  // namespace print
