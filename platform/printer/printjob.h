#pragma once

#include <QString>

class QPrinter;

// What became of a print job. Qt's printer answers neither: its PDF writer
// ignores write errors (a full disk leaves a cut file and a printer state
// that says nothing), and its CUPS engine drops the answer of the server (a
// queue that refuses jobs takes nothing, silently).
namespace platform {

class PrintJobCheck {
  public:
    // Before the job begins on printer: a CUPS queue that does not accept
    // jobs throws PrinterError, so that nothing is drawn for it; otherwise
    // the queue's newest job of this user is noted.
    explicit PrintJobCheck(const QPrinter& printer);

    // After the painter ended the job. Throws PrinterError when the PDF file
    // is not whole (the cut file is removed: it is no document) or when CUPS
    // has no new job on the queue.
    void verify() const;

  private:
    QString m_pdfFile;  // the file a PDF job writes; empty for a queue
    QString m_queue;
    int m_newestJob = 0;
};

// Whether the file ends as a PDF file does: a cross-reference table where
// its "startxref" says, then "%%EOF". A file cut by a full disk does not.
bool IsWholePdf(const QString& path);

}  // namespace platform
