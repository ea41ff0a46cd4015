#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "db/connection.h"

// Salaries kept behind the server's own rights: two group roles, the
// ordinary users of the register and its administrators. Only the
// administrators may read and change the covered fields of the personnel
// table (the fields administrator mode shows), and read the history rows
// of those fields. PostgreSQL only; a database without it is as before.
namespace data {

inline constexpr const char* kUsersRole = "varorer_users";
inline constexpr const char* kAdminsRole = "varorer_admins";

// The stored columns of the personnel table that only administrators read.
QStringList CoveredColumns(db::Connection& connection);

// The statements that put the protection on, and take it off again (the
// group roles and their members stay); run in one transaction by
// ApplyStatements. The history table is made first when missing.
QStringList ProtectSalaryStatements(db::Connection& connection);
QStringList UnprotectSalaryStatements(db::Connection& connection);
// Membership of the login role (an identifier, quoted) in the users' group,
// with admin also in the administrators' (the groups made when missing).
QStringList AddMemberStatements(const QString& role, bool admin);
void ApplyStatements(db::Connection& connection, const QStringList& statements);

// Whether the database keeps the covered fields from the ordinary users.
bool SalaryProtected(db::Connection& connection);

struct RoleMember {
    QString name;
    bool admin = false;
};
// The login roles in either group, by name.
QList<RoleMember> SalaryRoleMembers(db::Connection& connection);

// Administrator mode on a protected database: the login role must be a
// member of the administrators' group (throws db::Error naming the role
// otherwise); the connection then works as that group until switched back.
void UseAdminRole(db::Connection& connection, bool on);

}  // namespace data
