#pragma once

#include <QString>
#include <array>

namespace data {

// The end of normal working hours and the four breaks (start "hh:mm",
// length in whole minutes), as the settings give them when the data module
// is created. An unset time is the empty text; an empty start is no break.
struct WorkingDay {
    QString end;
    std::array<QString, 4> breakStarts;
    std::array<quint16, 4> breakLengths{};
};

}  // namespace data
