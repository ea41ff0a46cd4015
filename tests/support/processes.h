#pragma once

#include <QString>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// Runs a program to its end with its output appended to outputFile and
// environment as its whole environment; the exit status, or -1 when it
// could not start or ran past the time-out (it is then killed).
int RunProgram(const std::vector<std::string>& argv, const std::string& outputFile, int timeoutMs,
               const std::vector<std::string>& environment);
// This process's environment, as entries NAME=value.
std::vector<std::string> CurrentEnvironment();

// A cleanup that runs once the test program has ended, however it ends
// (its destructors, a crash, a kill): a shell script, started now, that
// waits for the program's end of a pipe to close and then runs with args
// as $1, $2 ... It runs detached, in a session of its own and no child of
// the test program, so that neither a Ctrl-C nor a test runner that kills
// the whole process tree on a time-out takes it along. The object's end
// closes the pipe too: the cleanup then runs at once and should find its
// work done.
class Watchdog {
  public:
    // Throws std::runtime_error when the script cannot be started.
    Watchdog(const char* name, const char* script, const std::vector<std::string>& args);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    int m_pipe = -1;
};

// The folder of a test server, made fresh from the mkdtemp pattern. It is
// removed when the object goes, and by a watchdog once watch() gave it a
// cleanup, when the test program ends in any other way.
class ServerFolder {
  public:
    // Throws std::runtime_error when the folder cannot be made.
    explicit ServerFolder(const char* pattern);
    ~ServerFolder();
    ServerFolder(const ServerFolder&) = delete;
    ServerFolder& operator=(const ServerFolder&) = delete;

    const QString& path() const { return m_path; }
    // The script stops the server; it runs with the folder as $1, and the
    // folder is removed after it.
    void watch(const char* name, const std::string& script);

  private:
    QString m_path;
    std::unique_ptr<Watchdog> m_watchdog;
};

// The one server of a kind for the test program, started on first use and
// stopped at exit. One failed start is enough: the later calls fail with
// its reason instead of trying again.
template <typename Server>
Server& SharedServer() {
    static std::unique_ptr<Server> server;
    static std::string failure;
    if (!server) {
        if (!failure.empty()) throw std::runtime_error(failure);
        try {
            server = std::make_unique<Server>();
        } catch (const std::exception& e) {
            failure = e.what();
            throw;
        }
    }
    return *server;
}

}  // namespace testsupport
