/*
 * Turns errno values into short Norwegian phrases, with strerror as the fallback, and asks the
 * file system whether a folder has run out of space, reusing the ENOSPC phrase for that answer.
 */
#include "platform/syserror.h"

#include <sys/statvfs.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace platform {

QString SystemErrorText(int code) {
    switch (code) {
        case ENOSPC:
            return QStringLiteral("det er ikke mer plass på disken");
        case EDQUOT:
            return QStringLiteral("diskkvoten er brukt opp");
        case EFBIG:
            return QStringLiteral("filen er større enn filsystemet tillater");
        case EROFS:
            return QStringLiteral("disken kan bare leses");
        case EACCES:
        case EPERM:
            return QStringLiteral("ingen tilgang");
        case ENOENT:
            return QStringLiteral("filen eller mappen finnes ikke");
        case EIO:
            return QStringLiteral("lese- eller skrivefeil på disken");
        default:
            // strerror answers in the encoding of the locale, hence fromLocal8Bit.
            return QString::fromLocal8Bit(std::strerror(code));
    }
}

QString FolderSpaceReason(const QString& folder) {
    struct statvfs fs {};
    // A query that fails also gives an empty reason, so a caller cannot tell it from a disk with
    // room left.
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return QString();
    // Blocks for this user: root's reserve does not count for others.
    if (fs.f_bavail == 0) return SystemErrorText(ENOSPC);
    return QString();
}

}  // namespace platform
