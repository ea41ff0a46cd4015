/*
 * Drives the mail window end to end: a case writes mail settings to the user's file, fills and
 * sends a draft through the real form, then checks what came out. The result is read from three
 * places: the messages a local SMTP server received, the dialog calls recorded in place of real
 * boxes, and the log. Settings must be written before the form is used, and the dialog calls,
 * server messages and log pile up within a test, so looping cases either clear them or count from
 * a known start.
 */
#include <gtest/gtest.h>

#include <QList>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "env/secrets.h"
#include "mail/SendSMTP.h"
#include "net/sendmail.h"
#include "tests/mail/mailfixture.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/smtpserver.h"
#include "tests/support/testenv.h"

namespace mailtest {
namespace {

// ---------------------------------------------------------------- SMTP

class SmtpWindowTest : public testsupport::EnvTest {
  protected:
    void SetUp() override {
        m_env.openSettingsAndLog();
        // Each test gets its own server object, so message counts in a test body start at zero.
        m_server = std::make_unique<testsupport::SmtpServer>();
    }
    // The opener is installed through a free function and would outlive the fixture. One test
    // installs a lambda that holds references to its own locals, so it has to be removed before
    // another test can trigger it.
    void TearDown() override { mail::SetMailSettingsOpener({}); }

    // Base settings for an unencrypted connection to the local server. The extra fields are
    // appended after the base ones, and an extra with the same key has to win: the STARTTLS test
    // passes TLS=starttls on top of TLS=none and would otherwise see its mail delivered.
    void configure(int port, const Fields& extra = {}) {
        Fields values{{QStringLiteral("Server"), QStringLiteral("127.0.0.1")},
                      {QStringLiteral("Port"), QString::number(port)},
                      {QStringLiteral("TLS"), QStringLiteral("none")},
                      {QStringLiteral("Avsender"), QStringLiteral("kontor@firma.no")}};
        values << extra;
        writeUserSmtp(values);
    }

    // Fills the window, presses "Send"; true when the window closed as sent.
    bool send(const net::MailDraft& draft) {
        mail::TSendSMTPForm form;
        form.setDraft(draft);
        form.show();
        auto* button = form.findChild<QPushButton*>(QStringLiteral("bSend"));
        // The macros that abort a test need a function returning void, so a missing button is
        // recorded as a failure and reported as "not sent".
        if (!button) {
            ADD_FAILURE() << "no button bSend";
            return false;
        }
        // No wait follows the click: the result is read as soon as it returns, so the whole
        // sending has to happen inside the button's handler.
        QTest::mouseClick(button, Qt::LeftButton);
        // A dialog's result starts out as Rejected, so a window that stays open after an error
        // gives false. Asking for both also catches a form that is accepted but still showing.
        return form.result() == QDialog::Accepted && !form.isVisible();
    }

    QStringList log() const { return testsupport::LogTexts(m_env.logPath()); }
    // Latin-1 turns each byte into one character, so decoding cannot fail whatever the file's
    // encoding. That is enough for searching for plain ASCII text, which is how it is used below.
    QString userFileText() const {
        return QString::fromLatin1(
            testsupport::ReadFileBytes(m_env.etcFolder() + QStringLiteral("TESTBRUKER.INI")));
    }

    // Each recorded call is a string that starts with the dialog function's name, such as
    // "errorBox: ". Answers to yes/no questions have to be queued in yesNoAnswers before the
    // window asks.
    testsupport::ScriptedDialogs m_dialogs;
    std::unique_ptr<testsupport::SmtpServer> m_server;
};

// The subject and body serve both as input and as the expected result; "what" only labels a
// failure.
struct MessageCase {
    const char* what;
    QString subject;
    QString body;
};

TEST_F(SmtpWindowTest, MessageArrivesWithProperHeadersAndBody) {
    // 59 characters four times plus "Slutt " gives 242, far above the 78 allowed on a line, so the
    // text must be split and joined again unseen. It ends in a blank on purpose, because blanks at
    // a line's end are easily lost in transport.
    const QString longLine =
        QStringLiteral("Dette er en lang linje med æøå som må deles i myke linjer. ").repeated(4) +
        QStringLiteral("Slutt ");
    // Each case aims at one way a text can be damaged. A line with a lone dot ends the data in
    // SMTP unless it is escaped. "=3D" is itself a quoted-printable escape, so without encoding
    // "a=b =3D" would arrive as "a=b =". A subject that already looks like an encoded word has to
    // arrive as typed rather than decoded.
    const MessageCase cases[] = {
        {"Norwegian letters", QStringLiteral("Lønn for mai – æøå ÆØÅ"),
         QStringLiteral("Hei Åse,\n\nHer er lønnsslippen.\n\nHilsen Øyvind")},
        {"long subject and lines, a lone dot, trailing blanks",
         QStringLiteral("Årsoppgjør ").repeated(12).trimmed(),
         longLine + u'\n' + u'.' + u'\n' + QStringLiteral(".. og From her\t\n") + longLine},
        {"long plain subject", QStringLiteral("Monthly report for the department ").repeated(4),
         QStringLiteral("a=b =3D\n")},
        {"empty subject and text", QString(), QString()},
        {"a text that looks encoded", QStringLiteral("=?UTF-8?B?SGVp?= er ikke kodet"),
         QStringLiteral("Tekst")},
    };
    // The server keeps the messages of all cases, so the expected total grows by one for each case
    // and the newest message is the last.
    int received = 0;
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        configure(m_server->port());
        ASSERT_TRUE(send({QStringLiteral("ola@firma.no"), c.subject, c.body, QString()}))
            << m_dialogs.calls.join(u'\n').toStdString();
        const auto messages = m_server->messages();
        // This has to stop the test on a mismatch, since last() below needs a message to exist.
        ASSERT_EQ(messages.size(), ++received) << m_server->logText().toStdString();
        const auto& m = messages.last();
        EXPECT_EQ(m.mailFrom, QStringLiteral("kontor@firma.no"));
        EXPECT_EQ(m.rcptTos, QStringList{QStringLiteral("ola@firma.no")});
        EXPECT_EQ(m.header(QStringLiteral("From")), QStringLiteral("kontor@firma.no"));
        EXPECT_EQ(m.header(QStringLiteral("To")), QStringLiteral("ola@firma.no"));
        // The plain long subject ends in a blank: 34 characters four times is 136 sent and 135
        // expected. Outer blanks are the only change allowed.
        EXPECT_EQ(m.header(QStringLiteral("Subject")), c.subject.trimmed());
        // This holds for the empty subject too: the header is still there, once, with no text.
        EXPECT_EQ(m.headerCount(QStringLiteral("Subject")), 1);
        EXPECT_TRUE(m.dateValid) << m.header(QStringLiteral("Date")).toStdString();
        // The part after the @ has to be the sender's domain, firma.no, with exactly one @ and no
        // blanks inside the angle brackets.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[^<>@\\s]+@firma\\.no>$"))
                        .match(m.header(QStringLiteral("Message-ID")))
                        .hasMatch())
            << m.header(QStringLiteral("Message-ID")).toStdString();
        EXPECT_EQ(m.header(QStringLiteral("MIME-Version")), QStringLiteral("1.0"));
        // libcurl's MIME messages are always multipart; the text is its part.
        const QString type = m.header(QStringLiteral("Content-Type")).toLower();
        EXPECT_TRUE(type.startsWith(QStringLiteral("multipart/mixed"))) << type.toStdString();
        // Splitting at LF leaves the CR at the end of each line, so the exact matches below
        // include it. The empty piece after the last line break is why the loop accepts an empty
        // line without CR.
        const QList<QByteArray> lines = m.raw.split('\n');
        EXPECT_TRUE(lines.contains("Content-Type: text/plain; charset=UTF-8\r"));
        EXPECT_TRUE(lines.contains("Content-Transfer-Encoding: quoted-printable\r"));
        EXPECT_EQ(m.body, c.body);
        EXPECT_TRUE(m.defects.isEmpty()) << m.defects.join(u',').toStdString();
        // Seven-bit, CR LF lines within the limits of the format: 78 and its
        // CR, except curl's unfolded line with the boundary.
        for (const QByteArray& line : lines) {
            EXPECT_TRUE(line.isEmpty() || line.endsWith('\r')) << line.toStdString();
            EXPECT_LE(line.size(), line.startsWith("Content-Type: multipart/") ? 999 : 79)
                << line.toStdString();
            // The cast makes the check independent of whether char is signed: a byte of 128 or
            // more becomes negative. The first UTF-8 byte of "ø", 0xC3, would show as -61.
            for (char byte : line)
                EXPECT_GE(static_cast<signed char>(byte), 0) << line.toStdString();
        }
    }
    // Dialogs and log are checked once after the loop, so they cover all the cases together.
    EXPECT_TRUE(m_dialogs.calls.isEmpty()) << m_dialogs.calls.join(u'\n').toStdString();
    EXPECT_TRUE(anyLineStartsWith(log(), QStringLiteral("Epost sendt til ola@firma.no")));
    EXPECT_FALSE(anyLineStartsWith(log(), QStringLiteral("FEIL")));
}

TEST_F(SmtpWindowTest, RefusedConnectionIsShownAndLogged) {
    // The fixture's server is running, but the settings point at a port where nobody listens.
    configure(testsupport::SmtpServer::unusedPort());
    EXPECT_FALSE(send({QStringLiteral("ola@firma.no"), QStringLiteral("Emne"),
                       QStringLiteral("Tekst"), QString()}));
    // Exactly one box for one failure; the test stops here otherwise, as the next line indexes the
    // first call.
    ASSERT_EQ(m_dialogs.calls.size(), 1);
    EXPECT_TRUE(m_dialogs.calls[0].startsWith(QStringLiteral("errorBox: Ny epost: ")))
        << m_dialogs.calls[0].toStdString();
    EXPECT_TRUE(anyLineStartsWith(log(), QStringLiteral("FEIL: Epost kunne ikke sendes")))
        << log().join(u'\n').toStdString();
    EXPECT_FALSE(anyLineStartsWith(log(), QStringLiteral("Epost sendt")));
}

TEST_F(SmtpWindowTest, LineBreakInTheSubjectMakesNoHeader) {
    configure(m_server->port());
    ASSERT_TRUE(send({QStringLiteral("ola@firma.no"),
                      QStringLiteral("Hei\r\nBcc: evil@angriper.no\r\nX-Injisert: ja\n\nkropp"),
                      QStringLiteral("Tekst"), QString()}));
    const auto messages = m_server->messages();
    ASSERT_EQ(messages.size(), 1);
    const auto& m = messages[0];
    EXPECT_EQ(m.headerCount(QStringLiteral("Bcc")), 0);
    EXPECT_EQ(m.headerCount(QStringLiteral("X-Injisert")), 0);
    // The address in the subject must not become an envelope recipient either, which the header
    // count alone would not show.
    EXPECT_EQ(m.rcptTos, QStringList{QStringLiteral("ola@firma.no")});
    // A run of line breaks becomes one blank: "Hei\r\nBcc" gives "Hei Bcc", and the double line
    // feed in "ja\n\nkropp" also gives a single blank. The text itself is kept, only harmless as
    // part of one line.
    EXPECT_EQ(m.header(QStringLiteral("Subject")),
              QStringLiteral("Hei Bcc: evil@angriper.no X-Injisert: ja kropp"));
    EXPECT_EQ(m.body, QStringLiteral("Tekst"));
}

TEST_F(SmtpWindowTest, InvalidRecipientsAreRefusedBeforeSending) {
    configure(m_server->port());
    // The cases are a line break that would start a second SMTP command, stray or enclosing angle
    // brackets, an address without a domain, an empty one, a list with one bad entry, a non-ASCII
    // local part and an empty label in the domain. One bad address refuses the whole mail, even
    // when another in the list is good.
    const QString recipients[] = {
        QStringLiteral("ola@firma.no\r\nRCPT TO:<evil@angriper.no>"),
        QStringLiteral("ola@firma.no>"),
        QStringLiteral("<ola@firma.no>"),
        QStringLiteral("ola"),
        QStringLiteral(""),
        QStringLiteral("ola@firma.no; @angriper.no"),
        QStringLiteral("øyvind@firma.no"),
        QStringLiteral("ola@firma..no"),
    };
    for (const QString& recipient : recipients) {
        SCOPED_TRACE(recipient.toStdString());
        // The recorder is shared by the loop, so it is emptied to let each case expect exactly one
        // call.
        m_dialogs.calls.clear();
        EXPECT_FALSE(send({recipient, QStringLiteral("Emne"), QStringLiteral("Tekst"), QString()}));
        ASSERT_EQ(m_dialogs.calls.size(), 1);
        EXPECT_TRUE(m_dialogs.calls[0].startsWith(QStringLiteral("errorBox: Ny epost: ")));
    }
    EXPECT_TRUE(m_server->messages().isEmpty());
}

TEST_F(SmtpWindowTest, SeveralRecipientsAndAnAttachment) {
    configure(m_server->port(), {{QStringLiteral("AvsenderNavn"), QStringLiteral("Kontoret, Bø")}});
    QByteArray data;
    // Covers every byte value, including NUL, CR and LF: 600 bytes are 0 to 255 twice, then 0 to
    // 87. Any text conversion along the way would change them.
    for (int i = 0; i < 600; ++i) data.append(static_cast<char>(i % 256));
    const QString path = m_env.root() + QStringLiteral("/rapport æøå.bin");
    testsupport::WriteFileBytes(path, data);
    ASSERT_TRUE(send({QStringLiteral("ola@firma.no; kari@firma.no"), QStringLiteral("Rapport"),
                      QStringLiteral("Vedlagt."), path}));
    const auto messages = m_server->messages();
    ASSERT_EQ(messages.size(), 1);
    const auto& m = messages[0];
    // The list is split at the semicolon and the blank after it does not stay with the second
    // address.
    EXPECT_EQ(m.rcptTos,
              (QStringList{QStringLiteral("ola@firma.no"), QStringLiteral("kari@firma.no")}));
    // A comma separates addresses in a From header, so the display name has to be quoted to stay
    // one name.
    EXPECT_EQ(m.header(QStringLiteral("From")),
              QStringLiteral("\"Kontoret, Bø\" <kontor@firma.no>"));
    EXPECT_EQ(m.body, QStringLiteral("Vedlagt."));
    ASSERT_EQ(m.attachments.size(), 1);
    EXPECT_EQ(m.attachments[0].fileName, QStringLiteral("rapport æøå.bin"));
    EXPECT_EQ(m.attachments[0].data, data);
    EXPECT_TRUE(m.defects.isEmpty()) << m.defects.join(u',').toStdString();

    // A file that cannot be read sends nothing.
    for (const QString& unreadable :
         QStringList{m_env.root() + QStringLiteral("/finnes-ikke.pdf"), m_env.root()}) {
        // The second path is a directory: it exists, so a check for existence alone would let it
        // through.
        SCOPED_TRACE(unreadable.toStdString());
        m_dialogs.calls.clear();
        EXPECT_FALSE(send(
            {QStringLiteral("ola@firma.no"), QStringLiteral("Rapport"), QString(), unreadable}));
        ASSERT_EQ(m_dialogs.calls.size(), 1);
        EXPECT_TRUE(m_dialogs.calls[0].contains(QStringLiteral("Vedlegget kan ikke leses")))
            << m_dialogs.calls[0].toStdString();
        // The count stays at one, from the successful mail above.
        EXPECT_EQ(m_server->messages().size(), 1);
    }
}

TEST_F(SmtpWindowTest, AttachmentNamesArriveAsTheyAre) {
    configure(m_server->port());
    struct Case {
        const char* what;
        QString name;
        QString type;
    };
    // The names test the header parameter rather than the file: quotes must be escaped, the
    // 94-character name is longer than a whole line may be, and the Norwegian one is 125
    // characters that also need encoding. All have to come back in one piece.
    const Case cases[] = {
        {"plain name", QStringLiteral("rapport.pdf"), QStringLiteral("application/pdf")},
        {"quote in the name", QStringLiteral("O'Brien \"mai\".txt"), QStringLiteral("text/plain")},
        {"long plain name", QStringLiteral("a").repeated(90) + QStringLiteral(".txt"),
         QStringLiteral("text/plain")},
        {"long Norwegian name",
         QStringLiteral("lønnsslipp-æøå-").repeated(8) + QStringLiteral("x.pdf"),
         QStringLiteral("application/pdf")},
    };
    int received = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The label is part of the content, so each file differs and a mix-up between cases would
        // show.
        const QByteArray data = QByteArray("innhold ") + c.what + '\n';
        const QString path = m_env.root() + u'/' + c.name;
        testsupport::WriteFileBytes(path, data);
        ASSERT_TRUE(send({QStringLiteral("ola@firma.no"), QStringLiteral("Vedlegg"),
                          QStringLiteral("Se vedlegg."), path}))
            << m_dialogs.calls.join(u'\n').toStdString();
        const auto messages = m_server->messages();
        ASSERT_EQ(messages.size(), ++received);
        const auto& m = messages.last();
        EXPECT_EQ(m.body, QStringLiteral("Se vedlegg."));
        ASSERT_EQ(m.attachments.size(), 1);
        EXPECT_EQ(m.attachments[0].fileName, c.name);
        EXPECT_EQ(m.attachments[0].contentType, c.type);
        EXPECT_EQ(m.attachments[0].data, data);
        EXPECT_TRUE(m.defects.isEmpty()) << m.defects.join(u',').toStdString();
        for (const QByteArray& line : m.raw.split('\n')) {
            EXPECT_LE(line.size(), line.startsWith("Content-Type: multipart/") ? 999 : 79)
                << line.toStdString();
            for (char byte : line)
                EXPECT_GE(static_cast<signed char>(byte), 0) << line.toStdString();
        }
    }
}

TEST_F(SmtpWindowTest, StartTlsRequiredIsNeverSentInClear) {
    // The test server offers no STARTTLS.
    configure(m_server->port(), {{QStringLiteral("TLS"), QStringLiteral("starttls")}});
    EXPECT_FALSE(send({QStringLiteral("ola@firma.no"), QStringLiteral("Emne"),
                       QStringLiteral("Tekst"), QString()}));
    EXPECT_EQ(m_dialogs.calls.size(), 1);
    EXPECT_TRUE(anyLineStartsWith(log(), QStringLiteral("FEIL: Epost kunne ikke sendes")));
    // With STARTTLS demanded and not offered, the sending has to fail instead of going on
    // unencrypted, so nothing may have arrived.
    EXPECT_TRUE(m_server->messages().isEmpty());
}

TEST_F(SmtpWindowTest, MissingServerOffersTheMailSettings) {
    const QString question = QStringLiteral(
        "askYesNo: Ingen e-postserver er satt opp. Vil du åpne oppsettet for e-post nå ?");
    const QString errorBox = QStringLiteral("errorBox: Ny epost: ");
    // What the settings dialog does when asked to open: not installed at all, closed without
    // saving, saved with the server still empty, or saved with a working one.
    enum class Opener { None, Cancels, SavesNoServer, SavesServer };
    struct Case {
        const char* what;
        Opener opener;
        // The user's reply to the question; unused when no opener is installed, since nothing is
        // asked then.
        bool answer;
        bool sent;
        int openerCalls;
        QStringList calls;  // prefixes of the dialog calls, in order
    };
    const Case cases[] = {
        {"no opener installed", Opener::None, false, false, 0, {errorBox}},
        {"the user declines", Opener::SavesServer, false, false, 0, {question}},
        {"the settings are cancelled", Opener::Cancels, true, false, 1, {question}},
        {"saved without a server", Opener::SavesNoServer, true, false, 1, {question, errorBox}},
        {"saved with a server, the mail goes", Opener::SavesServer, true, true, 1, {question}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dialogs.calls.clear();
        m_dialogs.yesNoAnswers.clear();
        // Puts the server back to empty for each case, so the window finds none when it tries to
        // send.
        writeUserSmtp({{QStringLiteral("Server"), QString()},
                       {QStringLiteral("Avsender"), QStringLiteral("kontor@firma.no")}});
        // Server messages and log lines carry over between cases, so both are measured from here.
        const int before = m_server->messages().size();
        const qsizetype logBefore = log().size();
        int openerCalls = 0;
        if (c.opener == Opener::None) {
            mail::SetMailSettingsOpener({});
        } else {
            // The return value tells the window whether settings were saved. False ends the
            // attempt without a further box; true makes it try again, which gives an error box if
            // the server is still empty. The other locals are held by reference, which works
            // because the opener runs inside send() below.
            mail::SetMailSettingsOpener([&, opener = c.opener] {
                ++openerCalls;
                if (opener == Opener::Cancels) return false;
                // The settings change while the window is already open, so the mail can only go if
                // they are read again after the opener returns.
                if (opener == Opener::SavesServer) configure(m_server->port());
                return true;
            });
        }
        if (c.opener != Opener::None) m_dialogs.yesNoAnswers.enqueue(c.answer);
        EXPECT_EQ(send({QStringLiteral("ola@firma.no"), QStringLiteral("Emne"),
                        QStringLiteral("Tekst"), QString()}),
                  c.sent);
        EXPECT_EQ(openerCalls, c.openerCalls);
        EXPECT_EQ(m_server->messages().size(), before + (c.sent ? 1 : 0));
        // Stops on a mismatch, because the loop below indexes both lists together.
        ASSERT_EQ(m_dialogs.calls.size(), c.calls.size())
            << m_dialogs.calls.join(u'\n').toStdString();
        for (qsizetype i = 0; i < c.calls.size(); ++i)
            EXPECT_TRUE(m_dialogs.calls[i].startsWith(c.calls[i]))
                << m_dialogs.calls[i].toStdString();
        const QStringList lines = log().mid(logBefore);
        // A mail that was not sent is logged as a failure in each case, also when the user
        // declined or cancelled.
        EXPECT_EQ(anyLineStartsWith(lines, QStringLiteral("FEIL: Epost kunne ikke sendes")),
                  !c.sent);
        EXPECT_EQ(anyLineStartsWith(lines, QStringLiteral("Epost sendt til ola@firma.no")), c.sent);
    }
}

TEST_F(SmtpWindowTest, PasswordComesFromTheStoredSecret) {
    const QString password = QStringLiteral("Hemmelig-æ-71");
    // A separate server that wants a login; the fixture's own server is not used here. The
    // password has a non-ASCII letter, so its encoding is tested as well.
    testsupport::SmtpServer server({QStringLiteral("ola"), password});
    struct Case {
        const char* what;
        QString stored;
        bool sent;
    };
    // The second case puts the password in the file as clear text. It must still work, and sending
    // must replace it with the encrypted form.
    const Case cases[] = {
        {"encrypted", env::StoreSecret(password), true},
        {"clear in the file, rewritten encrypted", password, true},
        {"wrong password", env::StoreSecret(QStringLiteral("Galt-Passord-42")), false},
    };
    int received = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dialogs.calls.clear();
        configure(server.port(), {{QStringLiteral("Bruker"), QStringLiteral("ola")},
                                  {QStringLiteral("Passord"), c.stored}});
        EXPECT_EQ(send({QStringLiteral("kari@firma.no"), QStringLiteral("Emne"),
                        QStringLiteral("Tekst"), QString()}),
                  c.sent)
            << m_dialogs.calls.join(u'\n').toStdString();
        // Only accepted logins deliver a mail, so the total stays at two after the wrong password.
        if (c.sent) ++received;
        const auto messages = server.messages();
        ASSERT_EQ(messages.size(), received);
        if (c.sent) {
            EXPECT_EQ(messages.last().authLogin, QStringLiteral("ola"));
            EXPECT_TRUE(m_dialogs.calls.isEmpty());
        } else {
            EXPECT_EQ(m_dialogs.calls.size(), 1);
        }
        // Checked after the send, since the second case wrote the password in clear just before
        // it. "Hemmelig" is the ASCII beginning of the password, so the letter after it cannot
        // hide a match.
        EXPECT_FALSE(userFileText().contains(QStringLiteral("Hemmelig")));
    }
    const QString logText = log().join(u'\n');
    EXPECT_FALSE(logText.contains(QStringLiteral("Hemmelig"))) << logText.toStdString();
    EXPECT_FALSE(logText.contains(QStringLiteral("Galt-Passord"))) << logText.toStdString();
    // The failed login has to be in the log, which also shows that the two searches above looked
    // at a log with this test's lines in it.
    EXPECT_TRUE(logText.contains(QStringLiteral("FEIL: Epost kunne ikke sendes")));
}

}  // namespace
}  // namespace mailtest
