#pragma once

#include <QDateTime>
#include <QVariant>

// The suite's day numbers: days since 30.12.1899, the time of day as the
// fraction. The local database stores dates and times in this form, so that
// they compare by time.
namespace db {

double toDayNumber(const QDateTime& when);
QDateTime fromDayNumber(double days);
// A date, time or date and time value as a QDateTime (a time alone on
// 30.12.1899); invalid for anything else.
QDateTime toDateTime(const QVariant& value);

}  // namespace db
