#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The tool's CSV: fields separated by ";" (the Norwegian habit, since the
// decimal comma is common in the values), quoted with '"' when they hold a
// separator, a quote or a line break, UTF-8, lines ended by CR LF.
namespace tools {

struct CsvRecord {
    int line = 0;  // the line the record starts on, 1-based
    QStringList fields;
};

// Throws std::runtime_error naming the line for an unterminated quote.
QList<CsvRecord> ParseCsv(const QString& text);
QString CsvLine(const QStringList& fields);

}  // namespace tools
