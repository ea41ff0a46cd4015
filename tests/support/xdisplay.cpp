/*
 * Runs a virtual X server with a window manager, so that tests can drive real windows. The
 * constructor starts the server, learns its display number, and only then starts the window
 * manager, returning once that manages the screen. After that each question or input is a
 * short-lived command-line client run against the display, and its text output is parsed. Tests
 * normally wait for a window by title first and pass the number they get to the other methods.
 * Both long-running processes are stopped by the destructor, or by the kernel if the test program
 * dies.
 */
#include "tests/support/xdisplay.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <stdexcept>

namespace testsupport {
namespace {

constexpr int kStartMs = 30000;
constexpr int kClientMs = 30000;
// Qt puts the application's name after a window's own title.
const QString kTitleSeparator = QStringLiteral(" \u2014 ");

// Killed with the test program, however it ends.
void dieWithParent(QProcess& process) {
    // The modifier runs in the child before the program is loaded, and the setting survives that
    // load. Linux ties the signal to the thread that started the child, so that thread has to
    // outlive the display's use.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

void stopProcess(QProcess& process) noexcept {
    // Returning at once here makes it harmless to stop a process that never started or was stopped
    // before. Otherwise the process gets five seconds to end by itself before it is killed.
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Names that begin with the title, as a pattern of xdotool's regular
// expressions.
QString namesStartingWith(const QString& title) {
    static const QString special = QStringLiteral(".[]{}()*+?^$|\\");
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        // "Copy (1)" becomes "^Copy \(1\)", so the brackets are matched as plain characters.
        if (special.contains(c)) pattern += u'\\';
        pattern += c;
    }
    return pattern;
}

int numberAfter(const QString& text, const QString& label) {
    const QRegularExpression line(QRegularExpression::escape(label) +
                                  QStringLiteral("\\s*(-?\\d+)"));
    const QRegularExpressionMatch match = line.match(text);
    // "Width: 800" with the label "Width:" gives 800. A missing label gives 0, and a minus sign is
    // accepted because a window can lie partly left of or above the screen.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

}  // namespace

XDisplay::XDisplay(QSize screen) : m_screen(screen) {
    dieWithParent(m_server);
    // "-displayfd 1" lets the server pick a free display and print its number on standard output,
    // so parallel tests do not collide. "-noreset" keeps it from resetting when its last client
    // leaves, which happens often with short-lived clients.
    m_server.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
         QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_server.waitForStarted(kStartMs))
        throw std::runtime_error("Xvfb does not start: " + m_server.errorString().toStdString());
    // The server writes the number it chose once it listens.
    QByteArray number;
    QDeadlineTimer deadline(kStartMs);
    // The number may arrive in pieces, so output is gathered up to the line end. The loop also
    // stops early if the server dies.
    while (!number.contains('\n') && !deadline.hasExpired() &&
           m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(200);
        number += m_server.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        const std::string said = m_server.readAllStandardError().toStdString();
        stop();
        throw std::runtime_error("Xvfb gave no display number: " + said);
    }
    // An output of "99" and a line end becomes ":99". environment() uses this name, so it has to
    // be set before any client starts.
    m_name = u':' + QString::fromLatin1(number.trimmed());

    dieWithParent(m_windowManager);
    m_windowManager.setProcessEnvironment(environment());
    m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // The window manager is there once it has put its check window on the root.
    QDeadlineTimer managed(kStartMs);
    while (!managed.hasExpired() && m_windowManager.state() != QProcess::NotRunning) {
        if (run(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id")))
            return;
        QThread::msleep(100);
    }
    const std::string said = m_windowManager.readAll().toStdString();
    // The destructor does not run for a constructor that throws, so both processes are stopped
    // here, after their output has been saved for the message.
    stop();
    throw std::runtime_error("openbox does not manage the display: " + said);
}

XDisplay::~XDisplay() {
    stop();
}

void XDisplay::stop() noexcept {
    // The window manager is a client of the server and therefore goes first.
    stopProcess(m_windowManager);
    stopProcess(m_server);
}

QProcessEnvironment XDisplay::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    // Replaces a platform such as "offscreen" inherited from the test program, so that Qt programs
    // started with this environment open real windows on the display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

QString XDisplay::run(const QString& program, const QStringList& arguments, int* status) const {
    QProcess client;
    client.setProcessEnvironment(environment());
    client.start(program, arguments);
    const bool finished = client.waitForFinished(kClientMs);
    if (!finished) {
        client.kill();
        client.waitForFinished(5000);
    }
    // A timeout, a crash and a program that could not start all give -1. Without a status pointer
    // the caller sees such a failure only as empty or partial output.
    if (status)
        *status = finished && client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    return QString::fromLocal8Bit(client.readAllStandardOutput());
}

quint64 XDisplay::waitForWindow(const QString& title, int ms) const {
    QDeadlineTimer deadline(ms);
    // The first look happens even with a wait of 0. The time is checked only between rounds, and a
    // round runs several programs, so the call can take longer than ms.
    do {
        const QString found = run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--name"), namesStartingWith(title)});
        for (const QString& id : found.split(u'\n', Qt::SkipEmptyParts)) {
            const quint64 window = id.trimmed().toULongLong();
            const QString name = run(QStringLiteral("xdotool"),
                                     {QStringLiteral("getwindowname"), QString::number(window)})
                                     .trimmed();
            if (name != title && !name.startsWith(title + kTitleSeparator)) continue;
            // Framed: the window manager has said how wide its frame is.
            if (window &&
                run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                              QStringLiteral("_NET_FRAME_EXTENTS")})
                    .contains(u'='))
                return window;
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    // 0 stands for no window found in time.
    return 0;
}

QRect XDisplay::innerGeometry(quint64 window) const {
    const QString info =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    // Position and size are those of the client area on the screen, without the frame. If xwininfo
    // reports nothing, all four numbers are 0.
    return QRect(numberAfter(info, QStringLiteral("Absolute upper-left X:")),
                 numberAfter(info, QStringLiteral("Absolute upper-left Y:")),
                 numberAfter(info, QStringLiteral("Width:")),
                 numberAfter(info, QStringLiteral("Height:")));
}

QRect XDisplay::frameGeometry(quint64 window) const {
    // "_NET_FRAME_EXTENTS = left, right, top, bottom"
    const QString extents = run(QStringLiteral("xprop"),
                                {QStringLiteral("-id"), QString::number(window),
                                 QStringLiteral("-notype"), QStringLiteral("_NET_FRAME_EXTENTS")});
    const QStringList sides = extents.section(u'=', 1).split(u',');
    // A missing side counts as 0, so a window without a frame keeps its inner geometry. With
    // extents 1, 1, 20, 5, an inner area of 400 x 300 at (101, 120) becomes 402 x 325 at (100,
    // 100).
    const auto side = [&](int i) { return i < sides.size() ? sides[i].trimmed().toInt() : 0; };
    return innerGeometry(window).adjusted(-side(0), -side(2), side(1), side(3));
}

QImage XDisplay::icon(quint64 window, QSize size) const {
    // "_NET_WM_ICON = width, height, pixel, ..., width, height, ...": the
    // window's icons one after the other, each pixel a number of 0xAARRGGBB.
    const QString text =
        run(QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(window), QStringLiteral("-notype"),
             QStringLiteral("32c"), QStringLiteral("_NET_WM_ICON")});
    const QStringList numbers = text.section(u'=', 1).split(u',', Qt::SkipEmptyParts);
    qsizetype at = 0;
    while (at + 2 <= numbers.size()) {
        const int width = numbers[at].trimmed().toInt();
        const int height = numbers[at + 1].trimmed().toInt();
        at += 2;
        // Stops at a size that is not positive or that claims more pixels than the list holds. The
        // product is taken in qsizetype so that large sizes do not overflow int.
        if (width <= 0 || height <= 0 || at + qsizetype{width} * height > numbers.size()) break;
        if (QSize(width, height) == size) {
            QImage image(size, QImage::Format_ARGB32);
            // Pixels come row by row from the top, and their layout is that of Format_ARGB32, so
            // they are stored unchanged. They are read as unsigned because an opaque pixel is
            // above the range of int.
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    image.setPixel(x, y, numbers[at++].trimmed().toUInt());
            }
            return image;
        }
        // Steps over the pixels of an icon of another size: after a 16 x 16 icon at the start, at
        // goes from 2 to 258, the next width.
        at += qsizetype{width} * height;
    }
    return QImage();
}

QImage XDisplay::windowImage(quint64 window) const {
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("window.png"));
    int status = -1;
    run(QStringLiteral("import"), {QStringLiteral("-window"), QString::number(window), path},
        &status);
    // The image is loaded before the temporary folder is deleted on return. A failed capture gives
    // a null image.
    return status == 0 ? QImage(path) : QImage();
}

void XDisplay::activate(quint64 window) const {
    // "--sync" waits until the window is active, so that keys sent next reach it; key() and type()
    // name no window themselves.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
}

void XDisplay::key(const QString& keys) const {
    // Spaces separate key presses: "ctrl+a Delete" sends two, one after the other.
    run(QStringLiteral("xdotool"),
        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} +
            keys.split(u' ', Qt::SkipEmptyParts));
}

void XDisplay::type(const QString& text) const {
    // The text is one argument, so its spaces are typed instead of separating keys as in key().
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("100"), text});
}

void XDisplay::click(quint64 window, const QPoint& at) const {
    // The point counts from the window's own upper-left corner. Move and click go in one command,
    // so they run in that order, and button 1 is the left one.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
         QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
         QStringLiteral("1")});
}

}  // namespace testsupport
