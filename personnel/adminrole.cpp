#include "personnel/adminrole.h"

#include "data/salaryroles.h"
#include "db/session.h"

namespace personnel {

void SwitchServerRole(db::Table& personTable, bool administratorMode) {
    if (personTable.databaseName().isEmpty() || !personTable.session().engine().isTcpIp()) return;
    db::Connection& c = *personTable.session().connection(personTable.databaseName());
    if (administratorMode && !data::SalaryProtected(c)) return;
    data::UseAdminRole(c, administratorMode);
}

}  // namespace personnel
