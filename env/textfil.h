#pragma once

#include <QString>

// The log: one line per call, time-stamped, opened and closed around every
// line so that others can read it at any time.
namespace env {

void WriteLog(const QString& text);
// A line said before the start-up has chosen the log file is kept and
// written by WriteHeldLogLines once it has; with the log chosen it is written
// at once.
void WriteLogWhenOpen(const QString& text);
void WriteHeldLogLines();
void ClearLog();
void WriteLoginLine();
int ErrorCount();
int WarningCount();
void ResetLogCounters();  // tests; also drops held lines

}  // namespace env
