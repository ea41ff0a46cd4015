#include "env/safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "env/folders.h"
#include "env/textfil.h"

namespace env {
namespace {

// As the kernel gives up with ELOOP.
constexpr int kMaxLinks = 40;

bool trustedOwner(uid_t owner, uid_t me) {
    return owner == me || owner == 0;
}

// Whether someone other than this user and root could remove, rename or
// replace the link in its folder.
bool othersCanReplace(const struct stat& folder, const struct stat& link, uid_t me) {
    if (!trustedOwner(folder.st_uid, me)) return true;
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0) return false;
    // In a sticky folder only the owner of an entry (besides root and the
    // folder's owner, both trusted here) may remove or rename it.
    return !((folder.st_mode & S_ISVTX) && trustedOwner(link.st_uid, me));
}

// Pushes the components of a path so that the first is taken first.
void pushComponents(QList<QByteArray>& pending, const QByteArray& path) {
    const QList<QByteArray> parts = path.split('/');
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) pending.append(*it);
}

QByteArray linkTarget(const QByteArray& link, qsizetype sizeHint) {
    QByteArray target(std::max<qsizetype>(sizeHint, 64) + 1, '\0');
    for (;;) {
        const ssize_t n =
            ::readlink(link.constData(), target.data(), static_cast<size_t>(target.size()));
        if (n < 0) return QByteArray();
        if (n < target.size()) return target.left(n);
        target.resize(target.size() * 2);
    }
}

mode_t currentUmask() {
    // The kernel tells it without changing it; setting it to read it back
    // would race with other threads that create files.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return mode_t(mask & 0777);
        }
    }
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// The mode a rewritten file gets: its own, but never writable by others; a
// file that was another user's (planted where ours was expected) gets what
// a new file of ours would, without write access for group and others.
std::optional<mode_t> keptMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    if (st.st_uid == ::geteuid()) return (st.st_mode & 07777) & ~mode_t(S_IWOTH);
    return (0666 & ~currentUmask()) & ~mode_t(S_IWGRP | S_IWOTH);
}

QString systemMessage(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The checks of an opened file: it must be this user's own regular file
// with no other name.
QString foreignFileReason(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return systemMessage(errno);
    if (!S_ISREG(st.st_mode)) return QStringLiteral("er ikke en vanlig fil");
    if (st.st_uid != ::geteuid()) return QStringLiteral("eies av en annen bruker");
    if (st.st_nlink > 1) return QStringLiteral("har flere navn (en hard lenke)");
    return QString();
}

int openNoFollow(const QByteArray& native, OpenIntent intent, mode_t newMode, bool& created) {
    int flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    flags |= intent == OpenIntent::Reuse ? O_RDWR : O_WRONLY;
    if (intent == OpenIntent::Append) flags |= O_APPEND;
    // Open first, make second, so that the caller learns whether the file
    // is new (and only a new one gets newMode); a name taken in between is
    // opened on the next round.
    for (int round = 0; round < 8; ++round) {
        if (intent != OpenIntent::CreateNew) {
            const int fd = ::open(native.constData(), flags);
            if (fd >= 0 || errno != ENOENT) return fd;
        }
        const int fd = ::open(native.constData(), flags | O_CREAT | O_EXCL, newMode & 0777);
        if (fd >= 0) {
            created = true;
            return fd;
        }
        if (errno != EEXIST || intent == OpenIntent::CreateNew) return -1;
    }
    return -1;
}

}  // namespace

QString UnsafeLinkReason(const QString& path) {
    if (path.isEmpty()) return QString();
    QByteArray full = QFile::encodeName(path);
    // Not cleaned: "link/.." is the parent of the link's target, as the
    // kernel takes it, not the folder the link lies in.
    if (!full.startsWith('/')) full = QFile::encodeName(QDir::currentPath()) + '/' + full;
    QList<QByteArray> pending;
    pushComponents(pending, full);
    QByteArray resolved;  // without links and a trailing "/"; empty is the root
    int links = 0;
    const uid_t me = ::geteuid();
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeLast();
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            resolved.truncate(std::max<qsizetype>(0, resolved.lastIndexOf('/')));
            continue;
        }
        const QByteArray candidate = resolved + '/' + part;
        struct stat link {};
        // Nothing more there: a write makes the file or fails, through no link.
        if (::lstat(candidate.constData(), &link) != 0) return QString();
        if (!S_ISLNK(link.st_mode)) {
            resolved = candidate;
            continue;
        }
        const QString shown = QFile::decodeName(candidate);
        if (++links > kMaxLinks)
            return QStringLiteral("for mange lenker etter hverandre ved ") + shown;
        if (!trustedOwner(link.st_uid, me))
            return QStringLiteral("lenken ") + shown + QStringLiteral(" eies av en annen bruker");
        struct stat folder {};
        if (::stat(resolved.isEmpty() ? "/" : resolved.constData(), &folder) != 0 ||
            othersCanReplace(folder, link, me)) {
            return QStringLiteral("lenken ") + shown +
                   QStringLiteral(" ligger i en mappe som andre brukere kan skrive i");
        }
        const QByteArray target = linkTarget(candidate, qsizetype(link.st_size));
        if (target.isEmpty())
            return QStringLiteral("lenken ") + shown + QStringLiteral(" kan ikke leses");
        if (target.startsWith('/')) resolved.clear();
        pushComponents(pending, target);
    }
    return QString();
}

FileWriteResult WriteFileSafely(const QString& path, const QByteArray& bytes) {
    if (const QString reason = UnsafeLinkReason(path); !reason.isEmpty()) {
        WriteLog(QStringLiteral("ADVARSEL: Skriver ikke til ") + path + QStringLiteral(": ") +
                 reason);
        return {FileWriteStatus::UnsafeLink, reason};
    }
    QSaveFile file(path);
    // A folder the user may not write can still hold a file the user may:
    // write that one in place rather than not at all.
    file.setDirectWriteFallback(true);
    const std::optional<mode_t> mode = keptMode(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        ok = file.write(bytes) == bytes.size();
        // Written in place, another user's file keeps the mode it has.
        if (ok && mode) static_cast<void>(::fchmod(file.handle(), *mode));
        ok = ok && file.commit();
    }
    if (ok) return {FileWriteStatus::Written, QString()};
    const QString message = file.errorString();
    if (file.isOpen()) file.cancelWriting();
    return {FileWriteStatus::Failed, message};
}

QString UntrustedFileReason(const QString& path) {
    if (const QString reason = UnsafeLinkReason(path); !reason.isEmpty()) return reason;
    const QByteArray native = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return QString();
    const uid_t me = ::geteuid();
    if (!trustedOwner(st.st_uid, me)) return QStringLiteral("filen eies av en annen bruker");
    if (st.st_mode & S_IWOTH) return QStringLiteral("andre brukere kan skrive i filen");
    const QByteArray folderPath = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat folder {};
    if (::stat(folderPath.constData(), &folder) != 0 || othersCanReplace(folder, st, me))
        return QStringLiteral("filen ligger i en mappe som andre brukere kan skrive i");
    return QString();
}

OpenedFile OpenFileSafely(const QString& path, OpenIntent intent, mode_t newMode) {
    OpenedFile result;
    // A new name is never a link followed (O_EXCL): only the way there counts.
    const QString checked = intent == OpenIntent::CreateNew ? QFileInfo(path).absolutePath() : path;
    if (const QString reason = UnsafeLinkReason(checked); !reason.isEmpty()) {
        result.reason = reason;
        return result;
    }
    QByteArray native = QFile::encodeName(path);
    int fd = openNoFollow(native, intent, newMode, result.created);
    if (fd < 0 && errno == ELOOP) {
        // A link of the user's own that the check above let through: open
        // what it names, again without following a link there.
        const QString target = QFileInfo(path).canonicalFilePath();
        if (target.isEmpty()) {
            result.reason =
                QStringLiteral("filen ") + path + QStringLiteral(" er en lenke til ingenting");
            return result;
        }
        native = QFile::encodeName(target);
        fd = openNoFollow(native, intent, newMode, result.created);
    }
    if (fd < 0) {
        const int code = errno;
        if (code == ELOOP) {
            result.reason = QStringLiteral("filen ") + path + QStringLiteral(" er en lenke");
        } else if (code == ENXIO) {
            // What a pipe or a device without a reader answers to O_NONBLOCK.
            result.reason =
                QStringLiteral("filen ") + path + QStringLiteral(" er ikke en vanlig fil");
        } else {
            result.error = code;
            result.reason = systemMessage(code);
        }
        return result;
    }
    if (const QString refusal = foreignFileReason(fd); !refusal.isEmpty()) {
        ::close(fd);
        result.created = false;
        result.reason = QStringLiteral("filen ") + path + u' ' + refusal;
        return result;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    const bool ready = (!result.created || ::fchmod(fd, newMode) == 0) &&
                       (intent != OpenIntent::Truncate || ::ftruncate(fd, 0) == 0) && flags >= 0 &&
                       ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    if (!ready) {
        result.error = errno;
        result.reason = systemMessage(result.error);
        ::close(fd);
        if (result.created) ::unlink(native.constData());
        result.created = false;
        return result;
    }
    result.fd = fd;
    return result;
}

mode_t UmaskedMode(mode_t mode) {
    return mode & ~currentUmask();
}

mode_t NewDataFileMode(const QString& folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + u'/';
    if (absolute.startsWith(QDir::cleanPath(QFileInfo(BaseFolder()).absoluteFilePath()) + u'/'))
        return 0600;
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return 0600;
    const bool groupShares = (st.st_mode & S_IWGRP) && !(st.st_mode & S_IWOTH);
    return groupShares ? 0640 : 0600;
}

bool MakeFolders(const QString& folder, mode_t mode) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(absolute).isDir()) return true;
    const QString parent = QFileInfo(absolute).absolutePath();
    if (parent != absolute && !MakeFolders(parent, mode)) return false;
    const QByteArray native = QFile::encodeName(absolute);
    if (::mkdir(native.constData(), mode) == 0) return ::chmod(native.constData(), mode) == 0;
    return errno == EEXIST && QFileInfo(absolute).isDir();
}

int RemoveStaleTemporaryFiles(const QString& path) {
    // QSaveFile names its temporary file after the final one: "<name>.XXXXXX".
    static const QRegularExpression temporary(QStringLiteral("^.+\\.ini\\.[A-Za-z0-9]{6}$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QDir folder = QFileInfo(path).absoluteDir();
    const uid_t me = ::geteuid();
    int removed = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!temporary.match(name).hasMatch()) continue;
        const QByteArray native = QFile::encodeName(folder.filePath(name));
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        if (::unlink(native.constData()) == 0) ++removed;
    }
    return removed;
}

}  // namespace env
