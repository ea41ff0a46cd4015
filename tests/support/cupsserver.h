#pragma once

#include <sys/types.h>

#include <QList>
#include <QString>
#include <memory>

#include "tests/support/processes.h"

namespace testsupport {

// A real CUPS scheduler for a test program, in a fresh temporary folder,
// listening on a socket in that folder only (no TCP port), with queues
// made on the cups-pdf driver. CUPS_SERVER points this process's CUPS
// clients (Qt's printers, libcups, lpadmin) at it from the start on.
//
// A queue is made disabled: its jobs wait in the spool, where a test reads
// what was printed, and nothing runs the cups-pdf backend (which would
// write into the real home folder of the job's user).
//
// The scheduler is stopped and the folder removed by the destructor, at
// exit for the shared instance, and by a watchdog when the test program
// dies in any other way. One that cannot start throws std::runtime_error
// with its log.
class CupsServer {
  public:
    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // The instance of the test program, started on first use.
    static CupsServer& shared();

    QString folder() const { return m_folder; }
    QString socket() const { return m_folder + QStringLiteral("/cups.sock"); }
    QString logText() const;

    // A queue on the cups-pdf driver that accepts jobs and holds them.
    void addQueue(const QString& name);
    // cupsreject with the reason, cupsaccept.
    void reject(const QString& name, const QString& reason);
    void accept(const QString& name);

    struct Job {
        int id = 0;
        QString title;
        QString spoolFile;  // the document as the scheduler received it
    };
    // Every job of every user on the queue, the finished ones too.
    QList<Job> jobs(const QString& queue) const;

  private:
    void start();
    void stopNow() noexcept;
    // An administration program (lpadmin, cupsreject ...) against this
    // scheduler; throws with its output when it fails.
    void admin(const std::vector<std::string>& argv) const;

    ServerFolder m_place;
    QString m_folder;
    pid_t m_pid = 0;
};

}  // namespace testsupport
