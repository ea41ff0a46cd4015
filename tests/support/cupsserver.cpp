/*
 * Runs a private cupsd as a child process and drives it with the CUPS command-line tools and
 * libcups. The constructor arms the watchdog, then start() writes two configuration files, spawns
 * the scheduler and returns once its socket takes connections. Queue changes go through admin()
 * with the socket named on the command line, while jobs() relies on the default server that
 * start() sets last. m_pid is above 0 while there is a child to stop, and stopNow() sets it back
 * to 0.
 */
#include "tests/support/cupsserver.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace testsupport {
namespace {

const char* const kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

std::string text(const QString& s) {
    return s.toStdString();
}

void writeText(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + text(path));
}

// A file that cannot be opened reads as empty, so an error message can include a log that does not
// exist yet.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool answers(const QByteArray& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct is zeroed and its last byte is left alone, so the path stays null-terminated; it
    // has to fit in sun_path to name the right socket.
    std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// Short, for the socket path's length limit.
CupsServer::CupsServer() : m_place("/tmp/varorer-cups-XXXXXX"), m_folder(m_place.path()) {
    // The script compares the process's command line with the folder, which appears there in the
    // -c and -s arguments. A pid that the system has since given to another program does not match
    // and is left alone. It waits 100 times 0.1 s, the same 10 s as stopNow(), before it kills.
    try {
        // Ends the scheduler, only if it is still ours.
        m_place.watch("varorer-cups-watchdog",
                      "pid=$(cat \"$1/cupsd.pid\" 2>/dev/null)\n"
                      "if [ -n \"$pid\" ] && tr '\\0' ' ' </proc/$pid/cmdline 2>/dev/null | "
                      "grep -qF \"$1/\"; then\n"
                      "  kill -TERM \"$pid\"; i=0\n"
                      "  while kill -0 \"$pid\" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; "
                      "i=$((i+1)); done\n"
                      "  kill -KILL \"$pid\" 2>/dev/null\n"
                      "fi");
        start();
    } catch (...) {
        // The destructor does not run for a constructor that throws, so a scheduler that was
        // spawned but never answered is ended here.
        stopNow();
        throw;
    }
}

CupsServer::~CupsServer() {
    stopNow();
}

CupsServer& CupsServer::shared() {
    return SharedServer<CupsServer>();
}

QString CupsServer::logText() const {
    return readText(m_folder + QStringLiteral("/log/error_log")) +
           readText(m_folder + QStringLiteral("/log/cupsd.out"));
}

void CupsServer::start() {
    const QString f = m_folder;
    for (const char* sub : {"/etc/ppd", "/spool/tmp", "/cache", "/state", "/log"})
        QDir().mkpath(f + QLatin1String(sub));
    const QByteArray root = QFile::encodeName(f);
    QByteArray files = "ServerRoot " + root + "/etc\n";
    files += "RequestRoot " + root + "/spool\nTempDir " + root + "/spool/tmp\n";
    files += "CacheDir " + root + "/cache\nStateDir " + root + "/state\n";
    files += "ErrorLog " + root + "/log/error_log\nAccessLog " + root + "/log/access_log\n";
    files += "PageLog " + root + "/log/page_log\nPrintcap " + root + "/printcap\n";
    files += "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\n";
    files += "FileDevice No\nSandboxing Relaxed\n";
    // Filters run as lp when the scheduler runs as root; as another user
    // it runs everything as that user.
    if (::geteuid() == 0) files += "User lp\nGroup lp\nSystemGroup root\n";
    writeText(f + QStringLiteral("/etc/cups-files.conf"), files);
    QByteArray conf = "Listen " + QFile::encodeName(socket()) + "\n";
    // No authentication, with every operation allowed to all, lets admin() run lpadmin and the
    // others without a password prompt.
    conf += "LogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n";
    conf += "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
    conf += "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n";
    conf += "</Policy>\n";
    writeText(f + QStringLiteral("/etc/cupsd.conf"), conf);

    // Named variables, because argv holds pointers into them until posix_spawn has run.
    const std::string confPath = text(f + QStringLiteral("/etc/cupsd.conf"));
    const std::string filesPath = text(f + QStringLiteral("/etc/cups-files.conf"));
    const std::string out = text(f + QStringLiteral("/log/cupsd.out"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The actions run in the order added: descriptor 1 must already be the log when 2 becomes a
    // copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // With -f cupsd stays in the foreground, so m_pid is the scheduler itself and not a parent
    // that exits at once.
    const char* const argv[] = {"/usr/sbin/cupsd", "-f",   "-c", confPath.c_str(), "-s",
                                filesPath.c_str(), nullptr};
    std::vector<std::string> environment = CurrentEnvironment();
    environment.emplace_back("LC_ALL=C");
    std::vector<char*> envp;
    // envp points into the strings' own buffers, so nothing may be added to environment after this
    // loop.
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int rc =
        posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // After a failed spawn the pid is unspecified; 0 keeps stopNow() from signalling some
        // other process.
        m_pid = 0;
        throw std::runtime_error("cannot start /usr/sbin/cupsd: " + std::string(std::strerror(rc)));
    }
    writeText(f + QStringLiteral("/cupsd.pid"), QByteArray::number(m_pid));
    const QByteArray socketPath = QFile::encodeName(socket());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!answers(socketPath)) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // waitpid has reaped the child, so its pid may be reused and must not be signalled
            // later.
            m_pid = 0;
            throw std::runtime_error("the CUPS test server ended at its start:\n" +
                                     text(logText()));
        }
        // m_pid stays set here, which lets the constructor's handler stop the silent scheduler.
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the CUPS test server does not answer:\n" + text(logText()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // For the programs started from here, and for libcups in this process,
    // which keeps the server it read first.
    ::setenv("CUPS_SERVER", socketPath.constData(), 1);
    cupsSetServer(socketPath.constData());
}

// Asks with SIGTERM, polls 1000 times at 10 ms, about 10 s, then kills. The child is reaped either
// way, and a second call returns at once because m_pid is 0.
void CupsServer::stopNow() noexcept {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &status, 0);
    m_pid = 0;
}

void CupsServer::admin(const std::vector<std::string>& argv) const {
    const std::string log = text(m_folder + QStringLiteral("/log/admin.out"));
    // An old log is removed first, so that the exception quotes this command's output alone.
    QFile::remove(QString::fromStdString(log));
    std::vector<std::string> environment = CurrentEnvironment();
    environment.emplace_back("LC_ALL=C");
    if (RunProgram(argv, log, 60000, environment) != 0) {
        throw std::runtime_error(argv[0] + " failed:\n" +
                                 text(readText(QString::fromStdString(log))) + text(logText()));
    }
}

void CupsServer::addQueue(const QString& name) {
    const std::string server = text(socket());
    admin({"/usr/sbin/lpadmin", "-h", server, "-p", text(name), "-E", "-v", "cups-pdf:/", "-P",
           kPpd});
    // After -p, the -E above both enables the queue and makes it accept jobs. Disabling it
    // afterwards stops the printing alone, so new jobs are still taken and stay in the spool.
    admin({"/usr/sbin/cupsdisable", "-h", server, text(name)});
}

void CupsServer::reject(const QString& name, const QString& reason) {
    admin({"/usr/sbin/cupsreject", "-h", text(socket()), "-r", text(reason), text(name)});
}

void CupsServer::accept(const QString& name) {
    admin({"/usr/sbin/cupsaccept", "-h", text(socket()), text(name)});
}

QList<CupsServer::Job> CupsServer::jobs(const QString& queue) const {
    cups_job_t* list = nullptr;
    const QByteArray name = queue.toUtf8();
    // The 0 asks for the jobs of all users. A failed request gives a negative count, which skips
    // the loop and returns an empty list, just like a queue without jobs.
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, name.constData(), 0, CUPS_WHICHJOBS_ALL);
    QList<Job> out;
    for (int i = 0; i < count; ++i) {
        Job job;
        job.id = list[i].id;
        job.title = QString::fromUtf8(list[i].title);
        // The job's first document, its id padded to five digits: job 7 is d00007-001. The path is
        // composed and not checked for existence.
        job.spoolFile =
            m_folder + QStringLiteral("/spool/d%1-001").arg(job.id, 5, 10, QLatin1Char('0'));
        out.append(job);
    }
    cupsFreeJobs(count, list);
    return out;
}

}  // namespace testsupport
