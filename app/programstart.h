#pragma once

#include <memory>

class TAnsattVindu;

namespace app {

// The long-lived windows of a run, created in the program's order and
// destroyed before the closing work of the environment.
class ProgramWindows {
public:
    ProgramWindows();
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    TAnsattVindu& mainWindow() { return *m_mainWindow; }
    // Destroys the windows now (also called by the destructor).
    void destroy();

private:
    std::unique_ptr<TAnsattVindu> m_mainWindow;
};

}  // namespace app
