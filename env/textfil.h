#pragma once

#include <QString>

// The log: one line per call, time-stamped, opened and closed around every
// line so that others can read it at any time.
namespace env {

void WriteLog(const QString& text);
void ClearLog();
void WriteLoginLine();
int ErrorCount();
int WarningCount();
void ResetLogCounters();  // tests

}  // namespace env
