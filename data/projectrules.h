#pragma once

#include "db/table.h"

namespace data {

class TDataFiler;

// Projects ("PROSJEKT") and their parts ("SYSTEMER"), and the travel table's delete rule.
void ArmProjectRules(TDataFiler& module);

}  // namespace data
