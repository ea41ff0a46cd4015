#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "tests/support/testenv.h"

namespace testsupport {

// Runs the built program (offscreen unless the variables say otherwise) in
// the test's private world, and reads what it leaves there.
class ProgramTest : public EnvTest {
  protected:
    QString program() const;
    QString logFile() const;
    QString mainFile() const;
    // The settings file of the user the tests run as.
    QString userFile() const;

    void start(const QStringList& args,
               const std::vector<std::pair<QString, QString>>& variables = {});
    // Waits until the log holds a line that starts with the text.
    bool waitForLogLine(const QString& start, int ms = 20000);
    // Waits until the log holds `count` lines that start with the text.
    bool waitForLogLines(const QString& start, int count, int ms = 20000);
    void stopWith(int signal, int withinMs = 20000);
    void TearDown() override;

    QProcess m_process;
};

}  // namespace testsupport
