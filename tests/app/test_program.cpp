#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>

#include "env/inifile.h"
#include "tests/support/testenv.h"

namespace {

using testsupport::LogTexts;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Runs the built program offscreen in the test's private world.
class ProgramTest : public testsupport::EnvTest {
protected:
    QString program() const { return QStringLiteral(VARORER_BINARY_DIR "/app/varorer"); }
    QString logFile() const { return m_env.appData() + QStringLiteral("/Tarvenor/log/varorer.log"); }
    QString mainFile() const { return m_env.etcFolder() + QStringLiteral("TARVENOR.INI"); }

    void start(const QStringList& args) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(m_env.root());
        m_process.start(program(), args);
        ASSERT_TRUE(m_process.waitForStarted(10000)) << m_process.errorString().toStdString();
    }

    // Waits until the log holds a line that starts with the text.
    bool waitForLogLine(const QString& start, int ms = 20000) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            for (const QString& line : LogTexts(logFile())) {
                if (line.startsWith(start)) return true;
            }
            if (m_process.state() == QProcess::NotRunning) return false;
            QThread::msleep(50);
        }
        return false;
    }

    void stopWith(int signal) {
        ::kill(static_cast<pid_t>(m_process.processId()), signal);
        ASSERT_TRUE(m_process.waitForFinished(20000));
    }

    void TearDown() override {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess m_process;
};

TEST_F(ProgramTest, ASignalEndsTheRunWithTheClosingWork) {
    for (int signal : {SIGTERM, SIGINT}) {
        QDir(m_env.appData()).removeRecursively();
        WriteFileBytes(mainFile(), "[STANDARD]\nLogToFile=1\n;kommentar\nlos linje\n");
        start({QStringLiteral("--debug")});
        // Settle into the message loop before the signal.
        ASSERT_TRUE(waitForLogLine(QStringLiteral("LOGIN: "))) << LogTexts(logFile()).join(u'\n').toStdString();
        QThread::msleep(300);
        stopWith(signal);
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(m_process.exitCode(), 0) << signal;

        const QStringList log = LogTexts(logFile());
        ASSERT_GE(log.size(), 5);
        EXPECT_EQ(log[0], QStringLiteral("START: ") + QFileInfo(program()).canonicalFilePath());
        EXPECT_EQ(log[1], QStringLiteral("INIFIL: ") + mainFile());
        EXPECT_EQ(log[2], QStringLiteral("BRUKER: TESTBRUKER"));
        EXPECT_EQ(log[log.size() - 2], QStringLiteral("Oppdaterer ") + mainFile());
        EXPECT_TRUE(log.last().startsWith(QStringLiteral("AVSLUTTER PROGRAM. "))) << log.last().toStdString();
        EXPECT_TRUE(log.last().endsWith(QStringLiteral(" advarsler")));

        // The settings file is written back clean, with the folder records.
        const QByteArray written = ReadFileBytes(mainFile());
        EXPECT_TRUE(written.startsWith("[STANDARD]\r\nLogToFile=1\r\n")) << written.toStdString();
        EXPECT_TRUE(written.contains("\r\n\r\n[FOLDERS]\r\n"));
        EXPECT_FALSE(written.contains("kommentar"));
        const env::IniDocument doc = env::IniDocument::parse(written);
        EXPECT_EQ(doc.value(QStringLiteral("FOLDERS"), QStringLiteral("etc_folder")), m_env.etcFolder());
        EXPECT_EQ(doc.value(QStringLiteral("FOLDERS"), QStringLiteral("log_folder")),
                  m_env.appData() + QStringLiteral("/Tarvenor/log/"));
    }
}

TEST_F(ProgramTest, WithoutVerboseLoggingTheLogHasTheHeaderOnly) {
    WriteFileBytes(mainFile(), "[STANDARD]\r\nLogToFile=1\r\n");
    start({QStringLiteral("--user"), QStringLiteral("kari")});
    ASSERT_TRUE(waitForLogLine(QStringLiteral("BRUKER: ")));
    QThread::msleep(300);
    stopWith(SIGTERM);
    EXPECT_EQ(m_process.exitCode(), 0);
    const QStringList log = LogTexts(logFile());
    ASSERT_EQ(log.size(), 3) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[2], QStringLiteral("BRUKER: KARI"));
}

TEST_F(ProgramTest, AnAutomaticLoginOnAFreshMachineMakesTheLocalDatabase) {
    WriteFileBytes(mainFile(), "[STANDARD]\r\nLogToFile=1\r\n");
    start({QStringLiteral("-autologon"), QStringLiteral("--debug")});
    ASSERT_TRUE(waitForLogLine(QStringLiteral("DB: Datafiler åpnes av"))) << LogTexts(logFile()).join(u'\n').toStdString();
    QThread::msleep(500);
    stopWith(SIGTERM);
    EXPECT_EQ(m_process.exitCode(), 0);
    const QStringList log = LogTexts(logFile());
    for (const char* line : {"FF: Klargjør tilkobling til databaseserver", "FF: StavhallEngine.Active=True",
                             "FF: ServerSession.Active=True", "FF: Opprettet Alias:Sorvalen"}) {
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    }
    // The personnel window opened the register itself, read-only.
    EXPECT_TRUE(log.contains(QStringLiteral("DB: SorValen:Ansatt åpnes av TESTBRUKER")));
    EXPECT_TRUE(log.contains(QStringLiteral("DB: SorValen:Ansatt lukkes av TESTBRUKER")));
    EXPECT_TRUE(QFileInfo::exists(m_env.appData() + QStringLiteral("/Tarvenor/data/ff2/tarvenor.db")));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("AVSLUTTER PROGRAM. ")));
    // The window's placement went to the user's own file.
    const env::IniDocument user = env::IniDocument::parse(ReadFileBytes(m_env.etcFolder() + QStringLiteral("TESTBRUKER.INI")));
    EXPECT_TRUE(user.hasKey(QStringLiteral("VINDU-PersonalVindu"), QStringLiteral("Width")));
}

TEST_F(ProgramTest, CancellingTheLoginEndsTheProgramWithoutConnecting) {
    WriteFileBytes(mainFile(), "[STANDARD]\r\nLogToFile=1\r\nVerboseLogging=1\r\n");
    start({});
    ASSERT_TRUE(waitForLogLine(QStringLiteral("LOGIN: ")));
    QThread::msleep(800);  // the login dialog is up
    stopWith(SIGTERM);
    EXPECT_EQ(m_process.exitCode(), 0);
    const QStringList log = LogTexts(logFile());
    for (const QString& line : log) EXPECT_FALSE(line.startsWith(QStringLiteral("FF: "))) << line.toStdString();
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("AVSLUTTER PROGRAM. ")));
}

}  // namespace
