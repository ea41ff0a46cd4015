// The CA file for TLS to the server on the page "Databaser": the user's
// own setting, in the user's file, not the main one.

#include <gtest/gtest.h>

#include <QLineEdit>

#include "env/inifile.h"
#include "env/settings.h"
#include "settingsdialog/databaserpage.h"
#include "tests/support/testenv.h"

namespace {

class DatabaserCaTest : public testsupport::EnvTest {
  protected:
    void SetUp() override {
        m_env.openSettingsAndLog();
        // The name picks the user's file, here KARI.INI, so it is set before a page loads or
        // saves.
        env::SetCurrentUserName(QStringLiteral("KARI"));
    }
    // Parses the named file from disk, so a test can tell which of the two files received the key.
    QString fileValue(const QString& file) const {
        return env::IniDocument::parse(testsupport::ReadFileBytes(m_env.etcFolder() + file))
            .value(QStringLiteral("STANDARD"), QStringLiteral("Net_ServerCA"));
    }
};

TEST_F(DatabaserCaTest, TheCaFileIsStoredForTheUser) {
    settingsdialog::DatabaserPage page;
    page.load();
    auto* ca = page.findChild<QLineEdit*>(QStringLiteral("eServerCa"));
    ASSERT_NE(ca, nullptr);
    EXPECT_TRUE(ca->text().isEmpty());
    ca->setText(QStringLiteral("/etc/firma/ca.crt"));
    page.saveAfterTexts();
    EXPECT_EQ(fileValue(QStringLiteral("KARI.INI")), QStringLiteral("/etc/firma/ca.crt"));
    // The same key is looked up in the main file, to catch a page that writes to both.
    EXPECT_TRUE(fileValue(QStringLiteral("TARVENOR.INI")).isEmpty());

    // A second page has no text of its own yet, so what it shows must come from the stored
    // setting.
    settingsdialog::DatabaserPage again;
    again.load();
    EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("eServerCa"))->text(),
              QStringLiteral("/etc/firma/ca.crt"));
}

}  // namespace
