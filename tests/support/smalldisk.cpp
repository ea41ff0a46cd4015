/*
 * Mounts a size-limited, in-memory file system on a folder and detaches it again when the object
 * goes.
 */
#include "tests/support/smalldisk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {

// Looks at the effective user only; where root is denied the right to mount, the constructor still
// throws.
bool SmallDisk::possible() {
    return ::geteuid() == 0;
}

SmallDisk::SmallDisk(const QString& folder, int kilobytes) : m_folder(folder) {
    if (!QDir().mkpath(folder)) throw std::runtime_error("cannot make " + folder.toStdString());
    const QByteArray native = QFile::encodeName(folder);
    // 64 kilobytes gives "size=64k,mode=0755".
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    if (::mount("varorer-test", native.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        throw std::runtime_error("cannot mount a tmpfs of " + std::to_string(kilobytes) +
                                 " KB on " + folder.toStdString() + ": " + std::strerror(errno));
    }
    // Started only once the mount exists. The folder is passed as an argument, so spaces in it do
    // not split the command.
    m_watchdog = std::make_unique<Watchdog>("varorer-disk-watchdog", "umount -l \"$1\" 2>/dev/null",
                                            std::vector<std::string>{native.toStdString()});
}

// Detaching works even while files there are open. The watchdog is released afterwards, so it
// still covers the time until the unmount.
SmallDisk::~SmallDisk() {
    ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    m_watchdog.reset();
}

}  // namespace testsupport
