#pragma once

#include <QStringList>

class QWidget;

namespace db {
class Table;
}

namespace personnel {

// "Eksporter til regneark…": asks for a file (its filter chooses .xlsx or
// CSV) and writes the rows the list shows, without the fields in leftOut.
void ExportListToSheet(db::Table& table, const QStringList& leftOut, QWidget* parent);

}  // namespace personnel
