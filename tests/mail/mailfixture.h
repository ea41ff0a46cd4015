#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QPair>
#include <QUrl>

#include "env/settings.h"
#include "net/sendmail.h"
#include "tests/support/recordinglauncher.h"
#include "tests/support/testenv.h"

// The mail tests: the per-user mail settings, the fields a mail program is
// given, and a private environment with a recording launcher.
namespace mailtest {

using Fields = QList<QPair<QString, QString>>;

// The per-user settings of section "Smtp", written as a user's file holds them.
inline void writeUserSmtp(const Fields& values) {
    env::UseUserSettings();
    env::SetSettingsSection(QStringLiteral("Smtp"));
    for (const auto& [key, value] : values) env::WriteSettingString(key, value);
    env::UseMainSettings();
    env::ResetSettingsSection();
}

// How the Mozilla mail programs read a -compose argument: fields are split
// at commas outside quotes; a quote right after "=" opens a value that the
// same quote closes when a comma or the end follows it; a value in single
// quotes is taken as it stands, any other is percent-decoded.
inline Fields readComposeFields(const QString& data) {
    const QChar separator(0x01);
    QString joined;
    QChar quote;
    QChar previous;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const QChar c = data.at(i);
        const QChar next = i + 1 < data.size() ? data.at(i + 1) : QChar();
        if (!quote.isNull() && c == quote && (next == u',' || next.isNull())) {
            quote = QChar();
            joined += c;
        } else if ((c == u'\'' || c == u'"') && previous == u'=') {
            if (quote.isNull()) quote = c;
            joined += c;
        } else if (c == u',') {
            joined += quote.isNull() ? separator : c;
        } else {
            joined += c;
        }
        previous = c;
    }
    Fields fields;
    for (const QString& pair : joined.split(separator)) {
        const qsizetype at = pair.indexOf(u'=');
        if (at < 0) continue;
        QString value = pair.mid(at + 1);
        if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\''))
            value = value.mid(1, value.size() - 2);
        else
            value = QUrl::fromPercentEncoding(value.toUtf8());
        fields.append({pair.left(at), value});
    }
    return fields;
}

inline QStringList names(const Fields& fields) {
    QStringList out;
    for (const auto& f : fields) out << f.first;
    return out;
}

inline QString field(const Fields& fields, const QString& name) {
    for (const auto& f : fields)
        if (f.first == name) return f.second;
    return QString();
}

inline bool anyLineStartsWith(const QStringList& lines, const QString& prefix) {
    for (const QString& line : lines)
        if (line.startsWith(prefix)) return true;
    return false;
}

class SendMailTest : public testsupport::EnvTest {
  protected:
    void SetUp() override { m_env.openSettingsAndLog(); }
    void TearDown() override { net::SetMailWindow({}); }

    void useProgram(const QString& program) {
        writeUserSmtp({{QStringLiteral("ExternalProgram"), QStringLiteral("1")},
                       {QStringLiteral("MailProgram"), program}});
    }
    QStringList log() const { return testsupport::LogTexts(m_env.logPath()); }

    testsupport::RecordingLauncher m_launcher;
};

}  // namespace mailtest
