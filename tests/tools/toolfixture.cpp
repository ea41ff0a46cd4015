/*
 * Turns exported CSV text into rows of chosen fields, found by name in the header record, which is
 * itself left out.
 */
#include "tests/tools/toolfixture.h"

namespace tooltest {

QList<QStringList> columnsOf(const QString& csv, const QStringList& names) {
    const QList<tools::CsvRecord> records = tools::ParseCsv(csv);
    QList<QStringList> rows;
    if (records.isEmpty()) return rows;
    for (qsizetype r = 1; r < records.size(); ++r) {
        QStringList row;
        // A name missing from the header gives index -1, and value() then yields an empty string.
        for (const QString& n : names) row << records[r].fields.value(records[0].fields.indexOf(n));
        rows << row;
    }
    return rows;
}

}  // namespace tooltest
