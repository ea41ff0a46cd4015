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
QString StoreSecret(const QString& plain);
// The clear text of a stored form. Encrypted, scrambled and clear values are
// all accepted; one that cannot be decrypted reads as empty and writes an
// "ADVARSEL:" line naming the key file (never the value).
QString ReadSecret(const QString& stored);
// True when the stored form is not yet the encrypted one (a caller writes it
// back encrypted at its next write).
bool SecretNeedsRewrite(const QString& stored);

// The key file: EtcFolder followed by this name.
QString SiteKeyPath();

}  // namespace env
