#pragma once

#include "db/table.h"

namespace data {

// The personnel table's rules: a new employee starts as not permanently
// employed, not on a fixed salary and no board member, with grading 1; a
// deletion is confirmed by the shared rule and otherwise cancelled silently.
void PersonTableNewRecord(db::Table& table);
void PersonTableBeforeDelete(db::Table& table);
void ArmPersonnelRules(db::Table& table);

}  // namespace data
