#include "data/travelrules.h"

#include "data/Tableuni.h"
#include "data/datafile.h"
#include "data/suiterules.h"

namespace data {

void ArmTravelRules(TDataFiler& module) {
    (void)module;
}

}  // namespace data
