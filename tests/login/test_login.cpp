#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <memory>

#include "db/clientconfig.h"
#include "env/environment.h"
#include "env/helpers.h"
#include "env/inifile.h"
#include "env/secrets.h"
#include "env/settings.h"
#include "login/bruker.h"
#include "net/ftpclient.h"
#include "net/ftpsettings.h"
#include "platform/codepage.h"
#include "platform/icmp.h"
#include "tests/dialogs/modalanswer.h"
#include "tests/support/ftpserver.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testenv.h"

namespace {

using namespace std::chrono_literals;
using login::TBrukerform;
using testsupport::answerModal;
using testsupport::child;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

const QString kStandard = QStringLiteral("STANDARD");

QString s(const char* text) {
    return QString::fromUtf8(text);
}

class LoginTest : public testsupport::EnvTest {
  protected:
    void SetUp() override { m_env.openSettingsAndLog(); }

    QString mainPath() const { return m_env.etcFolder() + QStringLiteral("TARVENOR.INI"); }
    QString userPath(const QString& user = QStringLiteral("TESTBRUKER")) const {
        return m_env.etcFolder() + user + QStringLiteral(".INI");
    }
    static void writeIni(const QString& path, const QString& text) {
        WriteFileBytes(path, platform::toCp1252(text));
    }
    // The main file as the start-up left it: written, then opened.
    void writeMain(const QString& text) {
        writeIni(mainPath(), text);
        env::Settings().open(mainPath());
    }
    static QString value(const QString& path, const QString& key) {
        return env::IniDocument::parse(ReadFileBytes(path)).value(kStandard, key);
    }
    static bool hasKey(const QString& path, const QString& key) {
        return env::IniDocument::parse(ReadFileBytes(path)).hasKey(kStandard, key);
    }
    QStringList log() const { return testsupport::LogTexts(m_env.logPath()); }

    std::unique_ptr<TBrukerform> openForm(const QStringList& arguments = {}) {
        auto form = std::make_unique<TBrukerform>(arguments);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    testsupport::ScriptedDialogs m_dialogs;
};

template <typename T>
T* find(QWidget* form, const char* name) {
    return child<T>(form, name);
}
QLineEdit* edit(QWidget* form, const char* name) {
    return find<QLineEdit>(form, name);
}
QCheckBox* box(QWidget* form, const char* name) {
    return find<QCheckBox>(form, name);
}
QComboBox* protocol(QWidget* form) {
    return find<QComboBox>(form, "eProtocol");
}
QColor lamp(QWidget* form) {
    return find<QFrame>(form, "ipshape")->palette().color(QPalette::Window);
}
void click(QWidget* form, const char* name) {
    QTest::mouseClick(find<QPushButton>(form, name), Qt::LeftButton);
}

// Whether this process may open either kind of ICMP socket.
bool icmpSocketAvailable() {
    for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

// ---- the form ----------------------------------------------------------------

TEST_F(LoginTest, FormHasEveryControlAndNoSystemButtons) {
    auto form = openForm();
    for (const char* name : {"Edit1", "ePassord", "eAlias", "eServer", "ConfigServer"}) {
        EXPECT_NE(edit(form.get(), name), nullptr) << name;
    }
    for (const char* name : {"Husk", "InifilAlias", "UseConfigServer"}) {
        EXPECT_NE(box(form.get(), name), nullptr) << name;
    }
    EXPECT_TRUE(protocol(form.get())->isEditable());
    EXPECT_EQ(edit(form.get(), "ePassord")->echoMode(), QLineEdit::Password);
    // Each character typed shows as "*", whatever the style's own mask.
    edit(form.get(), "ePassord")->setText(s("pw1"));
    EXPECT_EQ(edit(form.get(), "ePassord")->displayText(), s("***"));
    EXPECT_EQ(box(form.get(), "Husk")->text(), s("Husk innlogging"));
    EXPECT_EQ(box(form.get(), "InifilAlias")->text(), s("Oppsett etter database"));
    EXPECT_EQ(box(form.get(), "UseConfigServer")->text(), s("Bruk oppsett på server"));
    EXPECT_EQ(find<QLabel>(form.get(), "ConfigLabel")->text(), s("Servernavn:"));

    auto* ok = find<QPushButton>(form.get(), "BitBtn1");
    EXPECT_EQ(ok->text(), s("&Logg på"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(find<QPushButton>(form.get(), "BitBtn2")->text(), s("&Avbryt"));
    auto* options = find<QPushButton>(form.get(), "merknapp");
    EXPECT_EQ(options->text(), s("Alternativer >>"));
    EXPECT_EQ(options->toolTip(), s("Oppsett"));
    auto* ip = find<QPushButton>(form.get(), "ipknapp");
    EXPECT_EQ(ip->text(), s("IP"));
    EXPECT_EQ(ip->toolTip(), s("Henter opplysninger i fra HOST-filen"));
    EXPECT_FALSE(find<QPushButton>(form.get(), "pingknapp")->icon().isNull());

    EXPECT_EQ(form->windowTitle(), s("Logg på programmet:"));
    EXPECT_EQ(find<QLabel>(form.get(), "versjonlabel")->text(),
              s("Sorvalen versjon 4.98-364 30.01.2011"));
    EXPECT_EQ(form->height(), TBrukerform::kHeightOptionsHidden);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(form->windowFlags() & Qt::CustomizeWindowHint);

    // The options band lies wholly below the first 280 pixels, the rest above.
    for (const char* name : {"eAlias", "InifilAlias", "eProtocol", "eServer", "ipknapp",
                             "pingknapp", "ipshape", "UseConfigServer", "ConfigServer"}) {
        auto* w = find<QWidget>(form.get(), name);
        EXPECT_GE(w->mapTo(form.get(), QPoint(0, 0)).y(), TBrukerform::kHeightOptionsHidden)
            << name;
    }
    for (const char* name : {"Edit1", "ePassord", "Husk", "BitBtn1", "BitBtn2", "merknapp"}) {
        auto* w = find<QWidget>(form.get(), name);
        EXPECT_LE(w->mapTo(form.get(), QPoint(0, w->height())).y(),
                  TBrukerform::kHeightOptionsHidden)
            << name;
    }
}

TEST_F(LoginTest, OptionsButtonShowsAndHidesTheOptions) {
    auto form = openForm();
    auto* button = find<QPushButton>(form.get(), "merknapp");
    click(form.get(), "merknapp");
    EXPECT_EQ(form->height(), TBrukerform::kHeightOptionsShown);
    EXPECT_EQ(button->text(), s("<< Alternativer"));
    click(form.get(), "merknapp");
    EXPECT_EQ(form->height(), TBrukerform::kHeightOptionsHidden);
    EXPECT_EQ(button->text(), s("Alternativer >>"));
}

// ---- filling the fields --------------------------------------------------------

TEST_F(LoginTest, ShowFillsTheFieldsFromThePerUserFile) {
    writeMain(
        s("[STANDARD]\nNet_Alias=Hovedfil\nNet_Protokoll=IPX/SPX\nNet_Servernavn=fra_hoved\n"));
    writeIni(userPath(), s("[STANDARD]\nNet_Alias=Lager\nNet_Protokoll=TCP/IP\n"
                           "Net_Servernavn=ff_server@127.0.0.1\nNet_Passord=") +
                             env::StoreSecret(s("hemmelig")) +
                             s("\nINI_ALIAS=1\nUseConfigServer=1\nConfigServer=oppsett.lan\n"));
    auto form = openForm();
    EXPECT_EQ(edit(form.get(), "eAlias")->text(), s("Lager"));
    EXPECT_EQ(protocol(form.get())->currentText(), s("TCP/IP"));
    EXPECT_EQ(edit(form.get(), "eServer")->text(), s("ff_server@127.0.0.1"));
    EXPECT_EQ(edit(form.get(), "ePassord")->text(), s("hemmelig"));
    EXPECT_TRUE(box(form.get(), "InifilAlias")->isChecked());
    EXPECT_TRUE(box(form.get(), "UseConfigServer")->isChecked());
    EXPECT_EQ(edit(form.get(), "ConfigServer")->text(), s("oppsett.lan"));
    EXPECT_TRUE(edit(form.get(), "ConfigServer")->isEnabled());
    EXPECT_TRUE(find<QLabel>(form.get(), "ConfigLabel")->isEnabled());
    // The step ran on show: a network server shows the ping button and lamp.
    EXPECT_FALSE(find<QWidget>(form.get(), "pingknapp")->isHidden());
    EXPECT_TRUE(find<QWidget>(form.get(), "ipknapp")->isHidden());
    // The password has the focus, wholly selected.
    EXPECT_EQ(form->focusWidget(), edit(form.get(), "ePassord"));
    EXPECT_EQ(edit(form.get(), "ePassord")->selectedText(), s("hemmelig"));
    // The store is back on the main file.
    EXPECT_EQ(env::Settings().path(), mainPath());
}

TEST_F(LoginTest, StoredPasswordFormsAreAllRead) {
    struct Case {
        const char* name;
        QString stored;
    };
    const Case cases[] = {
        {"encrypted", env::StoreSecret(s("passord1"))},
        {"scrambled by older versions", env::ScrambleText(s("passord1"))},
        {"clear", s("passord1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(userPath(), s("[STANDARD]\nNet_Passord=") + c.stored + u'\n');
        auto form = openForm();
        EXPECT_EQ(form->password(), s("passord1"));
    }
}

TEST_F(LoginTest, UserWithoutOwnFileSeesEmptyFields) {
    // The main file holds what another user saved last.
    writeMain(
        s("[STANDARD]\nNet_Alias=Annen\nNet_Protokoll=TCP/IP\nNet_Servernavn=ff_server@10.0.0.1\n"
          "Net_Passord=klartekst\nINI_ALIAS=1\n"));
    writeIni(db::ClientConfigPath(), s("[Client]\nProtocol=TCP/IP\n"));
    auto form = openForm();
    EXPECT_EQ(protocol(form.get())->currentText(), QString());
    EXPECT_EQ(edit(form.get(), "eServer")->text(), QString());
    EXPECT_EQ(edit(form.get(), "ePassord")->text(), QString());
    EXPECT_EQ(edit(form.get(), "eAlias")->text(), s("SorValen"));
    EXPECT_FALSE(box(form.get(), "InifilAlias")->isChecked());
    EXPECT_FALSE(edit(form.get(), "ConfigServer")->isEnabled());
    // The client's protocol shows only through the list.
    QComboBox* list = protocol(form.get());
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), s("Single User"));
    EXPECT_EQ(list->itemText(1), s("TCP/IP"));
    EXPECT_EQ(list->itemText(2), s("IPX/SPX"));
    EXPECT_EQ(list->itemText(list->currentIndex()), s("TCP/IP"));
}

TEST_F(LoginTest, IniAliasIsTickedOnlyForExactlyOne) {
    struct Case {
        const char* stored;
        bool ticked;
    };
    const Case cases[] = {{"1", true},   {" 1", false}, {"1 ", true}, {"ja", false},
                          {"11", false}, {"0", false},  {"", false},  {"true", false}};
    auto form = std::make_unique<TBrukerform>(QStringList());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        env::WriteSettingString(QStringLiteral("INI_ALIAS"), QString::fromLatin1(c.stored));
        form->LoadSettings();
        EXPECT_EQ(box(form.get(), "InifilAlias")->isChecked(), c.ticked);
    }
}

TEST_F(LoginTest, LeavingTheNameFieldLoadsThatUsersSettings) {
    writeIni(userPath(), s("[STANDARD]\nNet_Servernavn=min_server\n"));
    writeIni(userPath(QStringLiteral("KARI")),
             s("[STANDARD]\nNet_Servernavn=karis_server\nNet_Alias=Kari\n"));
    auto form = openForm();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(edit(form.get(), "eServer")->text(), s("min_server"));
    QLineEdit* name = edit(form.get(), "Edit1");
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, s("kari"));
    // Still in the field: nothing loaded yet.
    EXPECT_EQ(edit(form.get(), "eServer")->text(), s("min_server"));
    QTest::keyClick(name, Qt::Key_Tab);
    EXPECT_EQ(form->focusWidget(), edit(form.get(), "ePassord"));
    EXPECT_EQ(env::CurrentUserName(), s("KARI"));
    EXPECT_EQ(edit(form.get(), "eServer")->text(), s("karis_server"));
    EXPECT_EQ(edit(form.get(), "eAlias")->text(), s("Kari"));
    EXPECT_EQ(env::Settings().path(), mainPath());
}

// ---- the login name ------------------------------------------------------------

TEST_F(LoginTest, LoginNameFromHostRememberedNameAndParameters) {
    const QString longName = QString(200, u'n');
    struct Case {
        const char* name;
        bool remember;
        QStringList arguments;
        QString expected;
    };
    const Case cases[] = {
        {"host user", false, {}, s("testbruker")},
        {"remembered", true, {}, s("Ola")},
        {"parameter", false, {s("-bruker:kari")}, s("kari")},
        {"parameter over remembered", true, {s("-bruker:kari")}, s("kari")},
        {"empty parameter changes nothing", true, {s("-bruker:")}, s("Ola")},
        {"later parameter wins", false, {s("-bruker:per"), s("-x"), s("-bruker:pål")}, s("pål")},
        {"anywhere in the parameter", false, {s("x-bruker:per")}, s("per")},
        {"cut at the first colon", false, {s("a:b-bruker:c")}, s("b-bruker:c")},
        {"beyond 127 characters", false, {QString(120, u'x') + s("-bruker:z")}, s("testbruker")},
        {"name cut with the parameter", false, {s("-bruker:") + longName}, longName.left(119)},
        {"other parameters", false, {s("--debug"), s("ff_server@1.2.3.4")}, s("testbruker")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeMain(s("[STANDARD]\nBrukernavn=Ola\nLogin_Remember=") +
                  (c.remember ? s("1") : s("0")) + u'\n');
        env::ResetCachedUserName();
        auto form = std::make_unique<TBrukerform>(c.arguments);
        EXPECT_EQ(box(form.get(), "Husk")->isChecked(), c.remember);
        EXPECT_EQ(form->loginName(), c.expected);
        EXPECT_EQ(env::CurrentUserName(), c.expected.left(63).toUpper());
        EXPECT_EQ(env::ReadSettingString(QStringLiteral("Brukernavn")), c.expected);
    }
}

// ---- the protocol-and-server step ----------------------------------------------

TEST_F(LoginTest, ProtocolAndServerDecideTheButtons) {
    struct Case {
        const char* protocol;
        const char* server;
        const char* expectedServer;
        bool ip;
        bool ping;  // and the lamp
    };
    const Case cases[] = {
        {"Single User", "ff_server@10.0.0.5", "ff_server", false, false},
        {"Single User", "ff_server@a@b", "ff_server", false, false},
        {"Single User", "ff_server", "ff_server", false, false},
        {"TCP/IP", "", "", true, false},
        {"TCP/IP", "ff_server@10.0.0.5", "ff_server@10.0.0.5", false, true},
        {"IPX/SPX", "ff_server@10.0.0.5", "ff_server@10.0.0.5", false, false},
        {"tcp/ip", "ff_server@10.0.0.5", "ff_server@10.0.0.5", false, false},
        {"single user", "ff_server@10.0.0.5", "ff_server@10.0.0.5", false, false},
        {"", "", "", false, false},
    };
    auto form = openForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.protocol) + " / " + c.server);
        // Both fields change in every case; a lamp left red turns grey
        // whenever it is hidden.
        protocol(form.get())->setEditText(s("x"));
        edit(form.get(), "eServer")->setText(s("x"));
        form->ICMPReply(platform::EchoReply{true, false, 0, QString()});
        protocol(form.get())->setEditText(QString::fromLatin1(c.protocol));
        edit(form.get(), "eServer")->setText(QString::fromLatin1(c.server));
        EXPECT_EQ(edit(form.get(), "eServer")->text(), QString::fromLatin1(c.expectedServer));
        EXPECT_EQ(!find<QWidget>(form.get(), "ipknapp")->isHidden(), c.ip);
        EXPECT_EQ(!find<QWidget>(form.get(), "pingknapp")->isHidden(), c.ping);
        EXPECT_EQ(!find<QWidget>(form.get(), "ipshape")->isHidden(), c.ping);
        if (!c.ping) {
            EXPECT_EQ(lamp(form.get()), TBrukerform::lampGrey());
        }
    }
}

TEST_F(LoginTest, TypingAServerShowsPingAndLamp) {
    auto form = openForm();
    click(form.get(), "merknapp");
    protocol(form.get())->setEditText(s("TCP/IP"));
    QLineEdit* server = edit(form.get(), "eServer");
    server->clear();
    EXPECT_FALSE(find<QWidget>(form.get(), "ipknapp")->isHidden());
    QTest::keyClicks(server, s("f"));
    EXPECT_TRUE(find<QWidget>(form.get(), "ipknapp")->isHidden());
    EXPECT_FALSE(find<QWidget>(form.get(), "pingknapp")->isHidden());
    EXPECT_FALSE(find<QWidget>(form.get(), "ipshape")->isHidden());
    // Choosing "Single User" from the list strips the address.
    server->setText(s("ff_server@10.1.1.1"));
    protocol(form.get())->setCurrentIndex(0);
    EXPECT_EQ(server->text(), s("ff_server"));
}

TEST_F(LoginTest, StepRunsOnShowWithTheStoredProtocol) {
    writeIni(userPath(),
             s("[STANDARD]\nNet_Protokoll=Single User\nNet_Servernavn=ff_server@10.2.3.4\n"));
    auto form = openForm();
    EXPECT_EQ(edit(form.get(), "eServer")->text(), s("ff_server"));
    EXPECT_TRUE(find<QWidget>(form.get(), "ipknapp")->isHidden());
    EXPECT_TRUE(find<QWidget>(form.get(), "pingknapp")->isHidden());
}

TEST_F(LoginTest, DoubleClickTakesTheClientsServerName) {
    writeIni(db::ClientConfigPath(), s("[Client]\nServerName=ff_server@10.0.0.9\n"));
    auto form = openForm();
    click(form.get(), "merknapp");
    QTest::mouseDClick(edit(form.get(), "eServer"), Qt::LeftButton);
    EXPECT_EQ(edit(form.get(), "eServer")->text(), s("ff_server@10.0.0.9"));
}

TEST_F(LoginTest, ConfigServerBoxEnablesItsField) {
    auto form = openForm();
    click(form.get(), "merknapp");
    QCheckBox* tick = box(form.get(), "UseConfigServer");
    QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(4, tick->height() / 2));
    EXPECT_TRUE(tick->isChecked());
    EXPECT_TRUE(edit(form.get(), "ConfigServer")->isEnabled());
    EXPECT_TRUE(find<QLabel>(form.get(), "ConfigLabel")->isEnabled());
    QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(4, tick->height() / 2));
    EXPECT_FALSE(edit(form.get(), "ConfigServer")->isEnabled());
    EXPECT_FALSE(find<QLabel>(form.get(), "ConfigLabel")->isEnabled());
}

// ---- hosts lookup ----------------------------------------------------------------

class HostsLookupTest : public LoginTest {
  protected:
    // The server field after the IP button, starting from "uendret".
    QString lookUp() {
        auto form = openForm();
        click(form.get(), "merknapp");
        protocol(form.get())->setEditText(s("TCP/IP"));
        edit(form.get(), "eServer")->clear();
        edit(form.get(), "eServer")->setText(s("uendret"));
        form->ipknappClick();
        return edit(form.get(), "eServer")->text();
    }
    static bool systemHostsNameServer() {
        return ReadFileBytes(QStringLiteral("/etc/hosts")).contains("ff_server");
    }
};

TEST_F(HostsLookupTest, AddressOfTheLastServerLine) {
    struct Case {
        const char* name;
        QByteArray content;
        QString expected;
    };
    const QByteArray longLine(100000, 'x');
    const Case cases[] = {
        {"tab", "10.1.2.3\tff_server\r\n", s("ff_server@10.1.2.3")},
        {"blank", "10.1.2.4 ff_server # database\n", s("ff_server@10.1.2.4")},
        {"tab before blank", "10.1.2.5 x\tff_server\n", s("ff_server@10.1.2.5 x")},
        {"neither", "ff_server\n", s("ff_server@")},
        {"last wins", "10.0.0.1\tff_server\n10.0.0.2 ff_server\n127.0.0.1 localhost\n",
         s("ff_server@10.0.0.2")},
        {"letter case as written", "10.0.0.1\tFF_SERVER\n", s("uendret")},
        {"no server line", "# kommentar\n127.0.0.1 localhost\n", s("uendret")},
        {"empty file", "", s("uendret")},
        {"no line end", "10.7.7.7\tff_server", s("ff_server@10.7.7.7")},
        {"old Mac line ends", "10.0.0.1\tff_server\r10.0.0.3\tff_server\r",
         s("ff_server@10.0.0.3")},
        {"binary content", QByteArray("\x00\xff\x81\x1a\n10.9.9.9\tff_server\n\x00\x01\x02", 28),
         s("ff_server@10.9.9.9")},
        {"very long lines", longLine + "\n10.5.5.5\tff_server " + longLine + "\n" + longLine,
         s("ff_server@10.5.5.5")},
        {"huge file",
         "10.1.1.1\tff_server\n" + QByteArray(3 * 1024 * 1024, 'z') + "\n10.2.2.2\tff_server\n",
         s("ff_server@10.1.1.1")},
    };
    const QString path = m_env.etcFolder() + QStringLiteral("HOSTS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, c.content);
        EXPECT_EQ(lookUp(), c.expected);
        // Only read, never written.
        EXPECT_EQ(ReadFileBytes(path), c.content);
    }
}

TEST_F(HostsLookupTest, FileNameInAnyLetterCase) {
    WriteFileBytes(m_env.etcFolder() + QStringLiteral("hosts"), "10.3.3.3\tff_server\n");
    EXPECT_EQ(lookUp(), s("ff_server@10.3.3.3"));
}

TEST_F(HostsLookupTest, WindowsFolderWhenWindirIsSet) {
    const QString windows = m_env.root() + QStringLiteral("/win");
    WriteFileBytes(windows + QStringLiteral("/System32/Drivers/etc/hosts"), "10.4.4.4 ff_server\n");
    WriteFileBytes(m_env.etcFolder() + QStringLiteral("HOSTS"), "10.9.9.9 ff_server\n");
    m_env.setVariable("WINDIR", windows);
    EXPECT_EQ(lookUp(), s("ff_server@10.4.4.4"));
}

TEST_F(HostsLookupTest, MissingFileFallsBackToTheSystemHostsFile) {
    if (!QFile::exists(QStringLiteral("/etc/hosts")) || systemHostsNameServer()) {
        GTEST_SKIP() << "/etc/hosts names a server here";
    }
    EXPECT_EQ(lookUp(), s("uendret"));
    // A folder of that name is no file either.
    QDir().mkpath(m_env.etcFolder() + QStringLiteral("HOSTS"));
    EXPECT_EQ(lookUp(), s("uendret"));
}

// ---- echo test -------------------------------------------------------------------

class EchoTest : public LoginTest {
  protected:
    std::unique_ptr<TBrukerform> formWithServer(const QString& server) {
        auto form = openForm();
        click(form.get(), "merknapp");
        protocol(form.get())->setEditText(s("TCP/IP"));
        edit(form.get(), "eServer")->setText(server);
        return form;
    }
};

TEST_F(EchoTest, LoopbackTurnsTheLampLime) {
    auto form = formWithServer(s("ff_server@127.0.0.1"));
    EXPECT_EQ(lamp(form.get()), TBrukerform::lampGrey());
    click(form.get(), "pingknapp");
    if (icmpSocketAvailable()) {
        EXPECT_EQ(lamp(form.get()), TBrukerform::lampLime());
    } else {
        // Here the request cannot be sent at all, and that shows as red.
        EXPECT_FALSE(platform::SendEcho(s("127.0.0.1"), 1000).sent);
        EXPECT_EQ(lamp(form.get()), TBrukerform::lampRed());
    }
}

TEST_F(EchoTest, LoopbackWithPortIsStillTheAddress) {
    if (!icmpSocketAvailable()) GTEST_SKIP() << "no ICMP socket in this environment";
    auto form = formWithServer(s("ff_server@127.0.0.1:5432"));
    click(form.get(), "pingknapp");
    EXPECT_EQ(lamp(form.get()), TBrukerform::lampLime());
}

TEST_F(EchoTest, UnresolvableNameTurnsTheLampRed) {
    // An empty label: rejected by the resolver without a query leaving the machine.
    auto form = formWithServer(s("ff_server@ugyldig..navn"));
    form->ICMPReply(platform::EchoReply{true, true, 64, QString()});
    ASSERT_EQ(lamp(form.get()), TBrukerform::lampLime());
    click(form.get(), "pingknapp");
    EXPECT_EQ(lamp(form.get()), TBrukerform::lampRed());
}

TEST_F(EchoTest, ServerWithoutAddressDoesNothing) {
    auto form = formWithServer(s("ff_server"));
    form->ICMPReply(platform::EchoReply{true, true, 64, QString()});
    click(form.get(), "pingknapp");
    EXPECT_EQ(lamp(form.get()), TBrukerform::lampLime());
    form->ICMPReply(platform::EchoReply{true, false, 0, QString()});
    form->pingknappClick();
    EXPECT_EQ(lamp(form.get()), TBrukerform::lampRed());
}

TEST_F(EchoTest, ReplyDecidesTheColour) {
    struct Case {
        platform::EchoReply reply;
        QColor expected;
    };
    const Case cases[] = {
        {{true, true, 64, QString()}, TBrukerform::lampLime()},
        {{true, true, 0, QString()}, TBrukerform::lampRed()},
        {{true, false, 0, s("Ingen ICMP-svar")}, TBrukerform::lampRed()},
        {{false, false, 0, s("ICMP-ekko kan ikke sendes")}, TBrukerform::lampRed()},
    };
    auto form = formWithServer(s("ff_server@127.0.0.1"));
    for (const Case& c : cases) {
        form->ICMPReply(c.reply);
        EXPECT_EQ(lamp(form.get()), c.expected) << c.reply.receivedBytes;
    }
}

// ---- closing and saving --------------------------------------------------------

class SaveTest : public LoginTest {
  protected:
    // The fields as a user fills them.
    static void fill(QWidget* form, const QString& name, const QString& alias,
                     const QString& protocolText, const QString& server, const QString& password) {
        edit(form, "Edit1")->setText(name);
        edit(form, "eAlias")->setText(alias);
        protocol(form)->setEditText(protocolText);
        edit(form, "eServer")->setText(server);
        edit(form, "ePassord")->setText(password);
    }
    // One fetch session per file the login asks the configuration server for.
    QStringList ftpLines() const {
        return log().filter(
            QRegularExpression(QStringLiteral("^FTP: Starter ny sesjon for nedlasting av ")));
    }
    static QString ftpLine(const QString& path) {
        const QFileInfo file(path);
        return QStringLiteral("FTP: Starter ny sesjon for nedlasting av ") + file.fileName() +
               QStringLiteral(" til ") + file.absolutePath() + u'/';
    }
};

TEST_F(SaveTest, OkWritesBothFilesAndThePasswordOnlyEncrypted) {
    writeMain(s("[STANDARD]\nNet_Servernavn=gammel\n"));
    auto form = openForm();
    fill(form.get(), s("Kari"), s("Lager"), s("TCP/IP"), s("ff_server@10.0.0.7"), s("hemmelig"));
    box(form.get(), "Husk")->setChecked(true);
    click(form.get(), "BitBtn1");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);

    const QString user = userPath(QStringLiteral("KARI"));
    for (const QString& path : {mainPath(), user}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(value(path, QStringLiteral("Net_Alias")), s("Lager"));
        EXPECT_EQ(value(path, QStringLiteral("Net_Protokoll")), s("TCP/IP"));
        EXPECT_EQ(value(path, QStringLiteral("Net_Servernavn")), s("ff_server@10.0.0.7"));
        EXPECT_EQ(value(path, QStringLiteral("INI_ALIAS")), s("0"));
        EXPECT_FALSE(ReadFileBytes(path).contains("hemmelig"));
    }
    EXPECT_EQ(value(mainPath(), QStringLiteral("Brukernavn")), s("Kari"));
    EXPECT_EQ(value(mainPath(), QStringLiteral("Login_Remember")), s("1"));
    EXPECT_FALSE(hasKey(mainPath(), QStringLiteral("Net_Passord")));
    const QString stored = value(user, QStringLiteral("Net_Passord"));
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(env::SecretNeedsRewrite(stored)) << "not encrypted: " << stored.toStdString();
    EXPECT_EQ(env::ReadSecret(stored), s("hemmelig"));
    EXPECT_FALSE(log().join(u'\n').contains(s("hemmelig")));

    EXPECT_EQ(env::CurrentUserName(), s("KARI"));
    EXPECT_EQ(db::FFClientConfigReadServerName(), s("ff_server@10.0.0.7"));
    EXPECT_EQ(db::FFClientConfigReadProtocol(), s("TCP/IP"));
    EXPECT_TRUE(m_dialogs.errorWindows.isEmpty());
}

TEST_F(SaveTest, LongServerNameIsCutOnlyInTheClientConfiguration) {
    const QString server = s("ff_server@") + QString(60, u'a');
    ASSERT_EQ(server.size(), 70);
    auto form = openForm();
    fill(form.get(), s("Ola"), s("SorValen"), s("TCP/IP"), server, QString());
    click(form.get(), "BitBtn1");
    EXPECT_EQ(value(mainPath(), QStringLiteral("Net_Servernavn")), server);
    EXPECT_EQ(value(userPath(QStringLiteral("OLA")), QStringLiteral("Net_Servernavn")), server);
    EXPECT_EQ(db::FFClientConfigReadServerName(), server.left(63));
}

TEST_F(SaveTest, ClientConfigurationWriteFailureIsReportedAndSavingGoesOn) {
    const QString notAFolder = m_env.root() + QStringLiteral("/konfig-fil");
    WriteFileBytes(notAFolder, "ingen mappe");
    m_env.setVariable("XDG_CONFIG_HOME", notAFolder);
    auto form = openForm();
    fill(form.get(), s("Ola"), s("SorValen"), s("TCP/IP"), s("ny_server"), QString());
    click(form.get(), "BitBtn1");
    ASSERT_EQ(m_dialogs.errorWindows.size(), 1);
    const env::ErrorReport& report = m_dialogs.errorWindows.first();
    EXPECT_EQ(report.number, 0);
    EXPECT_EQ(report.firstLine, s("Kan ikke skrive til registeret"));
    EXPECT_EQ(report.secondLine, s("Mangler rettigheter for bruker, kontakt Administrator"));
    EXPECT_TRUE(
        log().contains(s("FEIL NR.0: Kan ikke skrive til registeret Mangler rettigheter for "
                         "bruker, kontakt Administrator")));
    // What was written before stays, and the main file is still flushed.
    EXPECT_EQ(value(mainPath(), QStringLiteral("Net_Servernavn")), s("ny_server"));
    EXPECT_EQ(value(userPath(QStringLiteral("OLA")), QStringLiteral("Net_Servernavn")),
              s("ny_server"));
}

TEST_F(SaveTest, ProtocolTheClientDoesNotKnowIsNoFailure) {
    writeIni(db::ClientConfigPath(), s("[Client]\nProtocol=TCP/IP\n"));
    auto form = openForm();
    fill(form.get(), s("Ola"), s("SorValen"), QString(), s("ff_server"), QString());
    click(form.get(), "BitBtn1");
    EXPECT_TRUE(m_dialogs.errorWindows.isEmpty());
    EXPECT_EQ(db::FFClientConfigReadServerName(), s("ff_server"));
    EXPECT_EQ(db::FFClientConfigReadProtocol(), s("TCP/IP"));
    EXPECT_EQ(value(mainPath(), QStringLiteral("Net_Protokoll")), QString());
}

TEST_F(SaveTest, PerDatabaseFileBecomesTheMainFile) {
    struct Case {
        const char* alias;
        const char* file;
    };
    // The alias names a file of the settings folder, never a path.
    const Case cases[] = {
        {"Lager", "Lager.ini"},
        {"../ut", "__ut.ini"},
        {"a/b", "a_b.ini"},
        {"..", "_.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        env::Env().MainSettingsPath = mainPath();
        writeMain(s("[STANDARD]\nNet_Servernavn=hoved\n"));
        QFile::remove(userPath(QStringLiteral("OLA")));
        auto form = openForm();
        fill(form.get(), s("Ola"), QString::fromUtf8(c.alias), s("TCP/IP"), s("s1"), QString());
        box(form.get(), "InifilAlias")->setChecked(true);
        click(form.get(), "BitBtn1");

        const QString database = m_env.etcFolder() + QString::fromLatin1(c.file);
        EXPECT_EQ(env::Env().MainSettingsPath, database);
        EXPECT_EQ(env::Settings().path(), database);
        EXPECT_EQ(value(mainPath(), QStringLiteral("INI_ALIAS")), s("1"));
        EXPECT_EQ(value(mainPath(), QStringLiteral("Net_Servernavn")), s("hoved"));
        EXPECT_EQ(value(database, QStringLiteral("Net_Servernavn")), s("s1"));
        EXPECT_EQ(value(database, QStringLiteral("INI_ALIAS")), s("1"));
        EXPECT_EQ(value(database, QStringLiteral("Brukernavn")), s("Ola"));
        EXPECT_EQ(value(userPath(QStringLiteral("OLA")), QStringLiteral("INI_ALIAS")), s("1"));
        EXPECT_EQ(QDir(m_env.etcFolder())
                      .entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::CaseSensitive)
                      .size(),
                  1)
            << QDir(m_env.etcFolder()).entryList(QDir::Files).join(u' ').toStdString();
        EXPECT_FALSE(QFile::exists(m_env.appData() + QStringLiteral("/Tarvenor/ut.ini")));
        QFile::remove(database);
    }
}

// A per-user file fetched from a machine with another key file: a login
// without typing the password keeps its value as stored; a typed one
// replaces it.
TEST_F(SaveTest, APasswordMadeUnderAnotherKeyFileIsKeptUntilOneIsTyped) {
    writeMain(s("[STANDARD]\n"));
    const QString elsewhere = testsupport::SecretFromAnotherMachine(s("annen maskin"));
    writeIni(userPath(),
             s("[STANDARD]\nNet_Protokoll=Single User\nNet_Passord=") + elsewhere + u'\n');
    m_dialogs.formAnswers << testsupport::ScriptedDialogs::FormAnswer{true, QString()};
    for (const QString& typed : {QString(), s("nytt")}) {
        SCOPED_TRACE(typed.toStdString());
        auto form = openForm();
        EXPECT_EQ(edit(form.get(), "ePassord")->text(), QString());
        edit(form.get(), "ePassord")->setText(typed);
        click(form.get(), "BitBtn1");
        const QString stored = value(userPath(), QStringLiteral("Net_Passord"));
        if (typed.isEmpty())
            EXPECT_EQ(stored, elsewhere);
        else
            EXPECT_EQ(env::ReadSecret(stored), typed);
    }
    ASSERT_EQ(m_dialogs.calls.size(), 1) << m_dialogs.calls.join(u'\n').toStdString();
    EXPECT_TRUE(m_dialogs.calls[0].contains(s("annen nøkkelfil")));
}

// The login name names the per-user file, with the saved password in it: a
// name with a path in it still names a file of the settings folder.
TEST_F(SaveTest, LoginNameWithAPathNamesAFileOfTheSettingsFolder) {
    writeMain(s("[STANDARD]\n"));
    auto form = openForm();
    fill(form.get(), s("../../ute"), s("Lager"), s("Single User"), QString(), s("hemmelig"));
    click(form.get(), "BitBtn1");
    EXPECT_EQ(env::CurrentUserName(), s("../../UTE"));
    const QString user = userPath(QStringLiteral("____UTE"));
    EXPECT_EQ(env::ReadSecret(value(user, QStringLiteral("Net_Passord"))), s("hemmelig"));
    EXPECT_FALSE(QFile::exists(m_env.appData() + QStringLiteral("/UTE.INI")));
    EXPECT_EQ(QDir(m_env.appData()).entryList(QDir::Files), QStringList());
}

// Return in the name field is OK with what the dialog holds: the name's own
// settings are loaded only when the field is left.
TEST_F(SaveTest, ReturnInTheNameFieldLogsInWithWhatWasTyped) {
    writeIni(userPath(QStringLiteral("KARI")),
             s("[STANDARD]\nNet_Servernavn=karis_server\nNet_Protokoll=Single User\n"));
    bool loggedIn = false;
    QString password;
    answerModal([&] { loggedIn = login::ShowLogin({}, &password); },
                [](QWidget* dialog) {
                    fill(dialog, QString(), s("SorValen"), s("TCP/IP"), s("ff_server@10.0.0.9"),
                         s("hemmelig"));
                    QLineEdit* name = edit(dialog, "Edit1");
                    name->setFocus();
                    QTest::keyClicks(name, s("kari"));
                    QTest::keyClick(name, Qt::Key_Return);
                });
    EXPECT_TRUE(loggedIn);
    EXPECT_EQ(password, s("hemmelig"));
    // A server knows the role by the name as typed; the program by its upper case.
    EXPECT_EQ(env::LoginUserName(), s("kari"));
    EXPECT_EQ(env::CurrentUserName(), s("KARI"));
    const QString user = userPath(QStringLiteral("KARI"));
    EXPECT_EQ(value(user, QStringLiteral("Net_Servernavn")), s("ff_server@10.0.0.9"));
    EXPECT_EQ(value(user, QStringLiteral("Net_Protokoll")), s("TCP/IP"));
    EXPECT_EQ(env::ReadSecret(value(user, QStringLiteral("Net_Passord"))), s("hemmelig"));
    EXPECT_EQ(db::FFClientConfigReadServerName(), s("ff_server@10.0.0.9"));
    EXPECT_EQ(db::FFClientConfigReadProtocol(), s("TCP/IP"));
}

TEST_F(SaveTest, CancelStopsTheProgramAndStillSaves) {
    struct Case {
        const char* name;
        bool escape;
    };
    for (const Case& c : {Case{"button", false}, Case{"Esc", true}}) {
        SCOPED_TRACE(c.name);
        env::Env().ProgramStopping = false;
        env::Env().TerminateRequested = false;
        auto form = openForm();
        fill(form.get(), s("Ola"), s("SorValen"), s("TCP/IP"), s("etter_avbryt"), QString());
        if (c.escape) {
            QTest::keyClick(edit(form.get(), "ePassord"), Qt::Key_Escape);
        } else {
            click(form.get(), "BitBtn2");
        }
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_TRUE(env::Env().ProgramStopping);
        EXPECT_TRUE(env::Env().TerminateRequested);
        EXPECT_EQ(value(mainPath(), QStringLiteral("Net_Servernavn")), s("etter_avbryt"));
        EXPECT_EQ(value(userPath(QStringLiteral("OLA")), QStringLiteral("Net_Servernavn")),
                  s("etter_avbryt"));
    }
}

TEST_F(SaveTest, ShowLoginWithEmptyNameIsNoLoginButSettingsWereSaved) {
    bool loggedIn = true;
    QString password = s("rest");
    answerModal([&] { loggedIn = login::ShowLogin({}, &password); },
                [](QWidget* dialog) {
                    fill(dialog, QString(), s("SorValen"), s("TCP/IP"), s("lagret"), s("pw"));
                    click(dialog, "BitBtn1");
                });
    EXPECT_FALSE(loggedIn);
    EXPECT_TRUE(password.isEmpty());
    EXPECT_FALSE(env::Env().ProgramStopping);
    EXPECT_EQ(value(mainPath(), QStringLiteral("Net_Servernavn")), s("lagret"));
}

TEST_F(SaveTest, ShowLoginGivesThePasswordOnOk) {
    bool loggedIn = false;
    QString password;
    answerModal([&] { loggedIn = login::ShowLogin({s("-bruker:Per")}, &password); },
                [](QWidget* dialog) {
                    EXPECT_EQ(edit(dialog, "Edit1")->text(), s("Per"));
                    edit(dialog, "ePassord")->setText(s("hemmelig"));
                    edit(dialog, "eServer")->setText(s("ff_server@10.0.0.8"));
                    click(dialog, "BitBtn1");
                });
    EXPECT_TRUE(loggedIn);
    EXPECT_EQ(password, s("hemmelig"));
    EXPECT_EQ(value(userPath(QStringLiteral("PER")), QStringLiteral("Net_Servernavn")),
              s("ff_server@10.0.0.8"));
    EXPECT_FALSE(log().join(u'\n').contains(s("hemmelig")));
}

TEST_F(SaveTest, CancelledShowLoginIsNoLogin) {
    bool loggedIn = true;
    answerModal([&] { loggedIn = login::ShowLogin({}, nullptr); },
                [](QWidget* dialog) { click(dialog, "BitBtn2"); });
    EXPECT_FALSE(loggedIn);
    EXPECT_TRUE(env::Env().ProgramStopping);
}

// ---- fetching from the configuration server ------------------------------------

TEST_F(SaveTest, ConfigServerFetchesTheFilesInsteadOfSaving) {
    writeMain(s("[STANDARD]\nNet_Servernavn=fra_hoved\nNet_Protokoll=TCP/IP\n"));
    writeIni(userPath(), s("[STANDARD]\nNet_Servernavn=fra_bruker\nUseConfigServer=1\n"));
    env::Env().ProgramStopping = false;
    auto form = openForm();
    ASSERT_TRUE(box(form.get(), "UseConfigServer")->isChecked());
    edit(form.get(), "eServer")->setText(s("skrevet"));
    click(form.get(), "BitBtn2");

    const QString hosts = m_env.etcFolder();
    EXPECT_EQ(ftpLines(), QStringList({ftpLine(mainPath()), ftpLine(userPath()),
                                       ftpLine(hosts + QStringLiteral("hosts")),
                                       ftpLine(hosts + QStringLiteral("lmhosts"))}));
    // Nothing saved; the fields come from the main file again.
    EXPECT_EQ(value(mainPath(), QStringLiteral("Net_Servernavn")), s("fra_hoved"));
    EXPECT_EQ(value(userPath(), QStringLiteral("Net_Servernavn")), s("fra_bruker"));
    EXPECT_EQ(edit(form.get(), "eServer")->text(), s("fra_hoved"));
    EXPECT_EQ(env::Settings().path(), mainPath());
    EXPECT_TRUE(env::Env().ProgramStopping);
}

TEST_F(SaveTest, OkWithConfigServerSavesOnceAfterTheFetch) {
    writeMain(s("[STANDARD]\nNet_Servernavn=fra_hoved\nNet_Protokoll=TCP/IP\n"));
    writeIni(userPath(), s("[STANDARD]\nNet_Servernavn=fra_bruker\nUseConfigServer=1\n"));
    bool loggedIn = false;
    QString password;
    answerModal([&] { loggedIn = login::ShowLogin({}, &password); },
                [](QWidget* dialog) {
                    edit(dialog, "eServer")->setText(s("skrevet"));
                    edit(dialog, "ePassord")->setText(s("hemmelig"));
                    click(dialog, "BitBtn1");
                });
    EXPECT_TRUE(loggedIn);
    EXPECT_EQ(ftpLines().size(), 4);
    // The refilled fields are what the login's own save stores.
    EXPECT_EQ(value(userPath(), QStringLiteral("Net_Servernavn")), s("fra_hoved"));
    EXPECT_EQ(value(mainPath(), QStringLiteral("Net_Servernavn")), s("fra_hoved"));
    // The typed password survives the refill from the main file, which has none.
    EXPECT_EQ(password, s("hemmelig"));
    EXPECT_EQ(env::ReadSecret(value(userPath(), QStringLiteral("Net_Passord"))), s("hemmelig"));
}

TEST_F(SaveTest, SystemHostsFolderIsNeverFetchedInto) {
    // WINDIR whose hosts folder is the system's own.
    const QString windows = m_env.root() + QStringLiteral("/win");
    QDir().mkpath(windows + QStringLiteral("/system32/drivers"));
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/etc"), windows + QStringLiteral("/system32/drivers/etc")));
    m_env.setVariable("WINDIR", windows);
    writeIni(userPath(), s("[STANDARD]\nUseConfigServer=1\n"));
    auto form = openForm();
    click(form.get(), "BitBtn1");
    EXPECT_EQ(ftpLines(), QStringList({ftpLine(mainPath()), ftpLine(userPath())}));
    const QStringList warnings =
        log().filter(QRegularExpression(QStringLiteral("^ADVARSEL: Vertsfilene")));
    ASSERT_EQ(warnings.size(), 1) << log().join(u'\n').toStdString();
    EXPECT_TRUE(warnings.first().contains(windows + QStringLiteral("/system32/drivers/etc")));
}

// With TCP/IP the login's password is the database's: the fetch logs in to
// the server the dialog names with the stored FTP user and password, and
// what was typed into the dialog never reaches it.
TEST_F(SaveTest, ConfigServerFetchLogsInWithTheStoredFtpCredentials) {
    using testsupport::FtpServer;
    struct FtpReset {
        FtpReset() {
            net::ResetFtpForTests();
            net::FtpClient::setTimeoutsForTests(net::FtpTimeouts{5000ms, 5000ms});
        }
        ~FtpReset() {
            net::ResetFtpForTests();
            net::FtpClient::setTimeoutsForTests(std::nullopt);
        }
    } reset;
    FtpServer server(FtpServer::Options{.user = s("oppsett"), .password = s("ftp-passord")});
    server.putFile(QStringLiteral("TARVENOR.INI"), "[STANDARD]\r\nNet_Servernavn=fra_server\r\n");
    server.putFile(QStringLiteral("TESTBRUKER.INI"), "[STANDARD]\r\nUseConfigServer=1\r\n");
    // The stored server is not the one the dialog names.
    writeMain(s("[STANDARD]\nNet_Protokoll=TCP/IP\n[SERVER-SETTING-FTP]\nserver=lagret.invalid\n"
                "username=oppsett\nport=") +
              QString::number(server.port()) + s("\npassword=") +
              env::StoreSecret(s("ftp-passord")) + u'\n');
    writeIni(userPath(), s("[STANDARD]\nUseConfigServer=1\nConfigServer=127.0.0.1\n"));

    bool loggedIn = false;
    answerModal([&] { loggedIn = login::ShowLogin({}, nullptr); },
                [](QWidget* dialog) {
                    edit(dialog, "ePassord")->setText(s("database-passord"));
                    click(dialog, "BitBtn1");
                });

    EXPECT_TRUE(loggedIn);
    const QList<FtpServer::Login> logins = server.offeredLogins();
    // The main file, the user's file and the two hosts files: one session each.
    EXPECT_EQ(logins, QList<FtpServer::Login>(4, FtpServer::Login{s("oppsett"), s("ftp-passord")}))
        << server.logText().toStdString();
    // Fetched from the server the dialog named.
    EXPECT_EQ(value(mainPath(), QStringLiteral("Net_Servernavn")), s("fra_server"));
}

}  // namespace
