#pragma once

#include <QString>

#include "env/userdialogs.h"

// The one report of a database failure: a modal error window with the class,
// number and detail from the fixed message tables, and two log lines.
namespace env {

// The server's error numbers (class "FlashFiler"): the number the user sees
// in the window and the log, and the exit code of a start that cannot go on.
enum TableError : int {
    ServerCannotClose = 4097,
    ServerNotFound = 4098,
    SessionNotStarted = 4099,
    TableCannotOpen = 4100,
    DatabaseMissing = 4101,
};

// The window's texts for a number and the caller's two texts.
ErrorReport BuildErrorReport(int number, const QString& firstText, const QString& secondText);

// Silent while QuietTableErrors is set; once ProgramStopping is set it only
// logs, without the window.
void ReportTableError(int number, const QString& firstText, const QString& secondText);

// Why the server refused a write of the table (its role may only read it),
// in the user's words: one text for a change, a new record and a delete.
QString RefusedWriteText(const QString& table);

// The message tables, by number (empty outside their range).
QString WinDosMessage(int number);
QString ServerMessage(int number);
QString BdeMessage(int number);

}  // namespace env
