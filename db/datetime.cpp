#include "db/datetime.h"

#include <cmath>

namespace db {
namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
}  // namespace

// Before the epoch the fraction still counts forward from the day's start,
// so -1.25 is 29.12.1899 06:00, as the suite's day numbers have it.
double toDayNumber(const QDateTime& when) {
    const double days = static_cast<double>(kEpoch.daysTo(when.date()));
    const double fraction = when.time().msecsSinceStartOfDay() / kMsPerDay;
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime fromDayNumber(double value) {
    if (!std::isfinite(value)) return QDateTime();
    // Reading in date order meets the same day many times over, and a local
    // time costs a time-zone lookup to make.
    thread_local double lastValue = std::nan("");
    thread_local QDateTime lastMade;
    if (value == lastValue) return lastMade;
    const double whole = std::trunc(value);
    qint64 ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    qint64 days = static_cast<qint64>(whole);
    if (ms >= static_cast<qint64>(kMsPerDay)) {
        ms -= static_cast<qint64>(kMsPerDay);
        days += value >= 0 ? 1 : -1;
    }
    lastMade =
        QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
    lastValue = value;
    return lastMade;
}

QDateTime toDateTime(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QDateTime:
            return value.toDateTime();
        case QMetaType::QDate:
            return QDateTime(value.toDate(), QTime(0, 0));
        case QMetaType::QTime:
            return QDateTime(kEpoch, value.toTime());
        default:
            return QDateTime();
    }
}

}  // namespace db
