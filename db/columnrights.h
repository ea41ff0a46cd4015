#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "db/field.h"

// The columns of a stored table the connection's role may not read, as the
// server's column rights say. A database that keeps salaries behind such
// rights (varorer-db roles --protect-salary) gives an ordinary role neither
// SELECT nor UPDATE on them; everywhere else every column can be read.
namespace db {

// A table's fields under the rights: an unreadable field loses its stored
// column (it is neither read nor written, so it reads as empty) and is
// read-only. A column the role may read but not change stays as it was:
// the server refuses the post, and says so.
void ApplyColumnRights(const QSet<QString>& unreadable, std::vector<std::unique_ptr<Field>>& fields,
                       QStringList& columns);

}  // namespace db
