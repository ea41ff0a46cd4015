#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// The fixed Norwegian formats of the suite, independent of the system locale:
// short date dd.mm.yyyy, long time hh:mm:ss, decimal comma, a no-break space
// between thousands, minus as ASCII "-".
namespace platform {

QString shortDate(const QDate& date);
QString longTime(const QTime& time);
// Short date, one blank, long time: the stamp in front of every log line.
QString dateTimeStamp(const QDateTime& when);

// A number with the decimal comma and no thousands separator.
QString decimalText(double value, int decimals);
// The same with the no-break space between groups of thousands.
QString groupedDecimalText(double value, int decimals);

// Reads a number written with the decimal comma, as the Norwegian locale
// writes it: an optional sign, digits, a comma and digits, an exponent. A "."
// or a thousands separator makes it no number. Sets *ok.
double parseDecimal(const QString& text, bool* ok);

// dd.mm.yyyy, with one- or two-digit day and month; invalid QDate otherwise.
QDate parseShortDate(const QString& text);

}  // namespace platform
