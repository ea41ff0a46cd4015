#pragma once

#include <QColor>
#include <QString>

// The drawing operations of the page preview, in whole millimetres from the
// origin, on the surface of the preview's state (print::Preview().canvas):
// the preview window's page area or the printer. Without a surface they do
// nothing.
namespace print {

// For use inside a draw procedure.
int PageToPixels(int v);
void PageSetOriginX(int a);
void PageSetOriginY(int a);
void PageNextLine(double factor);
void PageSetFontSize(int points);
void PageSetFont(const QString& name, int points);
void PagePenWidth(int n);
void PageText(int x, int y, const QString& text);
void PageWriteLine(const QString& text);
void PageTextRight(int d, const QString& text);
void PageRotatedText(int tenthsOfDegree, int x, int y, const QString& text);
void PageLine(int x, int y, int dx, int dy);
void PageEllipse(int x1, int y1, int x2, int y2);
void PageArc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
// Styles: 0 solid, 1 clear, 2 horizontal, 3 vertical, 4 forward diagonal,
// 5 backward diagonal, 6 cross, 7 diagonal cross.
void PageHatchedBox(int x1, int y1, int x2, int y2, int brushStyle);
// Direction 3 points right, 5 down; any other draws nothing.
void PageArrow(int x, int y, int size, int direction);
void PageGrid(int step, const QColor& colour);
void PageFrame();
void PageTitleBlock(const QString& title);
void PageSourceLabel(const QString& text);

}  // namespace print
