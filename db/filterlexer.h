#pragma once

#include <QString>
#include <QVariant>
#include <vector>

#include "db/filter.h"

// The tokens of the filter language (see db/filter.h), for its parser.
namespace db::filter::lexing {

enum class Tok {
    End,
    Name,  // a field name, bare, in [] or in ""
    Number,
    Text,
    Compare,
    LParen,
    RParen,
    And,
    Or,
    Not,
    Contains,
    Is,
    Null,
    True,
    False,
};

struct Token {
    Tok kind = Tok::End;
    qsizetype pos = 0;  // 0-based
    qsizetype length = 0;
    QString text;    // Name: the field name; Text: the text without quotes
    QVariant value;  // Number: qint64 or double
    Op op = Op::Equal;
};

// Throws db::Error for the character at pos (0-based).
[[noreturn]] void failAt(qsizetype pos, const QString& what);
// A text for a message, cut when long.
QString quoted(const QString& text);
// The tokens of the text, ending with Tok::End; throws db::Error where a
// token cannot be read.
std::vector<Token> tokenize(const QString& text);

}  // namespace db::filter::lexing
