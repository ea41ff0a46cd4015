// The CA file for TLS to the server: a choice of each user, kept in the
// user's own settings file.

#include <gtest/gtest.h>

#include <QLineEdit>

#include "env/settings.h"
#include "login/bruker.h"
#include "tests/login/loginfixture.h"

namespace logintest {
namespace {

TEST_F(LoginTest, TheServersCaFileIsTheUsersOwnSetting) {
    writeMain(s("[STANDARD]\nNet_Servernavn=ff_server@10.0.0.7\n"));
    auto form = openForm();
    edit(form.get(), "Edit1")->setText(s("Kari"));
    edit(form.get(), "eServerCa")->setText(s(" /etc/firma/ca.crt "));
    box(form.get(), "Husk")->setChecked(true);  // the next login is Kari's again
    click(form.get(), "BitBtn1");
    ASSERT_FALSE(form->isVisible());
    EXPECT_EQ(value(userPath(QStringLiteral("KARI")), QStringLiteral("Net_ServerCA")),
              s("/etc/firma/ca.crt"));
    EXPECT_FALSE(hasKey(mainPath(), QStringLiteral("Net_ServerCA")));

    auto again = openForm();
    EXPECT_EQ(edit(again.get(), "eServerCa")->text(), s("/etc/firma/ca.crt"));
}

}  // namespace
}  // namespace logintest
