#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>

// Writing the program's own files (settings, client configuration) so that a
// file is never left half-written where that can be helped, and so that a
// symbolic link someone else could have planted is never written through.
namespace env {

enum class FileWriteStatus { Written, UnsafeLink, Failed };

struct FileWriteResult {
    FileWriteStatus status = FileWriteStatus::Failed;
    // Why nothing was written: the link's reason or the system's message.
    QString message;
    bool written() const { return status == FileWriteStatus::Written; }
};

// Replaces the file's content with bytes. The new content goes to a temporary
// file in the same folder that is renamed over the old one; when the folder
// refuses a temporary file (no write access to the folder, the file itself
// writable) the file is written in place instead. An existing file keeps its
// permissions. A path that UnsafeLinkReason refuses is left alone: an
// "ADVARSEL:" line is logged and the result is UnsafeLink.
FileWriteResult WriteFileSafely(const QString& path, const QByteArray& bytes);

// Why writing to path could end up in a file chosen by another user, in
// Norwegian; empty when the path may be written. Every symbolic link met on
// the way to the file (in the folders of the path as well as the file
// itself) must be owned by this user or by root, and must lie in a folder
// that no other user can change: owned by this user or root and not writable
// by group or others, as OpenSSH asks of its files. A folder with the sticky
// bit, such as /tmp, lets others add entries but not remove or rename ours:
// there a link of this user counts as safe, a link of anyone else does not.
// The check and the write are two steps; a link put in between is not seen.
QString UnsafeLinkReason(const QString& path);

// Why the file at path, which the program would read its settings from, may
// hold what another user put there, in Norwegian; empty when it is the
// user's own. A file of another user (root excepted), one that others may
// write to, and one in a folder where others could replace it are refused,
// as is a path that UnsafeLinkReason refuses.
QString UntrustedFileReason(const QString& path);

// How a file the program writes into itself is opened.
enum class OpenIntent {
    Append,     // at the end of the file, which is made when missing
    Reuse,      // as it is, made when missing (a lock file)
    Truncate,   // emptied, made when missing
    CreateNew,  // only a name not taken yet: a taken one fails with EEXIST
};

struct OpenedFile {
    int fd = -1;     // the caller's to close
    int error = 0;   // errno when the system refused it
    QString reason;  // why it was refused, in Norwegian
    bool created = false;
    bool ok() const { return fd >= 0; }
    // Refused by the checks below, not by the system.
    bool unsafe() const { return fd < 0 && error == 0; }
};

// Opens path for writing so that the bytes land in a file of this user and
// nowhere else: no link is followed at the file's own name (O_NOFOLLOW), a
// path UnsafeLinkReason refuses is not opened, and what is opened must be a
// regular file of this user with one name only (no hard link to a file
// elsewhere). A file it makes gets exactly newMode, whatever the umask; an
// existing file keeps its mode.
OpenedFile OpenFileSafely(const QString& path, OpenIntent intent, mode_t newMode);

// mode as the umask leaves it, for files that follow the user's choice.
mode_t UmaskedMode(mode_t mode);

// The mode of a new file of the user's data (an export, a PDF, an HTML
// page) in folder: 0600; 0640 in a folder outside the program's own tree
// that the user shares with a group (the group may write to it, others
// may not).
mode_t NewDataFileMode(const QString& folder);

// Makes folder and the folders above it that are missing; those it makes
// get exactly mode. True when the folder is there afterwards.
bool MakeFolders(const QString& folder, mode_t mode);

// Removes what interrupted atomic writes left in the folder of path: regular
// files of this user named as the temporary files of those writes, that is
// the name of an .ini file of the folder (any letter case) followed by "."
// and six letters or digits. Returns how many were removed.
int RemoveStaleTemporaryFiles(const QString& path);

}  // namespace env
