#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <functional>
#include <stdexcept>

#include "env/catalogue.h"
#include "env/inifile.h"
#include "env/secrets.h"
#include "env/settings.h"
#include "settingsdialog/Timesetu.h"
#include "settingsdialog/firmapage.h"
#include "settingsdialog/settingspage.h"
#include "tests/settingsdialog/dialogfixture.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testenv.h"

namespace settingstest {
namespace {

// ---- passwords made on another machine ----------------------------------------

// A main file and a per-user file fetched from a machine with another key
// file: "O&k" keeps both passwords exactly as stored (so "Send til server"
// passes them on whole), the user is told once how to copy the key file, and
// only a password typed in replaces its value.
TEST_F(SettingsDialogTest, PasswordsMadeUnderAnotherKeyFileAreKeptUntilOneIsTyped) {
    env::StoreSecret(s("lokal"));  // this machine's own key file
    const QString config = testsupport::SecretFromAnotherMachine(s("konfig"));
    const QString smtp = testsupport::SecretFromAnotherMachine(s("smtp"));
    writeMain(s("[STANDARD]\nArbeid_ArbeidstidStart=08:00\nConfigPassord=") + config + s("\n"));
    WriteFileBytes(env::UserSettingsPath(), "[Smtp]\r\nPassord=" + smtp.toLatin1() + "\r\n");
    const auto userValue = [] {
        return env::IniDocument::parse(ReadFileBytes(env::UserSettingsPath()))
            .value(s("Smtp"), s("Passord"));
    };
    m_dialogs.formAnswers << testsupport::ScriptedDialogs::FormAnswer{true, QString()};
    {
        auto dialog = open();
        EXPECT_EQ(find<QLineEdit>(dialog.get(), "eConfigPassord")->text(), QString());
        EXPECT_EQ(find<QLineEdit>(dialog.get(), "eSmtpPassord")->text(), QString());
        click(dialog.get(), "OKBtn");
        EXPECT_FALSE(dialog->isVisible());
    }
    EXPECT_EQ(line(s("ConfigPassord")), config);
    EXPECT_EQ(userValue(), smtp);
    ASSERT_EQ(m_dialogs.calls.size(), 1) << m_dialogs.calls.join(u'\n').toStdString();
    EXPECT_TRUE(m_dialogs.calls[0].startsWith(s("messageForm 1: Passordet kan ikke leses her|")))
        << m_dialogs.calls[0].toStdString();
    EXPECT_TRUE(m_dialogs.calls[0].contains(s("varorer.key")));

    // Told once a run; what is typed now is stored under this machine's key.
    auto dialog = open();
    find<QLineEdit>(dialog.get(), "eConfigPassord")->setText(s("nytt"));
    find<QLineEdit>(dialog.get(), "eSmtpPassord")->setText(s("nytt smtp"));
    click(dialog.get(), "OKBtn");
    EXPECT_EQ(m_dialogs.calls.size(), 1);
    EXPECT_EQ(env::ReadSecret(line(s("ConfigPassord"))), s("nytt"));
    EXPECT_EQ(env::ReadSecret(userValue()), s("nytt smtp"));
}

// ---- a standard-text file that cannot be written --------------------------

class RecordingPage : public settingsdialog::SettingsPage {
  public:
    RecordingPage(QWidget* parent, QStringList* log, bool fails)
        : SettingsPage(parent), m_log(log), m_fails(fails) {}
    QString title() const override { return QStringLiteral("Prøve"); }
    void load() override { *m_log << QStringLiteral("load"); }
    void save() override { *m_log << QStringLiteral("save"); }
    void writeFiles() override {
        *m_log << QStringLiteral("writeFiles");
        if (m_fails) throw std::runtime_error("Kan ikke skrive FIRMA.TXV");
    }
    void saveAfterTexts() override {
        *m_log << QStringLiteral("saveAfterTexts");
        env::value::SetText(env::Key::FirmaNavn, QStringLiteral("etter tekstene"));
    }

  private:
    QStringList* m_log;
    bool m_fails;
};

TEST_F(SettingsDialogTest, SkrivRunsThePagesInOrderAndAFailingFileStopsIt) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        writeMain(s("[STANDARD]\nArbeid_ArbeidstidStart=08:00\n"));
        QStringList log;
        // The company page and two recording ones: a page that records a
        // folder flushes the store itself, which is no part of this.
        auto dialog = open([&](QWidget* parent) {
            std::vector<settingsdialog::SettingsPage*> pages{new settingsdialog::FirmaPage(parent)};
            pages.push_back(new RecordingPage(parent, &log, false));
            pages.push_back(new RecordingPage(parent, &log, fails));
            return pages;
        });
        EXPECT_EQ(log, (QStringList{s("load"), s("load")}));
        log.clear();
        enter(dialog.get(), "eFulltNavn", s("Ola"));
        m_dialogs.calls.clear();
        click(dialog.get(), "OKBtn");
        if (!fails) {
            EXPECT_EQ(log, (QStringList{s("save"), s("save"), s("writeFiles"), s("writeFiles"),
                                        s("saveAfterTexts"), s("saveAfterTexts")}));
            EXPECT_TRUE(dialog->saved());
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(stored(QStringLiteral("FulltNavn")), s("Ola"));
            EXPECT_EQ(stored(QStringLiteral("Firma_Navn")), s("etter tekstene"));
            EXPECT_TRUE(m_dialogs.calls.isEmpty());
        } else {
            EXPECT_EQ(log, (QStringList{s("save"), s("save"), s("writeFiles"), s("writeFiles")}));
            EXPECT_FALSE(dialog->saved());
            // Nothing written to disk, the failure shown as any other error,
            // and the dialog still open with the edits.
            EXPECT_FALSE(onDisk().hasKey(kStandard, QStringLiteral("FulltNavn")));
            ASSERT_EQ(m_dialogs.calls.size(), 1);
            EXPECT_TRUE(m_dialogs.calls[0].startsWith(QStringLiteral("errorBox: ")));
            EXPECT_TRUE(m_dialogs.calls[0].endsWith(QStringLiteral("Kan ikke skrive FIRMA.TXV")));
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(shown(dialog.get(), "eFulltNavn"), s("Ola"));
            // A later success flushes; the failure kept the flag of the last Les.
            EXPECT_THROW(dialog->Skriv(), std::runtime_error);
            EXPECT_FALSE(dialog->saved());
        }
    }
}

// Runs a check of its own where the standard texts are written: after every
// page has stored its fields, before Skriv is done.
class ProbePage : public settingsdialog::SettingsPage {
  public:
    ProbePage(QWidget* parent, std::function<void()> probe)
        : SettingsPage(parent), m_probe(std::move(probe)) {}
    QString title() const override { return QStringLiteral("Prøve"); }
    void load() override {}
    void save() override {}
    void writeFiles() override { m_probe(); }

  private:
    std::function<void()> m_probe;
};

// The per-user keys of "E-post" used to switch the store to the user's file
// in the middle of Skriv, which wrote the main file early: a standard-text
// file that then failed left half a save on disk.
TEST_F(SettingsDialogTest, SkrivWritesTheFilesOnlyOnceItIsDone) {
    const QString textFile = m_env.etcFolder() + s("FIRMA.TXP");
    const QString userPath = env::UserSettingsPath();
    for (const bool textFails : {false, true}) {
        SCOPED_TRACE(textFails);
        writeMain(s("[STANDARD]\nArbeid_ArbeidstidStart=08:00\n"));
        WriteFileBytes(userPath, "[Smtp]\r\nServer=gammel\r\n");
        QFile::remove(textFile);
        if (textFails) {
            ASSERT_TRUE(QDir().mkpath(textFile));
        }
        QByteArray mainDuringSkriv;
        auto dialog = open([&](QWidget* parent) {
            std::vector<settingsdialog::SettingsPage*> pages = settingsdialog::CreatePages(parent);
            pages.push_back(
                new ProbePage(parent, [&] { mainDuringSkriv = ReadFileBytes(mainPath()); }));
            return pages;
        });
        const QByteArray mainBefore = ReadFileBytes(mainPath());
        const QByteArray userBefore = ReadFileBytes(userPath);
        enter(dialog.get(), "eFulltNavn", s("Ola"));
        enter(dialog.get(), "eSmtpServer", s("smtp.firma.no"));
        m_dialogs.calls.clear();
        click(dialog.get(), "OKBtn");
        if (!textFails) {
            EXPECT_EQ(mainDuringSkriv, mainBefore);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(stored(s("FulltNavn")), s("Ola"));
            EXPECT_EQ(
                env::IniDocument::parse(ReadFileBytes(userPath)).value(s("Smtp"), s("Server")),
                s("smtp.firma.no"));
            EXPECT_EQ(env::Settings().path(), mainPath());
        } else {
            ASSERT_EQ(m_dialogs.calls.size(), 1) << m_dialogs.calls.join(u'\n').toStdString();
            EXPECT_TRUE(m_dialogs.calls[0].startsWith(s("errorBox: ")));
            EXPECT_EQ(ReadFileBytes(mainPath()), mainBefore);
            EXPECT_EQ(ReadFileBytes(userPath), userBefore);
            EXPECT_TRUE(dialog->isVisible());
            dialog->done(QDialog::Rejected);
        }
    }
    QDir(textFile).removeRecursively();
}

}  // namespace
}  // namespace settingstest
