#pragma once

#include <QString>
#include <functional>

// Opening a new, filled-in mail for the user to finish and send, in the mail
// program the user chose in the per-user section "Smtp", or in the program's
// own mail window.
namespace net {

struct MailDraft {
    QString recipient;
    QString subject;
    QString body;
    QString attachment;
};

// The program's own mail window, shown modally. The window lives in a layer
// above this one (it needs widgets), so it registers itself here at start.
using MailWindow = std::function<void(const MailDraft& draft)>;
void SetMailWindow(MailWindow window);

// Composes the mail. Recipient and subject are cut to 255 characters. An
// external program is started and not waited for; whether it started is not
// checked.
void SendMail(const QString& recipient, const QString& subject, const QString& body = QString(),
              const QString& attachment = QString());

// "file:///" and the path with "\" made "/" (an absolute Linux path keeps its
// own leading "/"); characters that are not plain in a URL path are
// percent-encoded, so "#", "?", "%", quotes and commas stay part of the name.
QString FileUrl(const QString& path);

// The pieces SendMail launches, for the mail programs' command lines. Every
// value is cleaned so that it cannot end the argument or start another
// field of it: quotes and control characters are left out, and the subject,
// which the programs read unquoted, has "%" and "," percent-encoded (they
// decode unquoted values). attachmentAsUrl: the attachment as FileUrl.
// The message text is shortened so that the whole argument fits the launch
// limit; empty when even the argument without message text and subject is
// too long.
QString ComposeArgument(const MailDraft& draft, bool attachmentAsUrl);
// "mailto:" and the recipient percent-encoded (only "@" kept), so that no
// "?", "&" or "#" in it can add a query or a fragment.
QString MailtoAddress(const QString& recipient);

}  // namespace net
