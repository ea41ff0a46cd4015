#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The process-wide environment of a run: filled by StartEnvironment before
// the first window, emptied by StopEnvironment after the last one.
namespace env {

struct EnvironmentState {
    bool LogToFile = false;
    bool VerboseLogging = false;
    QString CommandLineAddress;  // "-ip", at most 15 characters
    QString CommandLineUser;     // "--user", at most 63 characters
    QString EtcFolder;           // the settings folder, ending in "/"
    QString MainSettingsPath = QStringLiteral("TARVENOR.INI");
    QString LogFilePath;           // empty: log lines go nowhere
    bool ProgramStopping = false;  // only ever goes from false to true
    // Set while the table set opens: database failures are only logged.
    bool QuietTableErrors = false;
    // A terminate request made before the message loop runs.
    bool TerminateRequested = false;
    bool InstallRequested = false;  // "-install"
};

EnvironmentState& Env();

// "Rivudaruzovezizi", the caption of the program and of its standard boxes.
QString ApplicationTitle();

// Examines the arguments (without the program name) as the command line.
void ParseCommandLine(const QStringList& arguments);

// The start-up: runs once, before any window exists.
void StartEnvironment(const QStringList& arguments);
// Opens the main settings file the program would use, and nothing more (no
// folders, no log): for tools that read the program's settings.
void OpenProgramSettings();
// The closing work: runs once, after all windows and the data module are gone.
void StopEnvironment();

// Asks the application to terminate: sets TerminateRequested and calls the
// handler the program entry installed (which ends the message loop).
void RequestTerminate();
void SetTerminateHandler(std::function<void()> handler);

// Ends the process at once with the exit code, after the closing work.
[[noreturn]] void EndProgramNow(int exitCode);
// Called by EndProgramNow before the closing work (the program entry closes
// its windows there so that placements are kept).
void SetBeforeEndHandler(std::function<void()> handler);

// Clears the whole state (tests run several start-ups in one process).
void ResetEnvironmentForTests();

}  // namespace env
