#pragma once

#include <QString>
#include <memory>

#include "tests/support/processes.h"

namespace testsupport {

// A nearly full disk: a tmpfs of a few kilobytes mounted on a new folder,
// so that writes there fail with ENOSPC as on a real full disk. Mounting
// needs root (CI runs as root); elsewhere possible() is false and a test
// skips, saying so. The file system is unmounted by the destructor, and by
// a watchdog when the test program dies in any other way.
class SmallDisk {
  public:
    static bool possible();
    // Throws std::runtime_error when the mount fails.
    SmallDisk(const QString& folder, int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    QString folder() const { return m_folder; }

  private:
    QString m_folder;
    std::unique_ptr<Watchdog> m_watchdog;
};

}  // namespace testsupport
