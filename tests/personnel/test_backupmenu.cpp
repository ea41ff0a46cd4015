// The program's own backups: "Sikkerhetskopi…" in "&Fil" writes an archive
// that the tool restores, at the place the picker chose; closing the window
// writes the day's automatic copy when the setting asks for it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTest>

#include "backup/autobackup.h"
#include "env/catalogue.h"
#include "env/folders.h"
#include "personnel/Personal.h"
#include "tests/data/datafixture.h"
#include "tools/demo.h"
#include "ui/filepicker.h"

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

class BackupMenuTest : public testsupport::DataModuleTest {
  protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        connect();
        // The demo data goes in through the module's server session, so connect() comes first; the
        // window is built only after the data is there.
        tools::FillDemoData(m_module->Serversession(), s("Sorvalen"));
        m_window = std::make_unique<personnel::TAnsattVindu>();
        m_window->attachDataModule(m_module.get());
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void TearDown() override {
        // The window was handed a raw pointer to the module, so it is destroyed before the base
        // fixture takes its own parts down.
        m_window.reset();
        DataModuleTest::TearDown();
    }
    // Looks the action up by object name at any depth under the menu bar. A missing name is
    // recorded as a failure but does not stop the test, so the caller may get nullptr.
    QAction* fileItem(const char* name) {
        auto* item = m_window->menuBar()->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    // varorer-db in the test's world: its exit code and output.
    int tool(const QStringList& args, QString* output) {
        QProcess p;
        p.setWorkingDirectory(m_env.root());
        // Error output is merged into standard output, so the text shown when a check fails holds
        // the tool's complaints too.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(s(VARORER_BINARY_DIR "/tools/varorer-db"), args);
        // Waits at most 120000 ms, two minutes. A tool that could not be started fails here as
        // well.
        EXPECT_TRUE(p.waitForFinished(120000));
        *output = QString::fromUtf8(p.readAll());
        return p.exitCode();
    }

    std::unique_ptr<personnel::TAnsattVindu> m_window;
};

TEST_F(BackupMenuTest, TheMenuWritesABackupThatTheToolRestores) {
    // Declared before the picker because the lambda writes to it by reference while the menu
    // command runs.
    ui::FileRequest asked;
    const QString chosen = m_env.root() + s("/valgt.tar");
    ui::FilePickerForTests picker([&](QWidget*, const ui::FileRequest& request) {
        asked = request;
        return ui::FileChoice{chosen, 0};
    });
    // A file the user let the picker replace gives way to the new archive.
    testsupport::WriteFileBytes(chosen, "gammel");
    // The answer is queued before trigger(), since the command shows its message form before
    // trigger() returns.
    m_dialogs->formAnswers.enqueue({true, QString()});
    QAction* item = fileItem("Sikkerhetskopi1");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), s("Sikkerhetskopi…"));
    item->trigger();

    EXPECT_EQ(asked.access, ui::FileAccess::Save);
    const QFileInfo proposed(asked.start);
    // absolutePath() gives no closing slash while the expected folder has one, so it is added
    // before comparing.
    EXPECT_EQ(proposed.absolutePath() + u'/', env::AppFolder(s("backup")));
    EXPECT_TRUE(proposed.fileName().startsWith(s("sikkerhetskopi-"))) << asked.start.toStdString();
    ASSERT_TRUE(QFileInfo(chosen).isFile());
    // No file with the extra ending ".ny" may be left beside the finished archive.
    EXPECT_FALSE(QFileInfo::exists(chosen + s(".ny")));
    ASSERT_FALSE(m_dialogs->calls.isEmpty());
    // Pins only the first two parts between the bars, the message and the path. section(u'|', 2)
    // copies whatever follows them from the actual call, so that part always matches itself.
    EXPECT_EQ(m_dialogs->calls.constLast(), s("messageForm 1: Sikkerhetskopien er skrevet til|") +
                                                chosen + u'|' +
                                                m_dialogs->calls.constLast().section(u'|', 2));
    EXPECT_EQ(logLines(s("Sikkerhetskopi skrevet til ")).size(), 1);

    QString output;
    const QString other = m_env.root() + s("/gjenopprettet");
    // Restores to a folder and an alias of their own, so the result comes from the archive and not
    // from the database that was backed up.
    ASSERT_EQ(tool({s("--folder"), other, s("--alias"), s("Ny"), s("restore"), chosen}, &output), 0)
        << output.toStdString();
    EXPECT_TRUE(output.contains(s("check: alle tabeller stemmer"))) << output.toStdString();
}

TEST_F(BackupMenuTest, AFailedBackupIsShownAndLogged) {
    // Nothing creates the folder "finnes-ikke", so the archive cannot be opened for writing.
    const QString chosen = m_env.root() + s("/finnes-ikke/kopi.tar");
    ui::FilePickerForTests picker([&](QWidget*, const ui::FileRequest&) {
        return ui::FileChoice{chosen, 0};
    });
    fileItem("Sikkerhetskopi1")->trigger();
    ASSERT_FALSE(m_dialogs->calls.isEmpty());
    // Only the start is compared, up to the line break; the reason that follows may vary.
    EXPECT_TRUE(m_dialogs->calls.constLast().startsWith(
        s("errorBox: Sikkerhetskopi: Sikkerhetskopien ble ikke skrevet.\n")))
        << m_dialogs->calls.constLast().toStdString();
    EXPECT_EQ(logLines(s("FEIL: Sikkerhetskopi til ") + chosen).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(chosen));
}

TEST_F(BackupMenuTest, ClosingWritesTheDaysCopyWhenAsked) {
    const QString folder = env::AppFolder(s("backup"));
    // Worked out once, so all three rounds and the log check at the end look for the same file
    // name.
    const QString today = folder + backup::AutomaticBackupName(QDate::currentDate());
    struct Case {
        bool ticked;
        int keep;
        bool written;
    };
    // The case that writes has to come last: the day's copy is not removed between rounds, and a
    // later case expecting no file would find it.
    for (const Case c : {Case{false, 3, false}, Case{true, 0, false}, Case{true, 2, true}}) {
        SCOPED_TRACE(c.keep);
        env::value::SetFlag(env::Key::DataBaseAutoBackup, c.ticked);
        env::value::SetInt(env::Key::DataBaseBackupAntall, c.keep);
        // With 2 to keep, the two old copies and today's make three, so the one from 2020-01-01
        // goes and 2020-01-02 stays. When nothing is written, both old copies must survive, also
        // with 0 to keep.
        for (const char* old : {"autokopi-2020-01-01.tar", "autokopi-2020-01-02.tar"})
            testsupport::WriteFileBytes(folder + s(old), "old");
        m_window->close();
        EXPECT_EQ(QFileInfo(today).isFile(), c.written);
        EXPECT_EQ(QFileInfo::exists(folder + s("autokopi-2020-01-01.tar")), !c.written);
        EXPECT_TRUE(QFileInfo::exists(folder + s("autokopi-2020-01-02.tar")));
        m_window->show();
    }
    // Three closings, one log line: the two rounds without a copy must not report one.
    EXPECT_EQ(logLines(s("Sikkerhetskopi skrevet til ") + today).size(), 1);
}

}  // namespace
