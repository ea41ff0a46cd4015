#include "data/projectrules.h"

#include "data/Tableuni.h"
#include "data/datafile.h"
#include "data/suiterules.h"

namespace data {

void ArmProjectRules(TDataFiler& module) {
    (void)module;
}

}  // namespace data
