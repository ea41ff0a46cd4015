/*
 * Opens the database that the options name and gives the commands their shared streams and
 * lookups. Connect builds the data module, activates its engine and session and only then settles
 * the alias. The lookups turn an unknown table or column into a db::Error, so callers need no
 * check of their own.
 */
#include "tools/toolcontext.h"

#include <unistd.h>

#include <QDir>
#include <QFile>

#include "data/schema.h"
#include "db/clientconfig.h"
#include "db/engine.h"
#include "db/session.h"
#include "db/types.h"
#include "platform/paths.h"

namespace tools {

Target Connect(const Options& options, bool create) {
    Target t;
    t.module = std::make_unique<data::TDataFiler>();
    t.engine = &t.module->StavhallEngine();
    t.session = &t.module->Serversession();
    t.alias = options.alias;
    // The server settings go in before setActive, so that the engine starts with them.
    if (options.server) {
        t.engine->setProtocol(QString::fromLatin1(db::kTcpIp));
        t.engine->setServerName(*options.server);
        t.engine->setUserName(options.user);
    }
    t.engine->setActive(true);
    t.session->setActive(true);
    if (t.engine->isSingleUser()) {
        QString folder = options.folder;
        if (folder.isEmpty())
            folder = platform::appDataFolder() + QStringLiteral("/Tarvenor/data/ff2");
        folder = QDir(folder).absolutePath();
        const QString known = t.session->resolveAlias(t.alias);
        // Compared as folders, so an alias registered for another folder is registered anew for
        // this one, while a matching one is left alone unless its file is missing.
        const bool sameFolder =
            !known.isEmpty() && QDir(db::ClientConfigAliasFolder(known)) == QDir(folder);
        // A known alias whose file was deleted is made again by init: adding
        // it once more creates the folder and the file.
        const bool missing = !QFile::exists(db::SingleUserDatabaseFile(folder));
        if (!create && missing) {
            throw db::Error(QStringLiteral("Ingen database i ") + folder +
                            QStringLiteral(" (kjør init først)"));
        }
        if (!sameFolder || missing) t.session->addAlias(sameFolder ? known : t.alias, folder);
    } else if (!t.session->isAlias(t.alias)) {
        if (!create) throw db::Error(QStringLiteral("Databasen finnes ikke: ") + t.alias);
        t.session->addAlias(t.alias, QString());
    }
    return t;
}

// One static stream serves all callers, so their buffered text keeps its order.
QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}
QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

const db::TableDef& tableDef(const QString& name) {
    const db::TableDef* def = data::FindTable(name);
    if (!def) throw db::Error(QStringLiteral("Ukjent tabell: ") + name);
    return *def;
}

bool onTerminal(int fd) {
    return isatty(fd) == 1;
}

// The stored column of each field, matched without regard to letter case
// as the table matches them.
QStringList storedColumns(db::Connection& c, const QString& storedTable,
                          const QList<db::Field*>& fields) {
    const QStringList stored = c.columnNames(storedTable);
    QStringList columns;
    // The result follows the order of fields, not that of the stored table; callers pair the two
    // lists by position.
    for (const db::Field* f : fields) {
        QString column;
        for (const QString& s : stored) {
            if (s.compare(f->name(), Qt::CaseInsensitive) == 0) column = s;
        }
        if (column.isEmpty()) throw db::Error(QStringLiteral("Ukjent felt: ") + f->name());
        columns << column;
    }
    return columns;
}

}  // namespace tools
