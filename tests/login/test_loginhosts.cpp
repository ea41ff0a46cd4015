/*
 * Tests the two helpers beside the server field: the lookup of a server's address in a hosts file,
 * and the echo test that colours the lamp. Both fixtures open the form, choose TCP/IP and put a
 * text in the server field. Lookup tests write hosts files into the private environment and read
 * the field back afterwards. Echo tests press ping or hand ICMPReply a ready-made reply, which
 * lets the colours be checked without a network.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "login/bruker.h"
#include "net/ftpclient.h"
#include "platform/icmp.h"
#include "tests/login/loginfixture.h"
#include "tests/support/testenv.h"

namespace logintest {
namespace {

// Whether this process may open either kind of ICMP socket.
bool icmpSocketAvailable() {
    // One kind is enough. Linux can grant datagram ICMP sockets to ordinary users, while raw ones
    // need extra rights, so the result depends on the machine and the account.
    for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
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
        // A text no hosts file here contains, so finding it unchanged means that the lookup set
        // nothing.
        edit(form.get(), "eServer")->setText(s("uendret"));
        // Called directly because the IP button is hidden while the server field has text, so it
        // could not be clicked here.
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
    // Both places hold a file with different addresses, so the result shows that the Windows
    // folder goes first when WINDIR is set.
    WriteFileBytes(m_env.etcFolder() + QStringLiteral("HOSTS"), "10.9.9.9 ff_server\n");
    m_env.setVariable("WINDIR", windows);
    EXPECT_EQ(lookUp(), s("ff_server@10.4.4.4"));
}

TEST_F(HostsLookupTest, MissingFileFallsBackToTheSystemHostsFile) {
    // If the machine's own file named a server, the fallback would fill in its address and the
    // expectation of an unchanged field could not hold.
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
        // With TCP/IP chosen, any text here brings up the ping button that the tests then click.
        edit(form.get(), "eServer")->setText(server);
        return form;
    }
};

TEST_F(EchoTest, LoopbackTurnsTheLampLime) {
    auto form = formWithServer(s("ff_server@127.0.0.1"));
    EXPECT_EQ(lamp(form.get()), TBrukerform::lampGrey());
    click(form.get(), "pingknapp");
    // The same click must give lime or red depending on whether the process may open an ICMP
    // socket, so the expectation is chosen at run time.
    if (icmpSocketAvailable()) {
        EXPECT_EQ(lamp(form.get()), TBrukerform::lampLime());
    } else {
        // Here the request cannot be sent at all, and that shows as red.
        EXPECT_FALSE(platform::SendEcho(s("127.0.0.1"), 1000).sent);
        EXPECT_EQ(lamp(form.get()), TBrukerform::lampRed());
    }
}

TEST_F(EchoTest, LoopbackWithPortIsStillTheAddress) {
    // Without a socket the lamp turns red whatever the address, so the test could not tell whether
    // the port was cut off.
    if (!icmpSocketAvailable()) GTEST_SKIP() << "no ICMP socket in this environment";
    auto form = formWithServer(s("ff_server@127.0.0.1:5432"));
    click(form.get(), "pingknapp");
    EXPECT_EQ(lamp(form.get()), TBrukerform::lampLime());
}

TEST_F(EchoTest, UnresolvableNameTurnsTheLampRed) {
    // An empty label: rejected by the resolver without a query leaving the machine.
    auto form = formWithServer(s("ff_server@ugyldig..navn"));
    // Turns the lamp lime first, so that the red afterwards must come from the click.
    form->ICMPReply(platform::EchoReply{true, true, 64, QString()});
    ASSERT_EQ(lamp(form.get()), TBrukerform::lampLime());
    click(form.get(), "pingknapp");
    EXPECT_EQ(lamp(form.get()), TBrukerform::lampRed());
}

// Without an "@" there is no address to ask. The test starts once from lime and once from red,
// because a single starting colour could not tell an untouched lamp from one repainted in that
// colour.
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
    // Lime needs both an answer and received bytes: a reply marked as answered but with 0 bytes is
    // red, just like no answer or a request that could not be sent.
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

}  // namespace
}  // namespace logintest
