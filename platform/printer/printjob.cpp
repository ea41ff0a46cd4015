#include "platform/printer/printjob.h"

#include <cups/cups.h>

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <algorithm>
#include <memory>

#include "platform/printer/printer.h"
#include "platform/syserror.h"

namespace platform {
namespace {

struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

// A queue "name/instance" of lpoptions is the queue name on the server.
QByteArray queueName(const QString& queue) {
    return queue.section(u'/', 0, 0).toUtf8();
}

// Why the queue does not take jobs: its state message (what cupsreject -r
// gave), or a text of our own; empty when it takes them or CUPS does not
// know it (a printer found on the network gets its queue at the first job).
QString queueRefusal(const QString& queue) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queueName(queue).constData());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-is-accepting-jobs", "printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  wanted);
    const std::unique_ptr<ipp_t, IppDeleter> response(
        cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return QString();
    ipp_attribute_t* accepting =
        ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    if (!accepting || ippGetBoolean(accepting, 0)) return QString();
    ipp_attribute_t* message =
        ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT);
    const QString text = message ? QString::fromUtf8(ippGetString(message, 0, nullptr)) : QString();
    return text.isEmpty() || text == QLatin1String("Rejecting Jobs")
               ? QStringLiteral("den tar ikke imot utskrifter")
               : QStringLiteral("den tar ikke imot utskrifter (") + text + u')';
}

// The highest id among this user's jobs on the queue, finished ones too;
// 0 when there is none.
int newestJob(const QString& queue) {
    cups_job_t* jobs = nullptr;
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queueName(queue).constData(), 1, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int i = 0; i < count; ++i) newest = std::max(newest, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return newest;
}

}  // namespace

bool IsWholePdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    constexpr qint64 kTail = 1024;
    if (!file.seek(std::max<qint64>(0, size - kTail))) return false;
    const QByteArray tail = file.read(kTail);
    if (!tail.trimmed().endsWith("%%EOF")) return false;
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0) return false;
    bool ok = false;
    const qint64 table =
        tail.mid(at + 9, tail.lastIndexOf("%%EOF") - at - 9).trimmed().toLongLong(&ok);
    // A piece lost in the middle moves the table away from where it is said to be.
    return ok && table > 0 && table < size && file.seek(table) && file.read(4) == "xref";
}

PrintJobCheck::PrintJobCheck(const QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        m_pdfFile = printer.outputFileName();
        return;
    }
    m_queue = printer.printerName();
    if (m_queue.isEmpty()) return;
    if (const QString refusal = queueRefusal(m_queue); !refusal.isEmpty()) {
        throw PrinterError(QStringLiteral("Kan ikke skrive ut på ") + m_queue +
                           QStringLiteral(": ") + refusal);
    }
    m_newestJob = newestJob(m_queue);
}

void PrintJobCheck::verify() const {
    if (!m_pdfFile.isEmpty()) {
        if (IsWholePdf(m_pdfFile)) return;
        const QString space = FolderSpaceReason(QFileInfo(m_pdfFile).absolutePath());
        QFile::remove(m_pdfFile);
        throw PrinterError(QStringLiteral("PDF-filen ") + m_pdfFile +
                           QStringLiteral(" ble ikke skrevet ferdig") +
                           (space.isEmpty() ? QString() : QStringLiteral(": ") + space));
    }
    if (m_queue.isEmpty()) return;
    // The answer to Qt's submission of the job, the last call to CUPS on
    // this thread; read before the next call replaces it.
    const ipp_status_t status = cupsLastError();
    const QString reason = QString::fromUtf8(cupsLastErrorString());
    if (newestJob(m_queue) > m_newestJob) return;
    QString why = status > IPP_STATUS_OK_EVENTS_COMPLETE ? reason : queueRefusal(m_queue);
    if (why.isEmpty()) why = QStringLiteral("CUPS har ingen ny jobb for den");
    throw PrinterError(QStringLiteral("Skriveren ") + m_queue +
                       QStringLiteral(" tok ikke imot utskriften: ") + why);
}

}  // namespace platform
