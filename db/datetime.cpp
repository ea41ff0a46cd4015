#include "db/datetime.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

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

namespace {
QDateTime makeFromDayNumber(double value) {
    const double whole = std::trunc(value);
    qint64 ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    qint64 days = static_cast<qint64>(whole);
    if (ms >= static_cast<qint64>(kMsPerDay)) {
        ms -= static_cast<qint64>(kMsPerDay);
        days += value >= 0 ? 1 : -1;
    }
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

// A local time costs a time-zone lookup to make, and a register holds few
// distinct dates (birthdays, start dates) read over and over: the values
// made last are kept by their day number, each in the slot its bits pick.
struct DayCache {
    static constexpr std::size_t kSlots = 4096;
    struct Slot {
        std::uint64_t bits = ~std::uint64_t(0);  // no finite day number has these
        QDateTime made;
    };
    std::array<Slot, kSlots> entries;
};
}  // namespace

QDateTime fromDayNumber(double value) {
    if (!std::isfinite(value)) return QDateTime();
    thread_local DayCache cache;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    DayCache::Slot& slot = cache.entries[(bits ^ (bits >> 29) ^ (bits >> 43)) % DayCache::kSlots];
    if (slot.bits != bits) {
        slot.made = makeFromDayNumber(value);
        slot.bits = bits;
    }
    return slot.made;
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
