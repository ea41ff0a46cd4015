#pragma once

#include <sys/types.h>

#include <QString>
#include <memory>

#include "tests/support/processes.h"

namespace testsupport {

// A real PostgreSQL 15 server for a test program, in a fresh temporary
// folder: listening on 127.0.0.1 only, on a free port, with its socket in
// that folder and fsync off. Clients log in over TCP as the superuser with
// its password (scram-sha-256); the fixture itself works through the socket
// (trust). Run as root, the folder belongs to the postgres user and the
// server programs run through runuser, since initdb refuses root.
//
// The server is stopped and its folder removed by the destructor, at exit
// for the shared instance, and by a watchdog process when the test program
// dies in any other way (a crash, a kill). A server that cannot start
// throws std::runtime_error with the server's log, so the test fails loudly.
class PgServer {
  public:
    // How clients reach it: by default plain TCP with a password; tlsOnly
    // takes TCP logins only over TLS, with a certificate for 127.0.0.1
    // signed by a CA made for the server (caFile()).
    struct Options {
        bool tlsOnly = false;
    };
    explicit PgServer(const QString& superuser = QStringLiteral("varorer_test"),
                      const QString& password = QStringLiteral("Varorer-Test-Passord-7"));
    PgServer(const QString& superuser, const QString& password, Options options);
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // The instance of the test program, started on first use (and started
    // again when a test left it stopped), stopped at exit.
    static PgServer& shared();
    // A second instance of the program, with tlsOnly, started on first use.
    static PgServer& sharedTls();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString user() const { return m_superuser; }
    QString password() const { return m_password; }
    QString folder() const { return m_folder; }
    QString socketFolder() const;
    bool running() const;
    // The postmaster's process id (0 when stopped).
    pid_t serverPid() const;
    QString logText() const;
    // With tlsOnly: the CA that signed the server's certificate, and one
    // that did not.
    QString caFile() const;
    QString otherCaFile() const;

    // Databases with byte-order text, owned by the superuser. Dropping also
    // ends the sessions still connected to it.
    void createDatabase(const QString& name);
    void dropDatabase(const QString& name);
    // Runs one statement as the bootstrap superuser over the socket; throws
    // std::runtime_error with the server's message when it fails.
    void execute(const QString& sql, const QString& database = QStringLiteral("postgres"));

    // Stops at once (immediate shutdown, as a crash would), and starts again
    // on the same port.
    void stop();
    void restart();

  private:
    void initialise();
    void makeCertificates();
    void start();
    void startWatchdog();
    void stopNow() noexcept;
    QString serverProgram(const char* name) const;

    QString m_superuser;
    QString m_password;
    Options m_options;
    bool m_asRoot = false;
    ServerFolder m_place;
    QString m_folder;
    int m_port = 0;
};

}  // namespace testsupport
