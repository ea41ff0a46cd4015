#pragma once

#include "db/table.h"

namespace data {

class TDataFiler;

// The four sales documents and their lines.
void ArmSalesRules(TDataFiler& module);

// The number a new document of the header table gets: the highest number
// + 1, or the number the user gives for an empty table; 1 after a failure,
// which is shown.
qint64 HentNesteSalgNummer(TDataFiler& module, db::Table& header);

}  // namespace data
