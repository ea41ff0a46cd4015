#pragma once

#include <QString>

// Secrets the program must read back (login, FTP and configuration-server
// passwords). They are stored encrypted (libsodium secretbox) under a site key
// kept in its own file in the settings folder (mode 0600, created on first
// use); copying that file to a firm's other machines makes the values readable
// there. A stored form begins with its own prefix, so encrypted, scrambled and
// clear values are told apart. Secrets never reach the log.
namespace env {

// The stored form of a secret: the encrypted one, or empty for an empty text.
// A secret is never stored in a weaker form: when the key file cannot be used,
// the result is `previous` (the value stored so far, kept as it was), an
// "ADVARSEL:" line names the key file and the reason, and the user is told
// once through the dialog interface that the password was not saved.
// An empty text does not replace a `previous` that this machine cannot read
// (made under another key file, or damaged): such a value reads as empty, so
// an empty text means nothing was typed, and the value is kept exactly as it
// is for the machines that can read it.
QString StoreSecret(const QString& plain, const QString& previous = QString());
// The clear text of a stored form. Encrypted, scrambled and clear values are
// all accepted; one that cannot be decrypted reads as empty and writes an
// "ADVARSEL:" line naming the key file (never the value). One made under a
// key this machine does not have (another key file, or none here) also tells
// the user, once a run, how to copy the key file from the machine that made
// it.
QString ReadSecret(const QString& stored);
// The encrypted form of a value stored by an older version (scrambled or
// clear); the value itself when it is encrypted already or the key file cannot
// be used. Logged like StoreSecret, but nobody is asked: nothing is lost.
QString RewriteSecret(const QString& stored);
// True when the stored form is not yet the encrypted one (a caller writes it
// back encrypted at its next write).
bool SecretNeedsRewrite(const QString& stored);
// Tests: forgets what the user was told about the key file.
void ResetSecretsForTests();

// The key file: EtcFolder followed by this name.
QString SiteKeyPath();

}  // namespace env
