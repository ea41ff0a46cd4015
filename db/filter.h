#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "db/connection.h"
#include "db/types.h"

// The filter language of the suite's tables: comparisons of fields with
// constants joined by AND, OR and NOT, with parentheses, for example
//   PROSJEKTNR=5 AND SYSTEMNR=3
//   aktiv<10
//   DATO<='31.12.2011' AND DATO>='01.01.2011'
// A text is parsed into a tree; the tree becomes an SQL condition whose
// constants are all bound parameters. Field names are checked against the
// table's fields; nothing of the text reaches the SQL except through them.
//
// Grammar (keywords AND OR NOT IS NULL TRUE FALSE CONTAINS in any letter case;
// NOT binds tighter than AND, AND tighter than OR):
//   filter     := or
//   or         := and { OR and }
//   and        := not { AND not }
//   not        := NOT not | "(" or ")" | comparison
//   comparison := field op constant | constant op field
//               | field IS [NOT] NULL | field CONTAINS text
//   op         := = | <> | != | < | <= | > | >=
//   field      := name | [any text but "]"] | "any text, "" for a quote"
//   name       := a letter (æøå too) or "_", then letters, digits or "_";
//                 not a keyword (a field called AND is written [AND])
//   constant   := number | 'text, '' for a quote' | TRUE | FALSE | NULL
//   number     := [+|-] digits [ "." digits ]
// A constant on the left is turned round (10>aktiv is aktiv<10); NULL goes
// with = (IS NULL) and <> or != (IS NOT NULL) only. CONTAINS takes a text
// field and a text (or a number, as its digits): true where the field
// holds the text as a find sees it (db/collation.h: case and accents aside,
// "aa" as "å"), false for NULL. A text has at most 4000
// characters and at most 100 levels of parentheses and NOT.
namespace db::filter {

struct FieldInfo {
    QString column;  // the stored column name
    FieldType type;
};
// The table's field of a name (matched without regard to letter case).
using FieldLookup = std::function<std::optional<FieldInfo>(const QString& name)>;

struct Node;
using NodePtr = std::unique_ptr<Node>;

enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Contains };

struct Node {
    enum class Kind { And, Or, Not, Compare, IsNull, IsNotNull };
    Kind kind;
    NodePtr left;   // And, Or, Not
    NodePtr right;  // And, Or
    // Compare, IsNull, IsNotNull
    QString field;
    Op op = Op::Equal;
    QVariant constant;  // a number (qint64, or double with a decimal part), a text, or a boolean
};

// Parses the text; throws db::Error with a clear text (what was expected,
// and where) when it does not parse. An empty or blank text does not parse:
// no filter is the caller's case, not a tree.
NodePtr parse(const QString& text);

struct Condition {
    QString sql;  // uses "?" for each parameter
    QVariantList params;
};

// The condition for a parsed tree: each field checked through the lookup
// (an unknown field throws db::Error naming it), each constant converted to
// the field's type and to the backend's stored form through the dialect:
// - Date, Time, DateTime: a quoted d.m.yyyy text, optionally followed by
//   h:mm or h:mm:ss, is a QDateTime (a Time field takes h:mm[:ss] alone too,
//   on 30.12.1899); an impossible date such as 31.02.2011 throws.
// - integers: a number, or a quoted number; a constant outside the field's
//   range or with a decimal part is folded into an exact integer comparison,
//   so no backend sees a value its column type cannot hold.
// - Float, Currency: a number, or a quoted number with "." or ",".
// - Boolean: TRUE, FALSE, 1 or 0 (quoted too).
// - Text, Memo: the text, a number as its digits.
// - Picture: IS NULL and IS NOT NULL only.
// Each part of AND, OR and NOT is parenthesised. A conversion that fails
// throws db::Error naming the field.
Condition toSql(const Node& tree, const FieldLookup& lookup, const Dialect& dialect);

// parse + toSql.
Condition translate(const QString& text, const FieldLookup& lookup, const Dialect& dialect);

}  // namespace db::filter
