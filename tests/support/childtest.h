#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// A second process for a test: the current test run again in a child copy of
// the test program, alone (--gtest_filter), with variables added to this
// process's environment. Several users at once are two processes, each with
// its own connections, as two desktops would be:
//
//   if (!testsupport::RunningAsChildTest()) {
//       testsupport::ChildTest child({{"NAME", value}});
//       ASSERT_TRUE(child.waitForLine("ready")) << child.output();
//       child.send("go");
//       ... this process's part ...
//       const testsupport::ChildRun run = child.finish();
//       ASSERT_TRUE(run.passed()) << run.output;
//       return;
//   }
//   ... the child's part, its settings read from the environment ...
namespace testsupport {

struct ChildRun {
    int exitCode = -1;
    QString output;  // standard output and error of the child together
    // The child ran exactly the one test, and it passed.
    bool passed() const;
};

// True in the copy that a ChildTest started.
bool RunningAsChildTest();

// Starts the current test in a child: through `launcher` (a program and its
// arguments before the test program's path) when it is not empty. The child
// does not write the parent's report, nor use root's runtime folder.
void StartCurrentTest(QProcess& child, const QMap<QString, QString>& environment,
                      const QStringList& launcher = {});
// Waits up to two minutes for the child to end.
ChildRun FinishChild(QProcess& child);

class ChildTest {
  public:
    explicit ChildTest(const QMap<QString, QString>& environment);
    // A child still running is killed.
    ~ChildTest();
    ChildTest(const ChildTest&) = delete;
    ChildTest& operator=(const ChildTest&) = delete;

    // Waits until the child has written the line, or has ended (false).
    bool waitForLine(const QString& line);
    // A line to the child's standard input.
    void send(const QString& line);
    QString output() const { return m_output; }
    ChildRun finish();

  private:
    QProcess m_child;
    QString m_output;
};

// In the child: writes a line for the parent's waitForLine, and reads one
// the parent sent (empty when the parent is gone).
void TellParent(const QString& line);
QString ReadFromParent();

}  // namespace testsupport
