#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "env/environment.h"
#include "env/settings.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testenv.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

class SettingsTest : public testsupport::EnvTest {
protected:
    void SetUp() override { m_env.openSettingsAndLog(); }
    QString mainFile() const { return env::Env().MainSettingsPath; }
};

TEST_F(SettingsTest, TypedReads) {
    struct Case {
        const char* value;  // nullptr: key missing
        bool asBool;
        int asInt;
        double asFloat;
    };
    const Case cases[] = {
        {"2", true, 2, 2.0},       {"0", false, 0, 0.0},      {"ja", false, 0, 0.0},
        {nullptr, false, 0, 0.0},  {"0x1F", true, 31, 0.0},   {"12abc", false, 0, 0.0},
        {"-7", true, -7, -7.0},    {"1,5", false, 0, 1.5},    {"", false, 0, 0.0},
        {"99999999999", false, 0, 99999999999.0},            {"0xZZ", false, 0, 0.0},
        {"0x", false, 0, 0.0},
    };
    for (const Case& c : cases) {
        if (c.value) env::WriteSettingString(QStringLiteral("K"), QString::fromLatin1(c.value));
        else env::Settings().document().removeKey(QStringLiteral("STANDARD"), QStringLiteral("K"));
        const char* shown = c.value ? c.value : "(missing)";
        EXPECT_EQ(env::ReadSettingBool(QStringLiteral("K")), c.asBool) << shown;
        EXPECT_EQ(env::ReadSettingInt(QStringLiteral("K")), c.asInt) << shown;
        EXPECT_DOUBLE_EQ(env::ReadSettingFloat(QStringLiteral("K")), c.asFloat) << shown;
    }
}

TEST_F(SettingsTest, WritesTheirForms) {
    env::WriteSettingBool(QStringLiteral("B"), true);
    env::WriteSettingInt(QStringLiteral("I"), -42);
    EXPECT_EQ(env::ReadSettingString(QStringLiteral("B")), QStringLiteral("1"));
    EXPECT_EQ(env::ReadSettingString(QStringLiteral("I")), QStringLiteral("-42"));
    env::FlushSettings();
    EXPECT_EQ(ReadFileBytes(mainFile()), QByteArray("[STANDARD]\r\nB=1\r\nI=-42\r\n\r\n"));
}

TEST_F(SettingsTest, SectionNamesAreCutTo63) {
    const QString longName(70, u's');
    env::SetSettingsSection(longName);
    EXPECT_EQ(env::SettingsSection(), longName.left(63));
    env::WriteSettingString(QStringLiteral("k"), QStringLiteral("v"));
    env::ResetSettingsSection();
    EXPECT_EQ(env::SettingsSection(), QStringLiteral("STANDARD"));
    EXPECT_TRUE(env::Settings().document().hasKey(longName.left(63), QStringLiteral("k")));
}

TEST_F(SettingsTest, NothingReachesTheDiskBeforeAFlush) {
    env::WriteSettingString(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_FALSE(QFileInfo::exists(mainFile()));
    env::FlushSettings();
    EXPECT_TRUE(QFileInfo::exists(mainFile()));
}

TEST_F(SettingsTest, AReadOnlyFileIsNotWrittenAndTheContentStays) {
    WriteFileBytes(mainFile(), "[STANDARD]\r\nold=1\r\n");
    QFile::setPermissions(mainFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    env::Settings().open(mainFile());
    env::WriteSettingString(QStringLiteral("new"), QStringLiteral("2"));
    testsupport::ScriptedDialogs dialogs;
    EXPECT_FALSE(env::Settings().flush());
    EXPECT_TRUE(dialogs.calls.isEmpty());  // no box for a read-only file
    EXPECT_EQ(ReadFileBytes(mainFile()), QByteArray("[STANDARD]\r\nold=1\r\n"));
    EXPECT_EQ(env::ReadSettingString(QStringLiteral("new")), QStringLiteral("2"));
}

TEST_F(SettingsTest, AFailedFlushShowsAnErrorBoxAndKeepsTheContent) {
    const QString gone = m_env.root() + QStringLiteral("/missing/folder/TARVENOR.INI");
    env::Settings().open(gone);
    env::WriteSettingString(QStringLiteral("k"), QStringLiteral("v"));
    testsupport::ScriptedDialogs dialogs;
    EXPECT_FALSE(env::Settings().flush());
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_TRUE(dialogs.calls[0].startsWith(QStringLiteral("errorBox: Rivudaruzovezizi: ")));
    EXPECT_TRUE(dialogs.calls[0].contains(gone));
    EXPECT_EQ(env::Settings().path(), gone);
    EXPECT_EQ(env::ReadSettingString(QStringLiteral("k")), QStringLiteral("v"));
}

TEST_F(SettingsTest, AFlushReplacesTheFileWholeAndLeavesNoTemporaryFiles) {
    WriteFileBytes(mainFile(), "[STANDARD]\r\n" + QByteArray(50000, 'x') + "=1\r\n");
    env::Settings().open(mainFile());
    env::WriteSettingString(QStringLiteral("k"), QStringLiteral("v"));
    ASSERT_TRUE(env::Settings().flush());
    EXPECT_EQ(ReadFileBytes(mainFile()), QByteArray("[STANDARD]\r\n" + QByteArray(255, 'x') + "=1\r\nk=v\r\n\r\n"));
    EXPECT_EQ(QDir(m_env.etcFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("TARVENOR.INI")});
}

TEST_F(SettingsTest, UserNameRule) {
    struct Case {
        const char* commandLine;
        const char* hostUser;  // nullptr: no host user at all
        const char* expected;
    };
    const Case cases[] = {
        {"ola", "kari", "OLA"},
        {"", "kari", "KARI"},
        {"", nullptr, "BRUKER"},
    };
    for (const Case& c : cases) {
        env::ResetCachedUserName();
        env::Env().CommandLineUser = QString::fromLatin1(c.commandLine);
        m_env.setVariable("USERNAME", c.hostUser ? std::optional(QString::fromLatin1(c.hostUser)) : std::nullopt);
        m_env.setVariable("USER", c.hostUser ? std::optional(QString::fromLatin1(c.hostUser)) : std::nullopt);
        if (!c.hostUser) {
            // The password database would still name the user: make the host
            // answer empty through the registry key that takes precedence.
            m_env.setRegistry(QStringLiteral("[HKLM\\Network\\Logon]\nUsername=\n"));
        } else {
            m_env.setRegistry(QString());
        }
        EXPECT_EQ(env::CurrentUserName(), QString::fromLatin1(c.expected)) << c.expected;
    }
}

TEST_F(SettingsTest, TheCachedNameStaysUntilALoginSetsAnother) {
    env::Env().CommandLineUser = QStringLiteral("ola");
    EXPECT_EQ(env::CurrentUserName(), QStringLiteral("OLA"));
    env::Env().CommandLineUser = QStringLiteral("per");
    EXPECT_EQ(env::CurrentUserName(), QStringLiteral("OLA"));
    env::SetCurrentUserName(QStringLiteral("Kari") + QString(70, u'x'));
    EXPECT_EQ(env::CurrentUserName().size(), 63);
    EXPECT_TRUE(env::CurrentUserName().startsWith(QStringLiteral("KARIX")));
    EXPECT_EQ(env::ReadStoredUserName().size(), 74);  // stored as given, the cache is cut
}

TEST_F(SettingsTest, UserFileSwitchFlushesAndComesBack) {
    env::Env().CommandLineUser = QStringLiteral("ola");
    env::WriteSettingString(QStringLiteral("main"), QStringLiteral("1"));
    env::UseUserSettings();
    EXPECT_EQ(env::Settings().path(), m_env.etcFolder() + QStringLiteral("OLA.INI"));
    env::WriteSettingString(QStringLiteral("user"), QStringLiteral("2"));
    env::UseMainSettings();
    EXPECT_EQ(ReadFileBytes(mainFile()), QByteArray("[STANDARD]\r\nmain=1\r\n\r\n"));
    EXPECT_EQ(ReadFileBytes(m_env.etcFolder() + QStringLiteral("OLA.INI")), QByteArray("[STANDARD]\r\nuser=2\r\n\r\n"));
}

TEST_F(SettingsTest, AUserFileDifferingInLetterCaseIsTheOneMeant) {
    WriteFileBytes(m_env.etcFolder() + QStringLiteral("ola.ini"), "[STANDARD]\r\nx=1\r\n");
    env::Env().CommandLineUser = QStringLiteral("ola");
    env::UseUserSettings();
    EXPECT_EQ(env::ReadSettingString(QStringLiteral("x")), QStringLiteral("1"));
    env::UseMainSettings();
}

TEST_F(SettingsTest, WindowPlacement) {
    env::Env().CommandLineUser = QStringLiteral("ola");
    env::SetSettingsSection(QStringLiteral("EGEN"));
    env::SaveWindowPlacement({5000, 3000, 400, 300}, QStringLiteral("TestVindu"), QStringLiteral("ekstra"));
    EXPECT_EQ(env::SettingsSection(), QStringLiteral("EGEN"));
    EXPECT_EQ(env::Settings().path(), mainFile());
    EXPECT_EQ(ReadFileBytes(m_env.etcFolder() + QStringLiteral("OLA.INI")),
              QByteArray("[VINDU-TestVindu]\r\nLeft=5000\r\nTop=3000\r\nHeight=300\r\nWidth=400\r\nDiverse=ekstra\r\n\r\n"));

    QString extra;
    const env::Placement p =
        env::RestoreWindowPlacement({10, 10, 200, 100}, 1280, 1024, QStringLiteral("TestVindu"), &extra, 3);
    EXPECT_EQ(p.left, 1280 - 200);  // off the screen: the form's width in from the edge
    EXPECT_EQ(p.top, 1024 - 100);
    EXPECT_EQ(p.width, 400);
    EXPECT_EQ(p.height, 300);
    EXPECT_EQ(extra, QStringLiteral("eks"));
    EXPECT_EQ(env::SettingsSection(), QStringLiteral("EGEN"));

    const env::Placement never =
        env::RestoreWindowPlacement({10, 20, 200, 100}, 1280, 1024, QStringLiteral("Ukjent"), &extra, 255);
    EXPECT_EQ(never.left, 0);
    EXPECT_EQ(never.top, 0);
    EXPECT_EQ(never.width, 200);
    EXPECT_EQ(never.height, 100);
    EXPECT_TRUE(extra.isEmpty());
}

TEST_F(SettingsTest, NamedKeys) {
    EXPECT_EQ(env::ReadDatabaseAlias(), QStringLiteral("SorValen"));
    env::WriteSettingString(QStringLiteral("Net_Alias"), QStringLiteral("Demo"));
    EXPECT_EQ(env::ReadDatabaseAlias(), QStringLiteral("Demo"));

    EXPECT_EQ(env::ReadLastAccountIn(), 0);
    env::WriteLastAccountIn(0);
    EXPECT_FALSE(env::Settings().hasKey(QStringLiteral("Konto_Sistekontoinn")));
    env::WriteLastAccountIn(1920);
    env::WriteLastAccountOut(2400);
    EXPECT_EQ(env::ReadLastAccountIn(), 1920);
    EXPECT_EQ(env::ReadSettingString(QStringLiteral("Konto_Sistekontout")), QStringLiteral("2400"));
    env::WriteSettingString(QStringLiteral("Konto_Sistekontoinn"), QStringLiteral("19x"));
    EXPECT_THROW(env::ReadLastAccountIn(), std::invalid_argument);
}

}  // namespace
