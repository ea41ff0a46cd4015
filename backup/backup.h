#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include "db/session.h"

// Backup and restore of a whole database, the layer's own tables (index
// catalogue, change history) included, with the settings files beside it,
// in one archive file: a POSIX ustar tar that these functions write and read
// themselves.
//
// The archive holds
//   database/tarvenor.db     SQLite: a copy made through the online backup
//                            API, consistent while others write;
//   tables/NNNN.copy         PostgreSQL: each table of the database's schema
//                            as COPY text, all read in one read-only,
//                            repeatable-read transaction;
//   settings/NAME            the main settings file (TARVENOR.INI), the
//                            users' own files and the key file of the
//                            settings folder;
//   varorer-backup.json      last: the backend, each table's definition and
//                            row count, each member's size and SHA-256.
// A member whose size or digest differs, a missing description or a cut
// archive is refused before anything is changed.
//
// Every failure throws db::Error with a Norwegian text that says what went
// wrong; nothing half-done is left behind.
namespace backup {

struct BackupSummary {
    QString file;
    QString backend;  // "sqlite", "postgresql"
    int tables = 0;
    qint64 rows = 0;
    QStringList settings;  // the settings files taken along, by name
};

// Writes the archive of the alias's database. The file must not exist: it
// is made with env::OpenFileSafely (CreateNew, env::NewDataFileMode of its
// folder), so no link is followed and the mode is exact. A failure removes
// the file again. settingsFolder: where the settings files are read from;
// empty for the folder the program uses (env::Env().EtcFolder, opened as
// the program would when it is not open yet).
BackupSummary WriteBackup(db::Session& session, const QString& alias, const QString& path,
                          const QString& settingsFolder = QString());

struct RestoreSummary {
    QString backend;
    int tables = 0;
    qint64 rows = 0;
    QStringList settingsWritten;  // settings files written into the folder
    QStringList settingsKept;     // left as they were (they exist; no replace)
    QStringList problems;         // what the check found afterwards; empty: all agree
};

// Reads and verifies the whole archive, then puts its database into the
// alias's: a database of the same backend that has no rows in any of the
// suite's or the layer's tables (tables `init` made may stand). A database
// with rows is refused unless replace is set; then its tables are replaced.
// On PostgreSQL all of it is one transaction; on SQLite the backup API
// writes the file in one step. Settings files that are missing in the
// folder are written; existing ones are replaced only with replace. At
// the end the stored tables are checked against their declarations as the
// `check` command does (problems).
RestoreSummary RestoreBackup(db::Session& session, const QString& alias, const QString& path,
                             bool replace, const QString& settingsFolder = QString());

// Reads and verifies the whole archive as RestoreBackup does first, and
// nothing more: db::Error when it is damaged or cut.
void VerifyBackup(const QString& path);

// The commands of varorer-db: what was done on out, the exit code (restore:
// 1 when the check found differences). Failures throw db::Error.
int BackupCommand(db::Session& session, const QString& alias, const QString& path,
                  QTextStream& out);
int RestoreCommand(db::Session& session, const QString& alias, const QString& path, bool replace,
                   QTextStream& out);

}  // namespace backup
