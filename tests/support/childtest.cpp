/*
 * Starts a copy of the running test program limited to the current test, and collects its exit
 * code and output. StartCurrentTest prepares the environment and command, and FinishChild waits
 * and gathers the result. ChildTest adds a conversation in lines between the two: waitForLine and
 * send in the parent pair with TellParent and ReadFromParent in the child.
 */
#include "tests/support/childtest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

namespace testsupport {
namespace {

const char* const kChildVariable = "VARORER_TEST_CHILD";
constexpr int kChildMs = 120000;

}  // namespace

bool ChildRun::passed() const {
    // Exit code 0 is not enough, since a skipped test or a filter that matches nothing also gives
    // it.
    return exitCode == 0 && output.contains(QStringLiteral("[  PASSED  ] 1 test."));
}

bool RunningAsChildTest() {
    return qEnvironmentVariableIsSet(kChildVariable);
}

void StartCurrentTest(QProcess& child, const QMap<QString, QString>& environment,
                      const QStringList& launcher) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) throw std::logic_error("a child test outside a test");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    // An inherited GTEST_OUTPUT would make the child write its report where the parent's goes.
    // Both removals follow the caller's entries, so neither variable can be passed on through
    // them.
    env.remove(QStringLiteral("GTEST_OUTPUT"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));

    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A child under another user may have no access to the parent's folder; relative paths in the
    // child start from the root.
    child.setWorkingDirectory(QStringLiteral("/"));
    const QString filter = QStringLiteral("--gtest_filter=") +
                           QString::fromUtf8(info->test_suite_name()) + u'.' +
                           QString::fromUtf8(info->name());
    const QStringList test{QCoreApplication::applicationFilePath(), filter};
    if (launcher.isEmpty())
        child.start(test.first(), test.mid(1));
    else
        child.start(launcher.first(), launcher.mid(1) + test);
}

ChildRun FinishChild(QProcess& child) {
    ChildRun run;
    if (!child.waitForFinished(kChildMs)) {
        child.kill();
        child.waitForFinished();
        run.output = QStringLiteral("the child did not finish: ") + child.errorString() + u'\n';
    } else if (child.exitStatus() == QProcess::NormalExit) {
        // Set only after a normal exit, so a crashed or killed child keeps the initial value from
        // ChildRun.
        run.exitCode = child.exitCode();
    }
    run.output += QString::fromLocal8Bit(child.readAll());
    return run;
}

ChildTest::ChildTest(const QMap<QString, QString>& environment) {
    QMap<QString, QString> marked = environment;
    marked.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    StartCurrentTest(m_child, marked);
}

// A test that returns early, as after a failed ASSERT, leaves no child running.
ChildTest::~ChildTest() {
    if (m_child.state() != QProcess::NotRunning) {
        m_child.kill();
        m_child.waitForFinished();
    }
}

bool ChildTest::waitForLine(const QString& line) {
    for (;;) {
        // Buffered lines are used up before the state is checked, because a child that has exited
        // may have left the awaited line behind.
        while (m_child.canReadLine()) {
            const QString got = QString::fromLocal8Bit(m_child.readLine());
            m_output += got;
            if (got.trimmed() == line) return true;
        }
        if (m_child.state() == QProcess::NotRunning) return false;
        // The wait also fails when the child exits; the loop then goes round once more for its
        // last lines. The limit holds for each wait, not for the whole call.
        if (!m_child.waitForReadyRead(kChildMs) && m_child.state() != QProcess::NotRunning)
            return false;
    }
}

void ChildTest::send(const QString& line) {
    m_child.write((line + u'\n').toLocal8Bit());
    m_child.waitForBytesWritten(kChildMs);
}

ChildRun ChildTest::finish() {
    // The child sees the end of its input, so a pending ReadFromParent returns a null string
    // instead of blocking.
    m_child.closeWriteChannel();
    ChildRun run = FinishChild(m_child);
    // Lines that waitForLine consumed are no longer in the process buffer, so they are put back in
    // front.
    run.output.prepend(m_output);
    return run;
}

void TellParent(const QString& line) {
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
    // Standard output to a pipe is buffered in blocks; without the flush the parent could wait for
    // a line still held here.
    std::fflush(stdout);
}

QString ReadFromParent() {
    std::string line;
    if (!std::getline(std::cin, line)) return QString();
    return QString::fromLocal8Bit(line);
}

}  // namespace testsupport
