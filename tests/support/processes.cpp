/*
 * Runs child programs with posix_spawn and arranges cleanup that outlives the test program.
 * RunProgram waits for its child by polling against a deadline. A Watchdog holds the write end of
 * a pipe whose closing, by the destructor or by the process's death, lets a detached shell script
 * proceed. ServerFolder combines a temporary folder with such a script, which removes the folder
 * last.
 */
#include "tests/support/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    return out;
}

int RunProgram(const std::vector<std::string>& argv, const std::string& outputFile, int timeoutMs,
               const std::vector<std::string>& environment) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // Standard error shares the descriptor just opened, so both streams append to one file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings = environment;
    std::vector<char*> envp;
    // The pointers refer into envStrings, which must stay unchanged until the spawn.
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // Does not search PATH, so the first argument must be a path.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A child ended by a signal has no exit status and reports -1.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Watchdog::Watchdog(const char* name, const char* script, const std::vector<std::string>& args) {
    int fds[2];
    // Close-on-exec keeps the write end out of other children, such as the server; a copy there
    // would hold the pipe open after the test program died.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for a watchdog");
    // The background subshell ignores the usual signals, and cat blocks until the pipe closes. Its
    // input is taken from descriptor 3 explicitly because a shell gives background jobs /dev/null
    // as input by default.
    const std::string wrapped =
        std::string("(\ntrap '' INT TERM HUP PIPE\ncat >/dev/null\n") + script + "\n) <&3 3<&- &\n";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // The argument after the script becomes $0, so args start at $1.
    std::vector<char*> argv{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                            const_cast<char*>(wrapped.c_str()), const_cast<char*>(name)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t launcher = 0;
    const int rc = posix_spawn(&launcher, "/bin/sh", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[0]);
    // The launching shell ends at once; the watchdog lives on without it.
    if (rc == 0) ::waitpid(launcher, nullptr, 0);
    if (rc != 0) {
        ::close(fds[1]);
        throw std::runtime_error(std::string("cannot start the watchdog ") + name);
    }
    m_pipe = fds[1];
}

Watchdog::~Watchdog() {
    if (m_pipe >= 0) ::close(m_pipe);
}

ServerFolder::ServerFolder(const char* pattern) {
    QByteArray name(pattern);
    // mkdtemp replaces the X's in name itself, so a writable copy of the pattern is needed.
    if (!::mkdtemp(name.data()))
        throw std::runtime_error(std::string("cannot create a folder like ") + pattern);
    m_path = QFile::decodeName(name);
}

ServerFolder::~ServerFolder() {
    // The server must have stopped by now; PgServer's destructor sees to that before its members
    // are destroyed.
    QDir(m_path).removeRecursively();
    // The watchdog finds nothing left to do and ends.
    m_watchdog.reset();
}

void ServerFolder::watch(const char* name, const std::string& script) {
    // The newline keeps rm a command of its own after the script's last line.
    m_watchdog = std::make_unique<Watchdog>(name, (script + "\nrm -rf \"$1\"").c_str(),
                                            std::vector<std::string>{m_path.toStdString()});
}

}  // namespace testsupport
