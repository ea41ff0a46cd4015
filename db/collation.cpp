#include "db/collation.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>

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
