#include "print/finishedpdf.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QToolTip>
#include <QWidget>

#include "env/catalogue.h"
#include "env/textfil.h"
#include "platform/launcher.h"

namespace print {
namespace {

constexpr int kNoticeMs = 8000;

// Over the lower left corner of the window in front, else of the screen.
QPoint noticePlace() {
    if (const QWidget* window = QApplication::activeWindow())
        return window->mapToGlobal(QPoint(0, window->height()));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().bottomLeft();
    return QPoint();
}

}  // namespace

void TellFinishedPdf(const QString& documentTitle, const QString& path) {
    env::WriteLog(QStringLiteral("PDF: ") + documentTitle + QStringLiteral(" skrevet til ") + path);
    QToolTip::showText(noticePlace(), QStringLiteral("PDF-filen er skrevet: ") + path, nullptr,
                       QRect(), kNoticeMs);
    if (!env::value::Ticked(env::Key::SkriverAapnePdf)) return;
    // Whether a viewer came up is not ours to tell.
    static_cast<void>(platform::launcher().launch(path, QString(), QString()));
}

}  // namespace print
