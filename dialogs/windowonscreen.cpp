/*
 * Asks the X server directly whether a window can be seen, over the connection Qt already holds.
 * Without an application object, or on another platform, there is no connection and both questions
 * answer false.
 */
#include "dialogs/windowonscreen.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>

namespace dialogs {
namespace {

xcb_connection_t* x11Connection() {
    auto* application = qGuiApp;
    if (!application) return nullptr;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

bool CanAskWindowSystem() {
    return x11Connection() != nullptr;
}

bool WindowViewable(const QWidget& window) {
    xcb_connection_t* connection = x11Connection();
    // winId() would create a native window for a widget that has none, so that case is answered
    // first.
    if (!connection || !window.windowHandle() || !window.windowHandle()->handle()) return false;
    const auto cookie =
        xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window.winId()));
    // The caller must free the reply; a null one counts as not viewable.
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(connection, cookie, nullptr), &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace dialogs
