#pragma once

#include <QJsonObject>
#include <QString>

namespace testsupport {

// A spreadsheet file as a reader other than ours finds it (openpyxl under
// /usr/bin/python3): {"title": the sheet's name, "widths": [column widths],
// "rows": [[cell, ...], ...]}, each cell null or one of {"text", "bold"},
// {"number", "format"}, {"date" (ISO form), "format"}. A file the reader
// refuses fails the test and gives an empty object.
QJsonObject ReadWorkbook(const QString& path);

}  // namespace testsupport
