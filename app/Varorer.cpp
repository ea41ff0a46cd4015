// The program entry: start-up, the long-lived windows, the message loop and
// the closing work, in that order.

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <exception>

#include "app/programstart.h"
#include "app/signals.h"
#include "data/datafile.h"
#include "db/postgres/pgconnection.h"
#include "dialogs/Infodlg.h"
#include "dialogs/qtuserdialogs.h"
#include "env/environment.h"
#include "env/textfil.h"
#include "mail/SendSMTP.h"
#include "net/ftpsetup.h"
#include "personnel/Personal.h"
#include "platform/environ.h"
#include "print/sHtml.h"
#include "print/tablelisting.h"
#include "settingsdialog/Timesetu.h"
#include "ui/guard.h"
#include "ui/translations.h"

namespace {

// The last resort against an exception reaching Qt, which is not
// exception-safe: the failure is logged and shown, and the program goes on.
class VarorerApplication final : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            report(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            report(QStringLiteral("ukjent feil"));
        }
        return false;
    }

  private:
    static void report(const QString& text) { ui::showError(text); }
};

}  // namespace

int main(int argc, char** argv) {
    platform::SettleLocalTimeZone();
    VarorerApplication application(argc, argv);
    // Every window of the program carries its icon, the error boxes of the
    // start included.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/varorer-48.png")));
    const ui::QtTranslations qtTexts;
    dialogs::QtUserDialogs userDialogs;
    env::SetUserDialogs(&userDialogs);

    env::StartEnvironment(QApplication::arguments().mid(1));
    if (qtTexts.language().isEmpty())
        env::WriteLog(QStringLiteral(
            "ADVARSEL: Qt-tekster vises på engelsk: qt6-translations-l10n er ikke installert"));
    QApplication::setApplicationName(QStringLiteral("varorer"));
    QApplication::setApplicationDisplayName(env::ApplicationTitle());
    QApplication::setDesktopFileName(QStringLiteral("varorer"));

    bool loopRunning = false;
    std::unique_ptr<app::ProgramWindows> windows;
    env::SetTerminateHandler([&loopRunning] {
        if (loopRunning) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    env::SetBeforeEndHandler([&windows] { windows.reset(); });
    app::TerminationSignals terminationSignals(
        [&windows] {
            // From here on no table opens, and a table error is only logged:
            // nobody is there to answer its window.
            env::Env().ProgramStopping = true;
            // Modal dialogs first, then the main window, as if the user closed it.
            dialogs::closeOpenModalDialogs();
            QTimer::singleShot(0, qApp, [&windows] {
                if (windows) windows->mainWindow().close();
                env::RequestTerminate();
            });
        },
        // At once, even while a call waits for the server: the closing work
        // must end within the time-out.
        []() noexcept { db::PgStopWaiting(); });

    mail::InstallMailWindow();
    net::UseFtpSetupDialog();
    // The mail window offers the settings dialog's mail page when no server is set.
    mail::SetMailSettingsOpener(
        [] { return settingsdialog::ShowSettingsDialog(nullptr, QStringLiteral("E-post")); });
    print::InstallTableListingCommand();
    windows = std::make_unique<app::ProgramWindows>(QApplication::arguments().mid(1));
    // The table information leaves out what administrator mode hides.
    dialogs::InstallTableInfoCommand(dialogs::SensitiveData{
        [&windows](const db::Table& table) {
            return windows && &table == &windows->dataModule().PersonTable() &&
                   !windows->mainWindow().administratorMode();
        },
        personnel::TAnsattVindu::coveredFields()});
    print::InstallHtmlExportCommand();
    int code = 0;
    if (!env::Env().TerminateRequested) {
        windows->mainWindow().show();
        loopRunning = true;
        code = QApplication::exec();
        loopRunning = false;
    }
    // The windows are gone: what fails while the tables close is logged.
    env::Env().ProgramStopping = true;
    windows.reset();
    env::SetTerminateHandler(nullptr);
    env::SetBeforeEndHandler(nullptr);
    env::StopEnvironment();
    env::SetUserDialogs(nullptr);
    return code;
}
