#include "app/programstart.h"

#include "data/datafile.h"
#include "dialogs/Dbdialog.h"
#include "dialogs/Prosess.h"
#include "login/bruker.h"
#include "personnel/Personal.h"
#include "print/utskrift.h"

namespace app {

ProgramWindows::ProgramWindows(const QStringList& arguments) {
    m_mainWindow = std::make_unique<personnel::TAnsattVindu>();
    m_aliasDialog = std::make_unique<dialogs::TAliasdialog>(m_mainWindow.get());
    m_dataModule = std::make_unique<data::TDataFiler>();
    data::SetDataFiler(m_dataModule.get());
    m_dataModule->DataFilerCreate(arguments, [&arguments](data::LoginResult* result) {
        return login::ShowLogin(arguments, &result->password);
    });
    m_mainWindow->attachDataModule(m_dataModule.get());
    // The program's own progress window, kept hidden; each progress report
    // shows a window of its own.
    m_progress = std::make_unique<dialogs::TVisProsessForm>(m_mainWindow.get());
    m_progress->hide();
    // Hidden until a caller shows a page.
    m_preview = std::make_unique<print::TPrintForm>();
}

ProgramWindows::~ProgramWindows() {
    destroy();
}

void ProgramWindows::destroy() {
    m_preview.reset();  // stores the zoom and its placement
    m_progress.reset();
    if (m_mainWindow) m_mainWindow->attachDataModule(nullptr);
    m_aliasDialog.reset();
    m_mainWindow.reset();
    if (data::DataFiler() == m_dataModule.get()) data::SetDataFiler(nullptr);
    m_dataModule.reset();
}

}  // namespace app
