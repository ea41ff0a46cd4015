#pragma once

#include <QString>

class QWidget;

namespace db {
class Table;
}

// The program's backups of the database the personnel table lives in: the
// one the user asks for from the menu, and the automatic one when the
// program ends.
namespace personnel {

// "Sikkerhetskopi…": asks for the file (offering a dated name in the backup
// folder), writes the backup with the busy cursor and tells where it went.
// A failure is shown and logged with "FEIL:"; nothing half-written stays.
void BackupFromMenu(db::Table& personTable, QWidget* parent);

// When the setting asks for it: the day's automatic copy and the number of
// copies kept. Never throws; a failure is logged with "FEIL:" so that the
// program still ends.
void BackupAtProgramEnd(db::Table& personTable);

}  // namespace personnel
