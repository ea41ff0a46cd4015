#pragma once

#include <QLatin1String>

// The two hidden columns of every stored table: the row id, which the
// records are known by, and the revision a post checks and counts up.
namespace db {

inline constexpr QLatin1String kRowIdColumn("_rid");
inline constexpr QLatin1String kRevisionColumn("_rev");
// The same names as they stand in SQL text (Dialect::quote of them).
inline constexpr QLatin1String kRowIdSql("\"_rid\"");
inline constexpr QLatin1String kRevisionSql("\"_rev\"");

}  // namespace db
