/*
 * Reads a spreadsheet by running a short Python script over it and parsing the JSON the script
 * prints. A timeout, a failed script or malformed JSON marks the test failed without stopping it,
 * and the caller gets an empty object.
 */
#include "tests/support/sheetreader.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QProcess>

namespace testsupport {
namespace {

// Reads the active sheet only. Booleans are tested before numbers because Python's bool is a kind
// of int; they come out as {"bool": v}, a form of their own.
constexpr const char* kReader = R"(
import datetime, json, sys
import openpyxl
from openpyxl.utils import get_column_letter
sheet = openpyxl.load_workbook(sys.argv[1]).active
rows = []
for row in sheet.iter_rows():
    cells = []
    for c in row:
        v = c.value
        if v is None:
            cells.append(None)
        elif isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
            cells.append({"date": v.isoformat(), "format": c.number_format})
        elif isinstance(v, bool):
            cells.append({"bool": v})
        elif isinstance(v, (int, float)):
            cells.append({"number": v, "format": c.number_format})
        else:
            cells.append({"text": v, "bold": bool(c.font.b)})
    rows.append(cells)
widths = [sheet.column_dimensions[get_column_letter(i + 1)].width
          for i in range(sheet.max_column)]
print(json.dumps({"title": sheet.title, "rows": rows, "widths": widths}))
)";

}  // namespace

QJsonObject ReadWorkbook(const QString& path) {
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    // Also false when Python could not be started. After the kill, the second wait lets the
    // process end before the QProcess is destroyed.
    if (!reader.waitForFinished(120000)) {
        ADD_FAILURE() << "openpyxl did not answer";
        reader.kill();
        reader.waitForFinished();
        return {};
    }
    const QByteArray said = reader.readAllStandardError();
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl refused " << path.toStdString() << ": " << said.toStdString();
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reader.readAllStandardOutput(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

}  // namespace testsupport
