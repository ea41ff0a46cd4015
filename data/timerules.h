#pragma once

#include <QString>

#include "db/table.h"

namespace data {

class TDataFiler;

// The time entries ("TIMER") and the standard jobs ("STDJOBB").
void ArmTimeRules(TDataFiler& module);

// Filters the standard jobs to one piece of equipment: "UTSTYRNR=" and the
// number as text ("0" when it is empty).
void SettJobbNummer(TDataFiler& module, const QString& equipmentNumber);

}  // namespace data
