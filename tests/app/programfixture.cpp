/*
 * Runs the program as a child process and follows it from outside through its log file. A test
 * writes its settings, calls start, polls the log for the line that marks the wanted state, then
 * ends the run with a signal. All steps share one process object.
 */
#include "tests/app/programfixture.h"

#include <signal.h>

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>

namespace testsupport {

QString ProgramTest::program() const {
    return QStringLiteral(VARORER_BINARY_DIR "/app/varorer");
}

QString ProgramTest::logFile() const {
    return m_env.appData() + QStringLiteral("/Tarvenor/log/varorer.log");
}

QString ProgramTest::mainFile() const {
    return m_env.etcFolder() + QStringLiteral("TARVENOR.INI");
}

QString ProgramTest::userFile() const {
    return m_env.etcFolder() + QStringLiteral("TESTBRUKER.INI");
}

void ProgramTest::start(const QStringList& args,
                        const std::vector<std::pair<QString, QString>>& variables) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Inserted last, so a caller's QT_QPA_PLATFORM, such as xcb, replaces the offscreen default.
    for (const auto& [name, value] : variables) environment.insert(name, value);
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(m_env.root());
    m_process.start(program(), args);
    ASSERT_TRUE(m_process.waitForStarted(10000)) << m_process.errorString().toStdString();
}

bool ProgramTest::waitForLogLine(const QString& start, int ms) {
    return waitForLogLines(start, 1, ms);
}

bool ProgramTest::waitForLogLines(const QString& start, int count, int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // Each poll rereads the whole log, so the count starts again from zero.
        int found = 0;
        for (const QString& line : LogTexts(logFile())) {
            if (line.startsWith(start)) ++found;
        }
        if (found >= count) return true;
        // Tested after the count: lines already logged satisfy the wait even when the program has
        // ended.
        if (m_process.state() == QProcess::NotRunning) return false;
        QThread::msleep(50);
    }
    return false;
}

void ProgramTest::stopWith(int signal, int withinMs) {
    ::kill(static_cast<pid_t>(m_process.processId()), signal);
    ASSERT_TRUE(m_process.waitForFinished(withinMs))
        << LogTexts(logFile()).join(u'\n').toStdString();
}

void ProgramTest::TearDown() {
    // Still running here when a test stopped early, for instance at a failed assertion.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

}  // namespace testsupport
