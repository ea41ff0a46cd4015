#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "db/session.h"

// The program's own backups in the backup folder: the name a copy made
// from the menu is offered under, and the automatic copy at the end of the
// day with the number of copies kept.
namespace backup {

// "sikkerhetskopi-2027-01-02-1645.tar": never taken for an automatic copy,
// so that keeping N automatic copies leaves the user's own alone.
QString ManualBackupName(const QDateTime& when);
// "autokopi-2027-01-02.tar", and whether a name is one of those.
QString AutomaticBackupName(const QDate& day);
bool IsAutomaticBackupName(const QString& name);

struct AutomaticBackup {
    QString written;      // the copy made; empty when the day had one already
    QStringList removed;  // older automatic copies removed, by name
};

// Writes the day's automatic copy of the alias's database into the folder
// unless it holds one already, then keeps the newest `keep` automatic
// copies and removes the older ones. Only regular files of this user whose
// names are automatic-copy names are ever removed; a link is neither
// followed nor removed. Throws db::Error (Norwegian text) when the copy
// cannot be written; nothing is removed then.
AutomaticBackup WriteAutomaticBackup(db::Session& session, const QString& alias,
                                     const QString& folder, int keep, const QDate& today);

// The removal step alone: the names removed.
QStringList RemoveOldAutomaticBackups(const QString& folder, int keep);

}  // namespace backup
