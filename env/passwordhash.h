#pragma once

#include <QString>

// Passwords the program only has to check, never to read back (the
// administrator password): stored as a salted, slow hash (Argon2id through
// libsodium's crypto_pwhash_str).
namespace env {

// The stored form of a password: "$argon2id$..." (at most 128 characters).
QString HashPassword(const QString& password);
// True when the password matches the stored form. A stored form made by the
// older one-way transformation (TransformPassword) is still accepted.
bool VerifyPassword(const QString& stored, const QString& password);
// True when the stored form is the older transformation, to be replaced by
// a hash once the password has been given.
bool PasswordNeedsRehash(const QString& stored);

}  // namespace env
