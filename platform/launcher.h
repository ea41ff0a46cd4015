#pragma once

#include <QString>
#include <QStringList>

// The shell's "open" action: run a program, open a document in its program,
// a folder in the file manager, a web or mailto: address in its handler.
namespace platform {

class Launcher {
  public:
    virtual ~Launcher() = default;
    // Starts the action and returns without waiting; false when it could not
    // be started at all.
    virtual bool launch(const QString& file, const QString& parameters, const QString& folder) = 0;
};

// The launcher the program uses; the desktop one unless a test set another.
Launcher& launcher();
// Replaces the launcher (nullptr restores the desktop one). Not owned.
void setLauncher(Launcher* replacement);

// Starts programs detached and hands documents, folders and addresses to
// xdg-open. "explorer.exe" means the file manager and "notepad.exe" the text
// editor; a trailing ".exe" is dropped from program names.
class DesktopLauncher final : public Launcher {
  public:
    bool launch(const QString& file, const QString& parameters, const QString& folder) override;

    // What launch() would start: the program and its arguments.
    struct Command {
        QString program;
        QStringList arguments;
    };
    static Command commandFor(const QString& file, const QString& parameters);
};

}  // namespace platform
