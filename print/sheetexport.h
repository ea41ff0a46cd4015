#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace db {
class Field;
class Table;
}  // namespace db

// An open table as a spreadsheet file: the records its cursor walks (its
// index, filter and master link applied), one column per visible field in
// field order, the grid's columns. The program's "Eksporter til regneark…"
// and `varorer-db export-xlsx` write through here.
namespace print {

enum class SheetFormat {
    // An Office Open XML workbook: a header row, dates as dates, numbers as
    // numbers, columns as wide as the fields' display widths.
    Xlsx,
    // UTF-8 with a byte order mark (so that a spreadsheet program reads the
    // letters right), ";" between fields, display texts, CR LF.
    Csv,
};

// The file picker's filters, in the order of SheetFormat.
QStringList SheetFileFilters();
// The form a file name asks for: ".csv" (any letter case) is CSV, all else xlsx.
SheetFormat SheetFormatOfName(const QString& path);

// The columns: the visible fields, in field order, except those named in
// leftOut (the salary fields outside administrator mode).
QList<db::Field*> SheetColumns(db::Table& table, const QStringList& leftOut);

// Writes the file at path, replacing an older one only once the new one is
// whole. The file is made for the user alone (a data file's mode), and a
// link another user planted at the name, or in a folder on the way, is
// refused. The cursor stays where it is. Throws db::Error in Norwegian.
void WriteTableSheet(db::Table& table, const QString& path, SheetFormat format,
                     const QStringList& leftOut);

}  // namespace print
