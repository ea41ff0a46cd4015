#include "net/sendmail.h"

#include <QByteArray>
#include <QUrl>

#include "env/catalogue.h"
#include "env/helpers.h"
#include "env/settings.h"
#include "env/textfil.h"

namespace net {
namespace {

constexpr int kMaxValue = 255;
constexpr int kMaxProgramName = 30;
// LaunchFile passes at most this many characters of each text; a longer
// command line would be cut at a place nobody chose (in the middle of an
// attachment path or an address).
constexpr int kMaxLaunchText = 254;

MailWindow& mailWindow() {
    static MailWindow window;
    return window;
}

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0);
}

QString stripControls(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value)
        if (!isControl(c)) out.append(c);
    return out;
}

// A one-line value: no quotes (they would end the argument's quoting) and no
// control characters (a line break has no place in an address or a subject).
QString cleanLine(const QString& value) {
    QString out = stripControls(value);
    out.remove(u'"');
    out.remove(u'\'');
    return out;
}

// The message text keeps its line breaks (as LF) and tabs.
QString cleanBody(const QString& value) {
    QString text = value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'"' || c == u'\'') continue;
        if (isControl(c) && c != u'\n' && c != u'\t') continue;
        out.append(c);
    }
    return out;
}

// The subject stands unquoted in the argument, where a comma starts the next
// field; the programs percent-decode unquoted values, so "%2C" gives the
// comma back without ending the field.
QString encodeSubject(const QString& subject) {
    QString out;
    out.reserve(subject.size());
    for (QChar c : subject) {
        if (c == u'%')
            out.append(QLatin1String("%25"));
        else if (c == u',')
            out.append(QLatin1String("%2C"));
        else
            out.append(c);
    }
    return out;
}

// Cuts without leaving half of a surrogate pair.
QString leftWhole(const QString& text, int count) {
    if (count <= 0) return QString();
    if (count >= text.size()) return text;
    if (text.at(count - 1).isHighSurrogate()) --count;
    return text.left(count);
}

QString assemble(const QString& to, const QString& subject, const QString& body,
                 const QString& attachment) {
    QString argument = QStringLiteral("-compose \"to='") + to + u'\'';
    if (!subject.isEmpty()) argument += QStringLiteral(",subject=") + encodeSubject(subject);
    if (!body.isEmpty()) argument += QStringLiteral(",body='") + body + u'\'';
    if (!attachment.isEmpty()) argument += QStringLiteral(",attachment='") + attachment + u'\'';
    argument += u'"';
    return argument;
}

void launchAddress(const QString& program, const QString& address) {
    if (address.size() > kMaxLaunchText) {
        env::WriteLog(QStringLiteral("FEIL: Epostadressen er for lang til å startes (") +
                      QString::number(address.size()) + QStringLiteral(" tegn)"));
        return;
    }
    if (program.isEmpty())
        env::LaunchFile(address, QString(), QString());
    else
        env::LaunchFile(program, address, QString());
}

}  // namespace

void SetMailWindow(MailWindow window) {
    mailWindow() = std::move(window);
}

QString FileUrl(const QString& path) {
    QString slashed = path;
    slashed.replace(u'\\', u'/');
    // RFC 8089: the path's own characters are percent-encoded where they are
    // not plain URL path characters; ":" and "/" keep "C:/Data/a.txt" readable.
    const QString encoded =
        QString::fromLatin1(QUrl::toPercentEncoding(slashed, QByteArrayLiteral("/:!$&()*+;=@~")));
    return (slashed.startsWith(u'/') ? QStringLiteral("file://") : QStringLiteral("file:///")) +
           encoded;
}

QString ComposeArgument(const MailDraft& draft, bool attachmentAsUrl) {
    const QString to = cleanLine(draft.recipient);
    QString subject = cleanLine(draft.subject);
    QString body = cleanBody(draft.body);
    // The file address encodes quotes itself, so a name holding one still
    // names the right file.
    QString attachment;
    if (!draft.attachment.isEmpty())
        attachment = attachmentAsUrl ? FileUrl(stripControls(draft.attachment))
                                     : cleanLine(draft.attachment);

    QString argument = assemble(to, subject, body, attachment);
    if (argument.size() <= kMaxLaunchText) return argument;

    // Too long for the launch: the message text gives way first, then the
    // subject; address and attachment are never cut.
    const int withoutBody = assemble(to, subject, QString(), attachment).size();
    const int bodyRoom = kMaxLaunchText - withoutBody - 8;  // ",body='" and "'"
    if (bodyRoom > 0) return assemble(to, subject, leftWhole(body, bodyRoom), attachment);
    body.clear();
    while (!subject.isEmpty()) {
        subject = leftWhole(subject, subject.size() - 1);
        argument = assemble(to, subject, body, attachment);
        if (argument.size() <= kMaxLaunchText) return argument;
    }
    return QString();
}

QString MailtoAddress(const QString& recipient) {
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(
                                           stripControls(recipient), QByteArrayLiteral("@")));
}

void SendMail(const QString& recipient, const QString& subject, const QString& body,
              const QString& attachment) {
    QString program;
    bool external = false;
    {
        const env::value::Batch smtp(env::Key::SmtpMailProgram);
        program = env::value::Text(env::Key::SmtpMailProgram).left(kMaxProgramName);
        external = env::value::Bool(env::Key::SmtpExternalProgram);
    }

    const MailDraft draft{recipient.left(kMaxValue), subject.left(kMaxValue), body, attachment};

    if (!external) {
        if (!mailWindow()) {
            env::WriteLog(QStringLiteral("FEIL: Programmets eget epostvindu er ikke tilgjengelig"));
            return;
        }
        mailWindow()(draft);
        return;
    }

    QString command;
    bool asUrl = false;
    if (program == QLatin1String("Lotus Notes")) {
        launchAddress(QStringLiteral("notes"), MailtoAddress(draft.recipient));
        return;
    }
    if (program == QLatin1String("Mozilla")) {
        command = QStringLiteral("mozilla");
    } else if (program == QLatin1String("Thunderbird")) {
        command = QStringLiteral("thunderbird");
    } else if (program == QLatin1String("SeaMonkey")) {
        command = QStringLiteral("seamonkey");
        asUrl = true;
    } else {
        launchAddress(QString(), MailtoAddress(draft.recipient));
        return;
    }

    const QString argument = ComposeArgument(draft, asUrl);
    if (argument.isEmpty()) {
        env::WriteLog(QStringLiteral("FEIL: Mottager og vedlegg er for lange til å startes med ") +
                      command);
        return;
    }
    env::LaunchFile(command, argument, QString());
}

}  // namespace net
