#pragma once

#include "db/table.h"

namespace personnel {

// Administrator mode on a database whose salaries the server guards: the
// connection of the personnel table's database works as the
// administrators' group while the mode is on (throws db::Error, in
// Norwegian, when the login role is not one of them), and as the login
// role again when it goes off. Elsewhere nothing happens.
void SwitchServerRole(db::Table& personTable, bool administratorMode);

}  // namespace personnel
