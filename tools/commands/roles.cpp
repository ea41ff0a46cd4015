// roles: the server's own rights on the salary fields (data/salaryroles.h):
// who is in the two group roles, putting the protection on or off, and
// making a login role a member.

#include "data/salaryroles.h"
#include "db/session.h"
#include "db/types.h"
#include "tools/command.h"
#include "tools/toolcontext.h"

namespace tools::commands {

// Every check on the options stands before Connect(), so a wrong combination is refused without a
// session being opened.
int roles(const Invocation& invocation) {
    const Options& o = invocation.options;
    // Each option counts as 0 or 1, so --protect-salary together with --add gives 2 and is
    // refused. None at all gives 0 and falls through to the listing at the end.
    const int actions = int(o.protectSalary) + int(o.unprotect) + int(!o.addRole.isEmpty());
    if (actions > 1)
        throw db::Error(
            QStringLiteral("roles tar bare ett av --protect-salary, --unprotect og --add"));
    if (o.admin && o.addRole.isEmpty()) throw db::Error(QStringLiteral("--admin hører til --add"));
    if (!o.server) throw db::Error(QStringLiteral("roles virker bare på en server (--server)"));
    Target t = Connect(o, false);
    auto c = t.session->connection(t.alias);
    // At most one of the three branches below can be taken, and each returns, so a change of
    // rights is never followed by the listing.
    if (o.protectSalary) {
        data::ApplyStatements(*c, data::ProtectSalaryStatements(*c));
        out() << "roles: bare " << data::kAdminsRole << " leser lønnsfeltene i " << t.alias
              << Qt::endl;
        return 0;
    }
    if (o.unprotect) {
        data::ApplyStatements(*c, data::UnprotectSalaryStatements(*c));
        out() << "roles: lønnsfeltene i " << t.alias << " er ikke lenger vernet" << Qt::endl;
        return 0;
    }
    if (!o.addRole.isEmpty()) {
        // --admin chooses the role here and again in the message below; the two must agree.
        data::ApplyStatements(*c, data::AddMemberStatements(o.addRole, o.admin));
        out() << "roles: " << o.addRole << " er medlem av "
              << (o.admin ? data::kAdminsRole : data::kUsersRole) << Qt::endl;
        return 0;
    }
    // Reached only when no action was asked for: one status line, then one line of name;role for
    // each member.
    out() << "roles: lønnsfeltene i " << t.alias
          << (data::SalaryProtected(*c) ? " er vernet" : " er ikke vernet") << Qt::endl;
    for (const data::RoleMember& m : data::SalaryRoleMembers(*c))
        out() << m.name << ';' << (m.admin ? data::kAdminsRole : data::kUsersRole) << Qt::endl;
    return 0;
}

}  // namespace tools::commands
