#include "data/accountrules.h"

#include "data/Tableuni.h"
#include "data/datafile.h"
#include "data/suiterules.h"

namespace data {

void ArmAccountRules(TDataFiler& module) {
    (void)module;
}

}  // namespace data
