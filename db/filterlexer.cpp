/*
 * Turns a filter text into a flat list of tokens in one pass from left to right. The lexer skips
 * white space, looks at one or two characters to choose a reader, and lets that reader fill the
 * token. m_i stays at the token's start until finish moves it past the end, so a failure in a
 * reader points at where the token began. An unreadable token throws, so no partial list comes
 * back.
 */
#include "db/filterlexer.h"

namespace db::filter::lexing {

// The cut counts QChars: 30 are shown whole, 31 become the first 30 and an ellipsis.
QString quoted(const QString& text) {
    constexpr qsizetype kShown = 30;
    if (text.size() <= kShown) return u'"' + text + u'"';
    return u'"' + text.left(kShown) + QStringLiteral("…\"");
}

// pos counts from 0 but the message from 1, so a fault at pos 0 is reported at "tegn 1".
void failAt(qsizetype pos, const QString& what) {
    throw Error(QStringLiteral("Feil i filter ved tegn %1: %2").arg(pos + 1).arg(what));
}

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isNamePart(QChar c) {
    return c.isLetter() || isAsciiDigit(c) || c == u'_';
}

// The whole word is compared, so "and" is a keyword while "ANDRE" is a name. Only bare words come
// here; [AND] and "AND" stay names.
Tok keyword(const QString& word) {
    static const struct {
        const char16_t* word;
        Tok kind;
    } kKeywords[] = {
        {u"AND", Tok::And},   {u"CONTAINS", Tok::Contains},
        {u"OR", Tok::Or},     {u"NOT", Tok::Not},
        {u"IS", Tok::Is},     {u"NULL", Tok::Null},
        {u"TRUE", Tok::True}, {u"FALSE", Tok::False},
    };
    for (const auto& k : kKeywords) {
        if (word.compare(QStringView(k.word), Qt::CaseInsensitive) == 0) return k.kind;
    }
    return Tok::Name;
}

class Lexer {
  public:
    explicit Lexer(const QString& text) : m_s(text) {}

    std::vector<Token> run() {
        std::vector<Token> tokens;
        for (;;) {
            while (m_i < m_s.size() && m_s[m_i].isSpace()) ++m_i;
            // At the end of the text this is a default token of kind End whose pos is the text's
            // size, so a message about it points just past the last character.
            Token t = next();
            const bool end = t.kind == Tok::End;
            tokens.push_back(std::move(t));
            if (end) return tokens;
        }
    }

  private:
    // Past the end this gives a null QChar, which equals no character tested for, so look-ahead
    // needs no bounds check of its own.
    QChar at(qsizetype i) const { return i < m_s.size() ? m_s[i] : QChar(); }

    Token next() {
        Token t;
        t.pos = m_i;
        if (m_i >= m_s.size()) return t;
        const QChar c = m_s[m_i];
        if (isNameStart(c)) {
            qsizetype j = m_i + 1;
            while (j < m_s.size() && isNamePart(m_s[j])) ++j;
            t.text = m_s.mid(m_i, j - m_i);
            t.kind = keyword(t.text);
            return finish(t, j);
        }
        if (c == u'[') return bracketName(t);
        if (c == u'"') return delimited(t, u'"', Tok::Name, QStringLiteral("feltnavn"));
        if (c == u'\'') return delimited(t, u'\'', Tok::Text, QStringLiteral("tekst"));
        // A sign belongs to the number only when a digit follows directly: "-5" is one token, "-
        // 5" fails at the sign.
        if (isAsciiDigit(c) || ((c == u'-' || c == u'+') && isAsciiDigit(at(m_i + 1)))) {
            return number(t);
        }
        if (c == u'(') return single(t, Tok::LParen, 1);
        if (c == u')') return single(t, Tok::RParen, 1);
        const QChar d = at(m_i + 1);
        if (c == u'=') return comparison(t, Op::Equal, 1);
        // The two-character operators must be tried before "<" and ">" alone, or "<=" would come
        // out as Less followed by Equal.
        if (c == u'<' && d == u'>') return comparison(t, Op::NotEqual, 2);
        if (c == u'!' && d == u'=') return comparison(t, Op::NotEqual, 2);
        if (c == u'<' && d == u'=') return comparison(t, Op::LessOrEqual, 2);
        if (c == u'>' && d == u'=') return comparison(t, Op::GreaterOrEqual, 2);
        if (c == u'<') return comparison(t, Op::Less, 1);
        if (c == u'>') return comparison(t, Op::Greater, 1);
        // A character outside the 16-bit range takes two QChars; both go into the message so that
        // it does not show half of one.
        const qsizetype width = c.isHighSurrogate() && at(m_i + 1).isLowSurrogate() ? 2 : 1;
        failAt(m_i, QStringLiteral("ukjent tegn ") + quoted(m_s.mid(m_i, width)));
    }

    Token single(Token& t, Tok kind, qsizetype length) {
        t.kind = kind;
        return finish(t, m_i + length);
    }
    Token comparison(Token& t, Op op, qsizetype length) {
        t.op = op;
        return single(t, Tok::Compare, length);
    }
    // The length has to be taken before m_i moves, since m_i is still the token's start here.
    Token finish(Token& t, qsizetype end) {
        t.length = end - m_i;
        m_i = end;
        return t;
    }

    // The first "]" ends the name, with no way to write one inside it. Spaces within the brackets
    // are kept; only a wholly blank name is refused.
    Token bracketName(Token& t) {
        const qsizetype close = m_s.indexOf(u']', m_i + 1);
        if (close < 0) failAt(m_i, QStringLiteral("feltnavn uten avsluttende ]"));
        t.kind = Tok::Name;
        t.text = m_s.mid(m_i + 1, close - m_i - 1);
        if (t.text.trimmed().isEmpty()) failAt(m_i, QStringLiteral("tomt feltnavn"));
        return finish(t, close + 1);
    }

    // 'text' or "name", the quote doubled inside.
    Token delimited(Token& t, QChar quote, Tok kind, const QString& what) {
        QString value = QStringLiteral("");  // '' is an empty text, not a missing one
        qsizetype j = m_i + 1;
        for (;;) {
            if (j >= m_s.size()) failAt(m_i, what + QStringLiteral(" uten avsluttende ") + quote);
            if (m_s[j] == quote) {
                // A quote followed by another stands for one quote: the first is skipped and the
                // second added, so 'a''b' gives a'b. A quote followed by anything else ends the
                // token.
                if (at(j + 1) != quote) break;
                ++j;
            }
            value += m_s[j];
            ++j;
        }
        t.kind = kind;
        t.text = value;
        // An empty text is a valid constant, but a blank name can match no field.
        if (kind == Tok::Name && value.trimmed().isEmpty()) {
            failAt(m_i, QStringLiteral("tomt feltnavn"));
        }
        return finish(t, j + 1);
    }

    Token number(Token& t) {
        qsizetype j = m_i;
        if (m_s[j] == u'-' || m_s[j] == u'+') ++j;
        while (j < m_s.size() && isAsciiDigit(m_s[j])) ++j;
        bool fraction = false;
        // The dot counts only with a digit after it. "2.5" is read whole, while "1." stops before
        // the dot and fails below.
        if (at(j) == u'.' && isAsciiDigit(at(j + 1))) {
            fraction = true;
            j += 2;
            while (j < m_s.size() && isAsciiDigit(m_s[j])) ++j;
        }
        // "5abc" or "1.": a name or a dot glued to a number is a typing error.
        if (isNamePart(at(j)) || at(j) == u'.') {
            // Runs on over the rest of the word so that the message shows all of "5abc", not just
            // "5".
            qsizetype k = j;
            while (k < m_s.size() && (isNamePart(m_s[k]) || m_s[k] == u'.')) ++k;
            failAt(m_i, QStringLiteral("ugyldig tall ") + quoted(m_s.mid(m_i, k - m_i)));
        }
        const QString digits = m_s.mid(m_i, j - m_i);
        bool ok = false;
        // "5.0" has a fraction and stays a double although its value is whole. 9223372036854775807
        // is the largest qint64; one more makes ok false and falls through to double, which may
        // round it.
        if (!fraction) {
            const qint64 whole = digits.toLongLong(&ok);
            if (ok) t.value = whole;
        }
        if (!ok) t.value = digits.toDouble();  // a decimal part, or beyond 64 bits
        t.kind = Tok::Number;
        return finish(t, j);
    }

    // A reference, not a copy: the text must outlive the lexer, as it does in tokenize.
    const QString& m_s;
    qsizetype m_i = 0;
};

}  // namespace

std::vector<Token> tokenize(const QString& text) {
    return Lexer(text).run();
}

}  // namespace db::filter::lexing
