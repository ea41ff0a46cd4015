#pragma once

#include <QRect>
#include <QString>

class QWidget;

// Where a window stands on the screens, stored under its name in the user's
// settings file. Left and Top are the position of the window's frame, as the
// desktop shows it; Width and Height its inner size.
namespace ui {

// The frame rectangle moved onto a screen: onto the one it overlaps most,
// or, lying off every screen, onto the nearest; a window larger than the
// screen keeps its top left corner on it.
QRect OnScreen(const QRect& frame);

// Stores the window's placement under the name, with the caller's extra text.
void SaveWindowPlacement(const QWidget* window, const QString& name, const QString& extra);
// Gives the window its stored placement, on a screen; *extra receives the
// stored extra text cut to maxExtra characters.
void RestoreWindowPlacement(QWidget* window, const QString& name, QString* extra = nullptr,
                            int maxExtra = 255);
// Moves the window so that its frame lies on a screen (a dialog that grew).
void KeepOnScreen(QWidget* window);

}  // namespace ui
