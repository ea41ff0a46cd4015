#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Sending one mail through an SMTP server with libcurl, and the settings of
// that server in the per-user settings file, section "Smtp":
//
//   Server        host name or address of the SMTP server (required)
//   Port          TCP port; absent or 0: 25, 587 or 465 after the TLS mode
//   TLS           "none", "starttls" (the default) or "tls" (SMTPS, TLS
//                 from the first byte); with "starttls" the mail is never
//                 sent unencrypted: a server without STARTTLS fails
//   Avsender      the sender's address (MAIL FROM and From:)
//   AvsenderNavn  the sender's name in From: (optional)
//   Bruker        user name for AUTH (empty: no AUTH)
//   Passord       the password, in the stored form of env::StoreSecret
namespace mail {

enum class TlsMode { None, StartTls, Tls };

struct SmtpSettings {
    QString server;
    int port = 0;
    TlsMode tls = TlsMode::StartTls;
    QString sender;
    QString senderName;
    QString user;
    QString password;  // clear text, in memory only

    int effectivePort() const;
};

// Unknown names read as "starttls", the safe one.
TlsMode TlsModeFromName(const QString& name);

// Reads the section; a password still stored in clear or scrambled form is
// written back encrypted.
SmtpSettings ReadSmtpSettings();

struct OutgoingMail {
    QStringList to;
    QString subject;
    QString body;
    QString attachmentPath;  // empty: none
};

// A plain address (local@domain, ASCII, no display name); anything that
// could end an SMTP command or a header (CR, LF, "<", ">", spaces) fails.
bool IsValidAddress(const QString& address);
// The addresses of a "Mottager:" text, separated by "," or ";".
QStringList SplitAddresses(const QString& text);

// Header value helpers. CR and LF (and other control characters) become a
// single space, so that no value can start a header of its own.
QString HeaderText(const QString& value);
// The value as it stands in a header: plain ASCII as it is, anything else
// as RFC 2047 encoded-words (UTF-8, base64), folded before 78 characters.
QByteArray EncodeHeaderValue(const QString& value, int nameLength);
QByteArray Rfc5322Date(const QDateTime& when);

// Sends through the server; false with *error set (never holding the
// password). libcurl builds the MIME message: a multipart/mixed body with
// the text as UTF-8 quoted-printable and the attachment, read while it is
// sent, as base64. A missing or unreadable attachment fails before any
// connection. Connecting is bounded by kConnectTimeoutSeconds, the whole
// transfer by kTransferTimeoutSeconds.
constexpr long kConnectTimeoutSeconds = 20;
constexpr long kTransferTimeoutSeconds = 120;
bool SendSmtp(const SmtpSettings& settings, const OutgoingMail& mail, QString* error);

}  // namespace mail
