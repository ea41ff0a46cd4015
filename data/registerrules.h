#pragma once

#include "db/table.h"

namespace data {

class TDataFiler;

// Companies, contacts, equipment, goods, withdrawals, shop sales, calculation elements and
// complaints.
void ArmRegisterRules(TDataFiler& module);

}  // namespace data
