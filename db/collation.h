#pragma once

#include <QByteArray>
#include <QString>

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

}  // namespace db::collation
