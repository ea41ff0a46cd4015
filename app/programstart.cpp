#include "app/programstart.h"

#include "personnel/Personal.h"

namespace app {

ProgramWindows::ProgramWindows() : m_mainWindow(std::make_unique<TAnsattVindu>()) {}

ProgramWindows::~ProgramWindows() { destroy(); }

void ProgramWindows::destroy() { m_mainWindow.reset(); }

}  // namespace app
