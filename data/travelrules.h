#pragma once

#include "db/table.h"

namespace data {

class TDataFiler;

// Travel claims, mileage, cables, documents and pictures.
void ArmTravelRules(TDataFiler& module);

}  // namespace data
