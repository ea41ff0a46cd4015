#include "db/postgres/pgvalues.h"

#include <libpq-fe.h>

#include <QLocale>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "db/datetime.h"

namespace db {
namespace {

// Type OIDs of the server's built-in types (pg_type.dat).
constexpr PgOid kBoolOid = 16;
constexpr PgOid kByteaOid = 17;
constexpr PgOid kInt8Oid = 20;
constexpr PgOid kInt2Oid = 21;
constexpr PgOid kInt4Oid = 23;
constexpr PgOid kOidOid = 26;
constexpr PgOid kFloat4Oid = 700;
constexpr PgOid kFloat8Oid = 701;
constexpr PgOid kDateOid = 1082;
constexpr PgOid kTimeOid = 1083;
constexpr PgOid kTimestampOid = 1114;
constexpr PgOid kTimestampTzOid = 1184;
constexpr PgOid kNumericOid = 1700;

QByteArray formatDate(const QDate& d) {
    // The server writes years before 1 as "BC"; Qt has no year 0.
    const int year = d.year();
    QByteArray text = QByteArray::number(std::abs(year)).rightJustified(4, '0') + '-' +
                      QByteArray::number(d.month()).rightJustified(2, '0') + '-' +
                      QByteArray::number(d.day()).rightJustified(2, '0');
    return year < 0 ? text + " BC" : text;
}

QByteArray formatTimestamp(const QDateTime& when) {
    const QTime t = when.time();
    QByteArray text = formatDate(when.date());
    const bool bc = text.endsWith(" BC");
    if (bc) text.chop(3);
    text += ' ' + QByteArray::number(t.hour()).rightJustified(2, '0') + ':' +
            QByteArray::number(t.minute()).rightJustified(2, '0') + ':' +
            QByteArray::number(t.second()).rightJustified(2, '0') + '.' +
            QByteArray::number(t.msec()).rightJustified(3, '0');
    return bc ? text + " BC" : text;
}

// Reads digits at pos (at most maxDigits); false when there are none.
bool readNumber(std::string_view s, size_t& pos, int& out, size_t maxDigits = 9) {
    const size_t start = pos;
    int value = 0;
    while (pos < s.size() && pos - start < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    out = value;
    return pos > start;
}

bool expect(std::string_view s, size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

QDate parseDate(std::string_view s, size_t& pos) {
    int y = 0, m = 0, d = 0;
    if (!readNumber(s, pos, y) || !expect(s, pos, '-') || !readNumber(s, pos, m, 2) ||
        !expect(s, pos, '-') || !readNumber(s, pos, d, 2)) {
        return QDate();
    }
    return QDate(y, m, d);
}

QTime parseTime(std::string_view s, size_t& pos) {
    int h = 0, mi = 0, sec = 0, ms = 0;
    if (!readNumber(s, pos, h, 2) || !expect(s, pos, ':') || !readNumber(s, pos, mi, 2) ||
        !expect(s, pos, ':') || !readNumber(s, pos, sec, 2)) {
        return QTime();
    }
    if (expect(s, pos, '.')) {
        // Milliseconds; finer digits are dropped, never rounded up into the
        // next second.
        const size_t start = pos;
        int fraction = 0;
        readNumber(s, pos, fraction, 3);
        for (size_t digits = pos - start; digits < 3; ++digits) fraction *= 10;
        ms = fraction;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    }
    // 24:00:00 is a valid time of the server, not of Qt.
    if (h == 24 && mi == 0 && sec == 0 && ms == 0) return QTime(23, 59, 59, 999);
    return QTime(h, mi, sec, ms);
}

double parseDouble(std::string_view s) {
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return d;
}

bool isIdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

}  // namespace

// ---- parameters ----

PgParamValues::PgParamValues(const QVariantList& params) {
    const size_t n = static_cast<size_t>(params.size());
    m_data.reserve(n);
    m_values.reserve(n);
    m_lengths.reserve(n);
    m_formats.reserve(n);
    m_types.reserve(n);
    for (const QVariant& v : params) add(v);
}

void PgParamValues::add(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return addNull();
    switch (v.typeId()) {
        case QMetaType::Bool:
            return addText(v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return addText(QByteArray::number(v.toLongLong()));
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return addText(QByteArray::number(v.toULongLong()));
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            if (std::isnan(d)) return addText(QByteArrayLiteral("NaN"));
            if (std::isinf(d)) {
                return addText(d > 0 ? QByteArrayLiteral("Infinity")
                                     : QByteArrayLiteral("-Infinity"));
            }
            // The shortest text that reads back as the same double.
            return addText(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
        }
        case QMetaType::QByteArray:
            return addBinary(v.toByteArray(), kByteaOid);
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            return d.isValid() ? addText(formatDate(d)) : addNull();
        }
        case QMetaType::QTime:
        case QMetaType::QDateTime: {
            const QDateTime when = toDateTime(v);
            return when.isValid() ? addText(formatTimestamp(when)) : addNull();
        }
        default:
            return addText(v.toString().toUtf8());
    }
}

void PgParamValues::addNull() {
    m_data.emplace_back();
    m_values.push_back(nullptr);
    m_lengths.push_back(0);
    m_formats.push_back(0);
    m_types.push_back(0);
}

void PgParamValues::addText(QByteArray text) {
    m_data.push_back(std::move(text));
    m_values.push_back(m_data.back().constData());
    m_lengths.push_back(static_cast<int>(m_data.back().size()));
    m_formats.push_back(0);
    m_types.push_back(0);
}

void PgParamValues::addBinary(QByteArray bytes, PgOid type) {
    m_data.push_back(std::move(bytes));
    m_values.push_back(m_data.back().constData());
    m_lengths.push_back(static_cast<int>(m_data.back().size()));
    m_formats.push_back(1);
    m_types.push_back(type);
}

// ---- results ----

QDateTime PgParseTimestamp(std::string_view s) {
    size_t pos = 0;
    QDate date = parseDate(s, pos);
    if (!date.isValid()) return QDateTime();
    QTime time(0, 0);
    if (expect(s, pos, ' ') || expect(s, pos, 'T')) time = parseTime(s, pos);
    if (!time.isValid()) return QDateTime();
    std::optional<int> offset;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        const int sign = s[pos++] == '-' ? -1 : 1;
        int h = 0, m = 0, sec = 0;
        readNumber(s, pos, h, 2);
        if (expect(s, pos, ':')) readNumber(s, pos, m, 2);
        if (expect(s, pos, ':')) readNumber(s, pos, sec, 2);
        offset = sign * (h * 3600 + m * 60 + sec);
    }
    if (s.substr(pos) == " BC") date = QDate(-date.year(), date.month(), date.day());
    if (offset) return QDateTime(date, time, QTimeZone(*offset)).toLocalTime();
    return QDateTime(date, time);
}

QVariant PgDecodeValue(PgOid type, const char* text, int length) {
    const std::string_view s(text, static_cast<size_t>(length));
    switch (type) {
        case kBoolOid:
            return s == "t";
        case kInt2Oid:
        case kInt4Oid:
        case kInt8Oid:
        case kOidOid: {
            qint64 v = 0;
            std::from_chars(s.data(), s.data() + s.size(), v);
            return v;
        }
        case kFloat4Oid:
        case kFloat8Oid:
        case kNumericOid:
            return parseDouble(s);
        case kByteaOid:
            if (s.size() >= 2 && s[0] == '\\' && s[1] == 'x') {
                return QByteArray::fromHex(QByteArray::fromRawData(text + 2, length - 2));
            } else {
                size_t size = 0;
                unsigned char* bytes =
                    PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
                if (!bytes) return QByteArray();
                QByteArray out(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
                PQfreemem(bytes);
                return out;
            }
        case kTimestampOid:
        case kTimestampTzOid:
            return PgParseTimestamp(s);
        case kDateOid: {
            size_t pos = 0;
            QDate d = parseDate(s, pos);
            if (d.isValid() && s.substr(pos) == " BC") d = QDate(-d.year(), d.month(), d.day());
            return d;
        }
        case kTimeOid: {
            size_t pos = 0;
            return parseTime(s, pos);
        }
        default:
            return QString::fromUtf8(text, length);
    }
}

// ---- placeholders ----

QString PgPlaceholders(const QString& sql, int* count) {
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    const qsizetype len = sql.size();
    const auto at = [&](qsizetype i) { return i < len ? sql[i] : QChar(); };
    qsizetype i = 0;
    // Copies from i up to and including the end of the quoted or commented
    // part that starts there.
    const auto copyTo = [&](qsizetype end) {
        end = std::min(end, len);
        out += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < len) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // E'...' takes backslash escapes; elsewhere only the doubled quote.
            const bool escapes = c == u'\'' && i > 0 &&
                                 (sql[i - 1] == u'E' || sql[i - 1] == u'e') &&
                                 (i < 2 || !isIdentifierChar(sql[i - 2]));
            qsizetype j = i + 1;
            while (j < len) {
                if (escapes && sql[j] == u'\\') {
                    j += 2;
                } else if (sql[j] == c) {
                    if (at(j + 1) != c) break;
                    j += 2;
                } else {
                    ++j;
                }
            }
            copyTo(j + 1);
        } else if (c == u'-' && at(i + 1) == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            copyTo(end < 0 ? len : end + 1);
        } else if (c == u'/' && at(i + 1) == u'*') {
            int depth = 0;
            qsizetype j = i;
            while (j < len) {
                if (sql[j] == u'/' && at(j + 1) == u'*') {
                    ++depth;
                    j += 2;
                } else if (sql[j] == u'*' && at(j + 1) == u'/') {
                    j += 2;
                    if (--depth == 0) break;
                } else {
                    ++j;
                }
            }
            copyTo(j);
        } else if (c == u'$' && (i == 0 || !isIdentifierChar(sql[i - 1])) && !at(i + 1).isDigit()) {
            // $tag$ ... $tag$
            qsizetype j = i + 1;
            while (j < len && (sql[j].isLetterOrNumber() || sql[j] == u'_')) ++j;
            if (at(j) != u'$') {
                copyTo(i + 1);
                continue;
            }
            const QString tag = sql.mid(i, j - i + 1);
            const qsizetype close = sql.indexOf(tag, j + 1);
            copyTo(close < 0 ? len : close + tag.size());
        } else if (c == u'?') {
            out += u'$' + QString::number(++n);
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    if (count) *count = n;
    return out;
}

}  // namespace db
