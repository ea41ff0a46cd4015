#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace testsupport {

// A real X server (Xvfb) with a real window manager (openbox) for one test,
// on a display number the server picks free itself. Programs started with
// environment() show their windows there; X clients (xdotool, xwininfo,
// xprop) look at them and press keys as a user would, through the server.
//
// Both are stopped by the destructor, and die with the test program when it
// is killed. A display that cannot start throws std::runtime_error with what
// the programs said, so the test fails loudly.
class XDisplay {
  public:
    explicit XDisplay(QSize screen = QSize(1280, 1024));
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    QString name() const { return m_name; }  // ":N"
    QSize screenSize() const { return m_screen; }
    // The system's environment with DISPLAY set to this display and Qt's
    // platform plugin for X.
    QProcessEnvironment environment() const;

    // Runs an X client on the display and gives its standard output;
    // *status receives its exit status (-1 when it did not finish).
    QString run(const QString& program, const QStringList& arguments, int* status = nullptr) const;

    // The visible top-level window with the title (alone, or followed by the
    // application's name, as Qt shows it), once it has appeared and the
    // window manager has framed it; 0 after the deadline.
    quint64 waitForWindow(const QString& title, int ms = 30000) const;
    // The window's inside and its frame, in the screen's pixels.
    QRect innerGeometry(quint64 window) const;
    QRect frameGeometry(quint64 window) const;
    // The window's icon of that size for the window manager (null when it
    // has none).
    QImage icon(quint64 window, QSize size) const;

    // The window's inside as the X server holds it now (what is on the
    // screen, not what the program would paint); null when it cannot be read.
    QImage windowImage(quint64 window) const;

    // Gives the window the keyboard focus (raises and activates it).
    void activate(quint64 window) const;
    // xdotool key names ("F4", "ctrl+Break", "alt+m"), one press each.
    void key(const QString& keys) const;
    void type(const QString& text) const;
    // A left click at a point of the window's inside.
    void click(quint64 window, const QPoint& at) const;

  private:
    void stop() noexcept;

    QSize m_screen;
    QString m_name;
    QProcess m_server;
    QProcess m_windowManager;
};

}  // namespace testsupport
