// varorer-db: creates, fills, checks, imports and exports the suite's tables
// in a local database folder or a PostgreSQL database. The commands are the
// rows of tools/command.h; here the command line is read and dispatched.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <exception>
#include <memory>

#include "db/types.h"
#include "platform/environ.h"
#include "tools/command.h"
#include "tools/options.h"
#include "tools/toolcontext.h"

namespace {

using tools::err;

// The words of "init tar ingen argumenter".
QString argumentCount(int n) {
    return n == 0   ? QStringLiteral("ingen argumenter")
           : n == 1 ? QStringLiteral("ett argument")
                    : QStringLiteral("%1 argumenter").arg(n);
}

// Reads the command line, runs its command and gives the exit code: 0 done,
// 1 the command failed, 2 a wrong command line.
int dispatch() {
    QCommandLineParser args;
    tools::AddOptions(args);
    if (!args.parse(QCoreApplication::arguments())) {
        err() << "varorer-db: " << tools::ParseErrorText(args) << "; se --help" << Qt::endl;
        return 2;
    }
    if (args.isSet(QStringLiteral("help"))) {
        tools::out() << tools::HelpText() << Qt::flush;
        return 0;
    }
    const std::optional<tools::Options> options = tools::ReadOptions(args);
    if (!options) {
        err() << "varorer-db: valget --wait må være et helt antall sekunder; se --help" << Qt::endl;
        return 2;
    }
    QStringList pos = args.positionalArguments();
    if (pos.isEmpty()) {
        err() << "varorer-db: ingen kommando er gitt; se --help" << Qt::endl;
        return 2;
    }
    const QString name = pos.takeFirst();
    const tools::Command* command = tools::FindCommand(name);
    if (!command) {
        err() << "varorer-db: ukjent kommando " << name << "; se --help" << Qt::endl;
        return 2;
    }
    if (pos.size() < command->arguments.least || pos.size() > command->arguments.most) {
        err() << "varorer-db: " << name << " tar " << argumentCount(command->arguments.most)
              << "; se --help" << Qt::endl;
        return 2;
    }
    try {
        return command->run(tools::Invocation{*options, pos});
    } catch (const db::Error& e) {
        err() << "varorer-db: " << e.text() << Qt::endl;
        return 1;
    } catch (const std::exception& e) {
        err() << "varorer-db: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::SettleLocalTimeZone();
    // A command that draws (the demo's portraits need fonts) gets a
    // windowless Gui object, the others none.
    bool drawing = false;
    for (int i = 1; i < argc; ++i) {
        const tools::Command* command = tools::FindCommand(QString::fromLocal8Bit(argv[i]));
        drawing = drawing || (command && command->drawing);
    }
    std::unique_ptr<QCoreApplication> application;
    if (drawing) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            static QTemporaryDir runtime;
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        }
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("varorer-db"));
    return dispatch();
}
