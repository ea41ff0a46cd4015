#include "db/collation.h"

#include <unicode/ucol.h>

#include <QChar>
#include <QList>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/types.h"

namespace db::collation {
namespace {

// Opened once; ICU allows comparisons from several threads on one collator.
const UCollator* collator() {
    static const UCollator* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open(kLocale, &status);
        // A fallback ("nb" is served by "no") is a warning, not a failure.
        if (U_FAILURE(status) || !c) {
            throw Error(
                QStringLiteral("ICU kan ikke gi den norske sorteringen (%1): %2")
                    .arg(QString::fromLatin1(kLocale), QString::fromLatin1(u_errorName(status))));
        }
        return c;
    }();
    return instance;
}

int bytes(const char* a, qsizetype aLength, const char* b, qsizetype bLength) {
    const qsizetype n = std::min(aLength, bLength);
    const int c = n > 0 ? std::memcmp(a, b, static_cast<std::size_t>(n)) : 0;
    if (c != 0) return c;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

}  // namespace

void require() {
    collator();
}

namespace {

int finish(UCollationResult r, const char* a, qsizetype aLength, const char* b, qsizetype bLength) {
    if (r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    const int c = bytes(a, aLength, b, bLength);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int compareUtf8(const char* a, qsizetype aLength, const char* b, qsizetype bLength) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(collator(), a, static_cast<int32_t>(aLength), b,
                                                static_cast<int32_t>(bLength), &status);
    return finish(U_SUCCESS(status) ? r : UCOL_EQUAL, a, aLength, b, bLength);
}

int compare(const QByteArray& a, const QByteArray& b) {
    return compareUtf8(a.constData(), a.size(), b.constData(), b.size());
}

// Straight from the UTF-16 of the QStrings (ICU orders it as it orders the
// UTF-8); only texts ICU finds equal are converted, for their bytes.
int compare(const QString& a, const QString& b) {
    const UCollationResult r = ucol_strcoll(
        collator(), reinterpret_cast<const UChar*>(a.utf16()), static_cast<int32_t>(a.size()),
        reinterpret_cast<const UChar*>(b.utf16()), static_cast<int32_t>(b.size()));
    if (r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    return compare(a.toUtf8(), b.toUtf8());
}

}  // namespace db::collation

namespace db::collation {
namespace {

// Letters below this are folded from a table; the rest are only lowered.
constexpr char32_t kTabled = 0x250;
constexpr char32_t kCapitalIWithDot = 0x130;
constexpr char32_t kCombiningDotAbove = 0x307;

// What a lower-case letter becomes: the Norwegian letters stay, their
// foreign forms join them, other accents fall away.
char32_t foldLower(char32_t c) {
    switch (c) {
        case U'æ':
        case U'ø':
        case U'å':
            return c;
        case U'ä':
            return U'æ';
        case U'ö':
        case U'ő':
            return U'ø';
        case U'ü':
        case U'ű':
            return U'y';
        case U'đ':
        case U'ð':
            return U'd';
        default:
            break;
    }
    if (QChar::decompositionTag(c) != QChar::Canonical) return c;
    const QString parts = QChar::decomposition(c);
    if (parts.isEmpty() || parts.at(0).isSurrogate()) return c;
    return foldLower(QChar::toLower(static_cast<char32_t>(parts.at(0).unicode())));
}

struct FoldTable {
    char32_t to[kTabled];
    QString from;
    QString into;
};

const FoldTable& foldTable() {
    static const FoldTable table = [] {
        FoldTable t{};
        for (char32_t c = 0; c < kTabled; ++c) {
            const char32_t lower = QChar::toLower(c);
            t.to[c] = foldLower(lower);
            if (lower == c && t.to[c] != c) {
                t.from += QChar(static_cast<char16_t>(c));
                t.into += QChar(static_cast<char16_t>(t.to[c]));
            }
        }
        return t;
    }();
    return table;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char32_t kBroken = 0xFFFFFFFF;

// One code point of UTF-8 at s[i], or kBroken for a byte that begins no
// whole sequence (it is passed on as it is).
char32_t decode(const unsigned char* s, qsizetype length, qsizetype& i) {
    const unsigned char b = s[i];
    int more = 0;
    char32_t c = b;
    if (b >= 0xF0 && b < 0xF8) {
        more = 3;
        c = b & 0x07;
    } else if (b >= 0xE0) {
        more = 2;
        c = b & 0x0F;
    } else if (b >= 0xC0) {
        more = 1;
        c = b & 0x1F;
    }
    if (more == 0 || i + more >= length) {
        ++i;
        return kBroken;
    }
    for (int k = 1; k <= more; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) {
            ++i;
            return kBroken;
        }
        c = (c << 6) | (s[i + k] & 0x3F);
    }
    i += more + 1;
    return c;
}

}  // namespace

void searchFoldUtf8(const char* text, qsizetype length, std::string& out) {
    const FoldTable& table = foldTable();
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    // Whether the last letter out is an "a" that no "aa" has taken yet.
    bool freeA = false;
    qsizetype i = 0;
    while (i < length) {
        char32_t c;
        if (s[i] < 0x80) {
            c = s[i] >= 'A' && s[i] <= 'Z' ? s[i] + 32 : s[i];
            ++i;
        } else {
            c = decode(s, length, i);
            if (c == kBroken) {
                out += static_cast<char>(s[i - 1]);
                freeA = false;
                continue;
            }
        }
        if (c == kCapitalIWithDot) {
            // ICU lowers it to two code points.
            out += 'i';
            appendUtf8(out, kCombiningDotAbove);
            freeA = false;
            continue;
        }
        c = c < kTabled ? table.to[c] : QChar::toLower(c);
        if (c == U'a') {
            if (freeA) {
                out.back() = static_cast<char>(0xC3);
                out += static_cast<char>(0xA5);
                freeA = false;
                continue;
            }
            freeA = true;
        } else {
            freeA = false;
        }
        appendUtf8(out, c);
    }
}

QString searchFold(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::string out;
    out.reserve(static_cast<std::size_t>(utf8.size()));
    searchFoldUtf8(utf8.constData(), utf8.size(), out);
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

bool searchContains(const char* text, qsizetype length, const QByteArray& foldedNeedle) {
    thread_local std::string folded;
    folded.clear();
    searchFoldUtf8(text, length, folded);
    return std::string_view(folded).find(std::string_view(
               foldedNeedle.constData(), static_cast<std::size_t>(foldedNeedle.size()))) !=
           std::string_view::npos;
}

namespace {

// What folds to each code point, where that is more than the point itself.
const std::unordered_map<char32_t, std::vector<char32_t>>& foldSources() {
    static const auto sources = [] {
        std::unordered_map<char32_t, std::vector<char32_t>> s;
        const FoldTable& table = foldTable();
        for (char32_t c = 0; c <= QChar::LastValidCodePoint; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const char32_t folded =
                c == kCapitalIWithDot ? U'i' : (c < kTabled ? table.to[c] : QChar::toLower(c));
            if (folded != c) s[folded].push_back(c);
        }
        return s;
    }();
    return sources;
}

// A code point inside a bracket expression, as an escape unless it is a
// plain letter or digit.
QString bracketed(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'))
        return QString(QChar(static_cast<char16_t>(c)));
    if (c <= 0xFFFF) return QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QChar(u'0'));
    return QStringLiteral("\\U%1").arg(static_cast<uint>(c), 8, 16, QChar(u'0'));
}

QString classOf(char32_t c) {
    QString out = QStringLiteral("[") + bracketed(c);
    const auto& sources = foldSources();
    if (const auto it = sources.find(c); it != sources.end()) {
        for (const char32_t source : it->second) out += bracketed(source);
    }
    return out + u']';
}

}  // namespace

QString searchPattern(const QString& foldedNeedle) {
    QString pattern;
    for (const char32_t c : foldedNeedle.toUcs4()) {
        // A combining dot may be half of a capital I with its dot.
        if (c == kCombiningDotAbove) return QString();
        if (c == U'å') {
            pattern +=
                QStringLiteral("(?:") + classOf(c) + u'|' + classOf(U'a') + classOf(U'a') + u')';
        } else {
            pattern += classOf(c);
        }
    }
    return pattern;
}

const QString& searchFoldFrom() {
    return foldTable().from;
}

const QString& searchFoldTo() {
    return foldTable().into;
}

}  // namespace db::collation
