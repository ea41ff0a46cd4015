#pragma once

#include "db/table.h"

namespace data {

class TDataFiler;

// Accounts ("KONTOER") and postings ("POSTER").
void ArmAccountRules(TDataFiler& module);

}  // namespace data
