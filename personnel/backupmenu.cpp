/*
 * Writes backups of the database behind the personnel table, on request from the menu and
 * unattended when the program ends. Both ways use the backup folder, show the busy cursor while
 * writing and log the outcome. The menu way lets the user pick the file and reports in a message,
 * while the automatic way follows the settings and reports to the log alone.
 */
#include "personnel/backupmenu.h"

#include <stdio.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "backup/autobackup.h"
#include "backup/backup.h"
#include "db/table.h"
#include "db/types.h"
#include "env/catalogue.h"
#include "env/folders.h"
#include "env/textfil.h"
#include "env/userdialogs.h"
#include "ui/filepicker.h"

namespace personnel {
namespace {

const QString& caption() {
    static const QString text = QStringLiteral("Sikkerhetskopi");
    return text;
}

}  // namespace

void BackupFromMenu(db::Table& personTable, QWidget* parent) {
    const QString folder = env::AppFolder(QStringLiteral("backup"));
    const ui::FileChoice choice = ui::PickFile(
        parent,
        {.access = ui::FileAccess::Save,
         .caption = QStringLiteral("Sikkerhetskopi av databasen"),
         .filters = {QStringLiteral("Sikkerhetskopi (*.tar)")},
         .start = QDir(folder).filePath(backup::ManualBackupName(QDateTime::currentDateTime()))});
    if (!choice.chosen()) return;
    // The archive is only ever made new: one the user chose to replace is
    // written beside it first and takes its place when complete, so a
    // failure leaves the old one as it was.
    const QFileInfo existing(choice.path);
    // exists() follows a link, so a link whose target is gone would look like a free name;
    // isSymLink() catches that case.
    const bool replacing = existing.exists() || existing.isSymLink();
    // Replacing a.tar writes a.tar.ny first. It lies in the same folder, so the rename below stays
    // within one directory.
    const QString target = replacing ? choice.path + QStringLiteral(".ny") : choice.path;
    try {
        // The inner block ends the busy cursor before any message is shown.
        backup::BackupSummary summary;
        {
            env::BusyCursor busy;
            summary =
                backup::WriteBackup(personTable.session(), personTable.databaseName(), target);
        }
        // The C function replaces an existing file, which QFile::rename refuses to do.
        if (replacing && ::rename(QFile::encodeName(target).constData(),
                                  QFile::encodeName(choice.path).constData()) != 0) {
            // The reason is read before the file is removed, as that call may change errno.
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            QFile::remove(target);
            throw db::Error(QStringLiteral("Kan ikke erstatte ") + choice.path +
                            QStringLiteral(": ") + reason);
        }
        // The user and the log are told the chosen name, not the temporary one.
        summary.file = choice.path;
        env::WriteLog(QStringLiteral("Sikkerhetskopi skrevet til ") + summary.file);
        env::ShowMessageForm(
            QStringLiteral("Sikkerhetskopien er skrevet til"), summary.file,
            QStringLiteral("%1 tabeller, %2 rader").arg(summary.tables).arg(summary.rows),
            env::MessageKind::Information);
    } catch (const db::Error& e) {
        // Only db::Error is reported here; other exceptions go on to the guard around the menu
        // entry.
        env::WriteLog(QStringLiteral("FEIL: Sikkerhetskopi til ") + choice.path +
                      QStringLiteral(": ") + e.text());
        env::Dialogs().showErrorBox(
            caption(), QStringLiteral("Sikkerhetskopien ble ikke skrevet.\n") + e.text());
    }
}

void BackupAtProgramEnd(db::Table& personTable) {
    using env::Key;
    const int keep = env::value::Int(Key::DataBaseBackupAntall);
    // Both settings have to agree: with the flag on and a count of 0 or less nothing is written or
    // removed.
    if (!env::value::Flag(Key::DataBaseAutoBackup) || keep <= 0) return;
    const QString folder = env::AppFolder(QStringLiteral("backup"));
    try {
        env::BusyCursor busy;
        const backup::AutomaticBackup done = backup::WriteAutomaticBackup(
            personTable.session(), personTable.databaseName(), folder, keep, QDate::currentDate());
        // An empty name means that no copy was written this time, so there is nothing to log.
        if (!done.written.isEmpty())
            env::WriteLog(QStringLiteral("Sikkerhetskopi skrevet til ") + done.written);
        // The removed copies come as bare names, so the folder is put in front for the log.
        for (const QString& name : done.removed)
            env::WriteLog(QStringLiteral("Sletter gammel sikkerhetskopi ") + folder + name);
    } catch (const std::exception& e) {
        // A db::Error carries its text as a QString; for other exceptions what() is read in the
        // local 8-bit encoding.
        const auto* error = dynamic_cast<const db::Error*>(&e);
        env::WriteLog(QStringLiteral("FEIL: Automatisk sikkerhetskopi i ") + folder +
                      QStringLiteral(": ") +
                      (error ? error->text() : QString::fromLocal8Bit(e.what())));
    }
}

}  // namespace personnel
