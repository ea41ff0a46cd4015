#pragma once

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QString>
#include <QWidget>

// Small helpers the fixed-layout forms share: where a window opens and the
// fonts and colours of their designs.
namespace ui {

// Arial in the designs; Liberation Sans has its metrics.
inline QFont designFont(int pixelSize, bool bold = false) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

inline void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

inline QColor navy() {
    return QColor(0x00, 0x00, 0x80);
}
inline QColor maroon() {
    return QColor(0x80, 0x00, 0x00);
}

// Centres the window on the screen it will appear on.
inline void centreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    window->move(area.x() + (area.width() - window->width()) / 2,
                 area.y() + (area.height() - window->height()) / 2);
}

// Centres the window on its owner window, or on the screen without one.
inline void centreOnOwner(QWidget* window, const QWidget* owner) {
    if (!owner || !owner->isVisible()) {
        centreOnScreen(window);
        return;
    }
    const QRect area = owner->window()->frameGeometry();
    window->move(area.x() + (area.width() - window->width()) / 2,
                 area.y() + (area.height() - window->height()) / 2);
}

}  // namespace ui

// The fixed forms of dialogs/ and personnel/ name these as they did when
// they were the dialogs' own (unqualified inside namespace dialogs, or
// dialogs::...), until those forms are Designer files. Names only: ui/
// depends on nothing of dialogs/.
namespace dialogs {
using ui::centreOnOwner;
using ui::centreOnScreen;
using ui::designFont;
using ui::maroon;
using ui::navy;
using ui::setTextColour;
}  // namespace dialogs
