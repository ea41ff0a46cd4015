#include "personnel/adminrole.h"

#include "data/salaryroles.h"
#include "db/session.h"
#include "db/types.h"

namespace personnel {

void SwitchServerRole(db::Table& personTable, bool administratorMode) {
    if (personTable.databaseName().isEmpty() || !personTable.session().engine().isTcpIp()) return;
    if (!administratorMode) {
        // Leaving the mode never fails: a connection that cannot be reached
        // holds no role, and the next one starts as the login role.
        try {
            data::UseAdminRole(*personTable.session().connection(personTable.databaseName()),
                               false);
        } catch (const db::Error&) {
        }
        return;
    }
    db::Connection& c = *personTable.session().connection(personTable.databaseName());
    if (data::SalaryProtected(c)) data::UseAdminRole(c, true);
}

}  // namespace personnel
