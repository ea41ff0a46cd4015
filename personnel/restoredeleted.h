#pragma once

#include <QString>

namespace db {
class Table;
}

namespace personnel {

class HistoryWindow;

// The change-history window's deleted employees: "Vis slettede ansatte"
// lists the employees whose record was deleted, the window shows the
// chosen one's history, and "Gjenopprett" puts the record back from it.
// Restoring writes the personnel table, which only administrator mode may
// do; the salary values stay hidden outside it as everywhere in the window.
void ArmDeletedEmployees(HistoryWindow& window, db::Table& personTable, bool administratorMode);

}  // namespace personnel
