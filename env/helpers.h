#pragma once

#include <QDate>
#include <QString>
#include <cstdint>

// Small text, date and launch helpers shared by many parts of the program.
namespace env {

// Starts a file, program, folder or address through the desktop, with the
// busy cursor showing; the result is not checked. Each text at most 254
// characters (longer ones are cut).
void LaunchFile(const QString& file, const QString& parameters, const QString& folder);

QString PadLeft(const QString& text, int width);
QString PadRight(const QString& text, int width);
QString FormatNumber(int width, int decimals, double value);
QString NormaliseTimeText(const QString& text);
QString ReplaceExtension(const QString& path, const QString& extension);
std::int32_t FileSizeOf(const QString& path);
bool IsLeapYear(int year);
QDate DateAfterDays(int days);
// The same from a given day (DateAfterDays uses today's local date).
QDate DateAfterDaysFrom(const QDate& from, int days);

QString ScrambleText(const QString& text);
QString UnscrambleText(const QString& text);
// True when the text has the scrambled form's markers.
bool LooksScrambled(const QString& text);
QString TransformPassword(const QString& text);

}  // namespace env
