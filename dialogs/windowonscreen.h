#pragma once

class QWidget;

// What the window system says of a window now, asked directly instead of
// through the event loop.
namespace dialogs {

// True on a window system this can ask (X11).
bool CanAskWindowSystem();
// The window is mapped and every window around it too: what is painted into
// it is on the screen. False when that cannot be asked.
bool WindowViewable(const QWidget& window);

}  // namespace dialogs
