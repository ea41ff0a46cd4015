#pragma once

#include <QString>

#include "tools/toolcontext.h"

namespace tools {

// import-csv: the rows of the CSV file at path into the table, all or none;
// each row as a post in the program would (the suite's rules), unless raw.
// Waits up to waitSeconds for another import of the database to end.
int ImportCsv(Target& t, const QString& name, const QString& path, bool raw, int waitSeconds);

}  // namespace tools
