#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "db/connection.h"
#include "db/field.h"

// The columns of a stored table the connection's role may not read or may
// not change, as the server's column rights say. A database that keeps
// salaries behind such rights (varorer-db roles --protect-salary) gives an
// ordinary role neither on them; everywhere else every column is open.
namespace db {

struct ColumnRights {
    QSet<QString> unreadable;  // stored names, as the server spells them
    QSet<QString> unwritable;  // without UPDATE (the unreadable among them)
    bool open() const { return unreadable.isEmpty() && unwritable.isEmpty(); }
};

// Asked once, when a table opens; on SQLite (no column rights) everything
// is open.
ColumnRights ReadColumnRights(Connection& connection, const QString& storedName);

// A table's fields under the rights: an unreadable field loses its stored
// column (it is neither read nor written, so it reads as empty), and every
// field the role may not change is read-only.
void ApplyColumnRights(const ColumnRights& rights, std::vector<std::unique_ptr<Field>>& fields,
                       QStringList& columns);

}  // namespace db
