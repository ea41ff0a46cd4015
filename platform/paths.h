#pragma once

#include <QString>

// Where the Windows folders of the suite are on this system. Paths use "/";
// a folder path the program passes around ends in "/".
namespace platform {

// APPDATA when set, else XDG_DATA_HOME, else ~/.local/share; no trailing "/".
QString appDataFolder();
// TEMP, else TMPDIR, else /tmp; no trailing "/".
QString tempFolder();
// The user's home folder.
QString homeFolder();
// The XDG configuration folder (XDG_CONFIG_HOME, else ~/.config).
QString configFolder();
// The XDG desktop folder (xdg-user-dir DESKTOP, else ~/Desktop), ending in "/".
QString desktopFolder();
// Full path of the running program file.
QString programFilePath();

// The folder part of a path, ending in "/".
QString folderOf(const QString& path);
// A folder path with exactly one trailing "/" (an empty path stays empty).
QString withTrailingSlash(const QString& folder);

// Windows finds files whatever their letter case: the path of the entry of
// folder whose name is name, preferring an exact match, else one that differs
// only in letter case; else folder + name.
QString findFileIgnoringCase(const QString& folder, const QString& name);

}  // namespace platform

namespace platform {
// A file that exists and cannot be written: no write permission bit is set,
// or the process has no write access. Root counts a file of mode 0444 as
// read-only, as Windows does a file with the read-only attribute.
bool isReadOnlyFile(const QString& path);
}  // namespace platform
