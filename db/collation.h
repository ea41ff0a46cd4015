#pragma once

#include <QByteArray>
#include <QString>
#include <string>

// The order of texts in every index and every comparison of the layer:
// Norwegian Bokmål from ICU (A-Z, Æ, Ø, Å; "aa" in a name as "å"), letter
// case and accents deciding only between otherwise equal texts, and texts
// that are still equal in the byte order of their UTF-8, as PostgreSQL's
// deterministic collations break such ties. One comparator, used by the
// SQLite collation and by the client, so the two cannot drift apart.
namespace db::collation {

// The collation's name on both backends, and its ICU locale.
inline constexpr const char* kName = "varorer_nb";
inline constexpr const char* kLocale = "nb";

// Throws db::Error when ICU cannot give the collation; every other call
// needs it to have succeeded once.
void require();

// <0, 0 or >0; 0 only for the same bytes.
int compareUtf8(const char* a, qsizetype aLength, const char* b, qsizetype bLength);
int compare(const QByteArray& a, const QByteArray& b);
int compare(const QString& a, const QString& b);

// The form in which a find compares texts: equal where the order above finds
// letters equal but for case and accents (é is e, ä is æ, ö is ø, ü is y,
// "aa" is å, while æ, ø and å stay letters of their own). Code points are
// lowered as ICU lowers them, then mapped one for one by searchFoldFrom() to
// searchFoldTo(), then every "aa" from the left becomes "å" - the steps a
// database server can repeat with lower(), translate() and replace(), so a
// filter folds the same way on either backend.
QString searchFold(const QString& text);
// The same for UTF-8, appended to `out` (a database function's hot path).
void searchFoldUtf8(const char* text, qsizetype length, std::string& out);
// Whether the folded text contains the folded needle.
bool searchContains(const char* text, qsizetype length, const QByteArray& foldedNeedle);
// The lower-case code points that the folding maps to another, and what
// each becomes, in the same order.
const QString& searchFoldFrom();
const QString& searchFoldTo();

// A regular expression (PostgreSQL's) that every text whose folded form
// contains the folded needle matches, and few others: each letter of the
// needle as the class of every code point that folds to it, å also as two
// a's. Cheaper for a server than folding each text; empty when none can be
// given.
QString searchPattern(const QString& foldedNeedle);

// The SQLite function of a filter's CONTAINS: varorer_contains(text, folded
// needle) is 1 when the folded text contains the needle, NULL for NULL.
inline constexpr const char* kContainsFunction = "varorer_contains";

}  // namespace db::collation
