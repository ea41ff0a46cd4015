#include "data/registerrules.h"

#include "data/Tableuni.h"
#include "data/datafile.h"
#include "data/suiterules.h"

namespace data {

void ArmRegisterRules(TDataFiler& module) {
    (void)module;
}

}  // namespace data
