// backup and restore: the whole database and the settings files in one
// archive, and back.

#include "backup/backup.h"

#include "db/session.h"
#include "tools/command.h"
#include "tools/toolcontext.h"

namespace tools::commands {

int backup(const Invocation& invocation) {
    Target t = Connect(invocation.options, false);
    return ::backup::BackupCommand(*t.session, t.alias, invocation.arguments.at(0), out());
}

int restore(const Invocation& invocation) {
    const QString& file = invocation.arguments.at(0);
    ::backup::VerifyBackup(file);  // before a missing database is made
    Target t = Connect(invocation.options, true);
    return ::backup::RestoreCommand(*t.session, t.alias, file, invocation.options.replace, out());
}

}  // namespace tools::commands
