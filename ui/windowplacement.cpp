#include "ui/windowplacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <limits>

#include "env/settings.h"

namespace ui {
namespace {

qint64 overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : qint64{common.width()} * common.height();
}

qint64 distanceSquared(const QPoint& point, const QRect& area) {
    const qint64 dx = point.x() < area.left()    ? area.left() - point.x()
                      : point.x() > area.right() ? point.x() - area.right()
                                                 : 0;
    const qint64 dy = point.y() < area.top()      ? area.top() - point.y()
                      : point.y() > area.bottom() ? point.y() - area.bottom()
                                                  : 0;
    return dx * dx + dy * dy;
}

// The frame around the window. Before the window manager has framed it the
// frame is not known yet: a title bar of the style's height stands in.
QMargins frameOf(const QWidget* window) {
    if (const QWindow* handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    return QMargins(0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
}

// Puts the frame's top left corner at the point. QWidget::move() alone, on a
// window that exists but is not framed yet, places its inside there, and the
// frame stands a title bar higher than what was stored.
void placeFrame(QWidget* window, const QPoint& frameTopLeft) {
    window->move(frameTopLeft);
    if (QWindow* handle = window->windowHandle()) handle->setFramePosition(frameTopLeft);
}

bool frameKnown(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle && !handle->frameMargins().isNull();
}

// A window placed before it was framed stood on an estimate of its frame;
// once the window manager has framed it (it moves the window for that), the
// real frame is brought onto the screen if need be.
class FrameWatch final : public QObject {
  public:
    static constexpr const char* kName = "FrameWatch";
    explicit FrameWatch(QWidget* window) : QObject(window), m_window(window) {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            frameKnown(m_window)) {
            m_window->removeEventFilter(this);
            deleteLater();
            KeepOnScreen(m_window);
        }
        return false;
    }

  private:
    QWidget* m_window;
};

}  // namespace

QRect OnScreen(const QRect& frame) {
    const QScreen* best = nullptr;
    qint64 most = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (const qint64 area = overlap(frame, screen->availableGeometry()); area > most) {
            most = area;
            best = screen;
        }
    }
    if (!best) {
        qint64 nearest = std::numeric_limits<qint64>::max();
        for (const QScreen* screen : QGuiApplication::screens()) {
            if (const qint64 d = distanceSquared(frame.center(), screen->availableGeometry());
                d < nearest) {
                nearest = d;
                best = screen;
            }
        }
    }
    if (!best) return frame;
    const QRect area = best->availableGeometry();
    QRect placed = frame;
    if (placed.right() > area.right()) placed.moveRight(area.right());
    if (placed.bottom() > area.bottom()) placed.moveBottom(area.bottom());
    // Larger than the screen: the title bar and the left edge stay on it.
    if (placed.left() < area.left()) placed.moveLeft(area.left());
    if (placed.top() < area.top()) placed.moveTop(area.top());
    return placed;
}

void SaveWindowPlacement(const QWidget* window, const QString& name, const QString& extra) {
    const QPoint frame = window->frameGeometry().topLeft();
    env::SaveWindowPlacement({frame.x(), frame.y(), window->width(), window->height()}, name,
                             extra);
}

void RestoreWindowPlacement(QWidget* window, const QString& name, QString* extra, int maxExtra) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->virtualGeometry() : QRect(0, 0, 1280, 1024);
    const QPoint frame = window->frameGeometry().topLeft();
    const env::Placement stored = env::RestoreWindowPlacement(
        {frame.x(), frame.y(), window->width(), window->height()}, desktop.right() + 1,
        desktop.bottom() + 1, name, extra, maxExtra);
    const QSize size(stored.width, stored.height);
    const QRect placed =
        OnScreen(QRect(QPoint(stored.left, stored.top), size.grownBy(frameOf(window))));
    window->resize(size);
    placeFrame(window, placed.topLeft());
    if (!frameKnown(window) &&
        !window->findChild<QObject*>(QLatin1String(FrameWatch::kName), Qt::FindDirectChildrenOnly))
        new FrameWatch(window);
}

void KeepOnScreen(QWidget* window) {
    const QRect frame(window->frameGeometry().topLeft(), window->size().grownBy(frameOf(window)));
    const QRect placed = OnScreen(frame);
    if (placed.topLeft() != frame.topLeft()) placeFrame(window, placed.topLeft());
}

}  // namespace ui
