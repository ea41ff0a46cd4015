#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>

// The application folder tree below APPDATA/Tarvenor/, each folder recorded
// in section "FOLDERS" under its name followed by "_folder".
namespace env {

// APPDATA followed by "/Tarvenor/".
QString BaseFolder();
QString AppFolder(const QString& name);
void SetFolderSetting(const QString& name, const QString& path);
QString LogFolder();
QString ProgramFolder();
void CreateFolderTree();
// The 24 folders of the tree, in creation order.
const QStringList& FolderTreeNames();
// mode as mkdir(2) takes it, narrowed by the umask.
void mkdirsafe(const QString& path, mode_t mode = 0777);
// Empties a folder recursively and keeps it; never follows a symbolic link
// out of the folder (a link is removed, not what it points at).
void DeleteFolderContents(const QString& folder);
void CleanTemporaryFiles(bool includeSystem);
QString StandardTextsFile();

// A folder key name ("export\html") as a relative path ("export/html").
QString FolderNameToPath(const QString& name);

}  // namespace env
