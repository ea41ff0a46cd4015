#pragma once

#include <QStringList>
#include <memory>

namespace personnel {
class TAnsattVindu;
}
namespace data {
class TDataFiler;
}
namespace dialogs {
class TAliasdialog;
class TVisProsessForm;
}  // namespace dialogs
namespace print {
class TPrintForm;
}

namespace app {

// The long-lived objects of a run, created in the program's order: the
// personnel window, the data module (whose creation logs in, connects and
// opens the table set), the progress window, the print preview. Destroyed
// before the closing work of the environment: the windows first (placements
// stored), then the data module (tables closed).
class ProgramWindows {
  public:
    explicit ProgramWindows(const QStringList& arguments);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    personnel::TAnsattVindu& mainWindow() { return *m_mainWindow; }
    data::TDataFiler& dataModule() { return *m_dataModule; }
    void destroy();

  private:
    std::unique_ptr<personnel::TAnsattVindu> m_mainWindow;
    std::unique_ptr<dialogs::TAliasdialog> m_aliasDialog;
    std::unique_ptr<data::TDataFiler> m_dataModule;
    std::unique_ptr<dialogs::TVisProsessForm> m_progress;
    std::unique_ptr<print::TPrintForm> m_preview;
};

}  // namespace app
