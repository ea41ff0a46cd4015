#pragma once

#include <QString>

namespace print {

// A document the PDF entry has finished: the path goes to the log and to a
// short notice over the program's window (nothing to answer: it goes by
// itself), and the file is opened in the desktop's viewer as the HTML export
// opens its file, unless "Skriver_ÅpnePdf" is "Nei".
void TellFinishedPdf(const QString& documentTitle, const QString& path);

}  // namespace print
