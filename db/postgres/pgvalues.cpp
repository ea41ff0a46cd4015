/*
 * Turns QVariant parameters into the arrays libpq sends, result bytes back into QVariants, and "?"
 * marks into $1, $2. PgParamValues passes its list through add(), which picks a text or binary
 * form per value and appends it to parallel arrays. PgDecodeValue reads results sent as text,
 * PgDecodeBinary and PgDecodeBinaryField those in network byte order, and both ways drop digits
 * finer than milliseconds so that a timestamp reads alike. The text helpers share a position that
 * moves past what was read, so they have to be called in the order of the text.
 */
#include "db/postgres/pgvalues.h"

#include <libpq-fe.h>

#include <QLocale>
#include <QTimeZone>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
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
constexpr PgOid kTextOid = 25;
constexpr PgOid kBpcharOid = 1042;
constexpr PgOid kVarcharOid = 1043;

// The server's binary date and time forms count from 2000-01-01.
constexpr qint64 kJulianDay2000 = 2451545;
constexpr qint64 kMicrosPerDay = 86400000000LL;

// Pads the year to four digits, so year 44 gives "0044", while a longer year keeps its digits.
// March 15 of year -44 gives "0044-03-15 BC".
QByteArray formatDate(const QDate& d) {
    // The server writes years before 1 as "BC"; Qt has no year 0.
    const int year = d.year();
    QByteArray text = QByteArray::number(std::abs(year)).rightJustified(4, '0') + '-' +
                      QByteArray::number(d.month()).rightJustified(2, '0') + '-' +
                      QByteArray::number(d.day()).rightJustified(2, '0');
    return year < 0 ? text + " BC" : text;
}

// Writes the wall-clock time of `when` as it stands, with no offset. The BC mark has to end the
// whole text, so the one from formatDate is cut off and put back after the time: "0044-03-15
// 10:00:00.000 BC".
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
    // The default of nine digits keeps the value at 999999999 or less, within an int.
    while (pos < s.size() && pos - start < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    // Set even when no digit was found, so a caller that ignores the result gets 0.
    out = value;
    return pos > start;
}

// Moves pos only on a match, so a caller can try one separator after another at the same place.
bool expect(std::string_view s, size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// Leaves pos just after the day, where the callers look for a time or " BC". Text such as
// "infinity" fails at the first number and gives an invalid date, as a month or day out of range
// does.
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
        // ".5" reads one digit and two rounds make it 500; ".05" reads two and one round makes it
        // 50. Digits after the third are skipped below so that pos reaches an offset behind them.
        for (size_t digits = pos - start; digits < 3; ++digits) fraction *= 10;
        ms = fraction;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    }
    // 24:00:00 is a valid time of the server, not of Qt.
    if (h == 24 && mi == 0 && sec == 0 && ms == 0) return QTime(23, 59, 59, 999);
    return QTime(h, mi, sec, ms);
}

// from_chars uses no locale, so the decimal point is a dot everywhere, and it reads "NaN" and
// "Infinity" too. The result stays 0 when no number can be read.
double parseDouble(std::string_view s) {
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return d;
}

quint64 bigEndian(const char* data, int length) {
    quint64 v = 0;
    // Without the unsigned cast a byte of 0x80 or more would be sign-extended over the bytes
    // before it. Bytes 01 02 give 1 * 256 + 2 = 258.
    for (int i = 0; i < length; ++i) v = v << 8 | static_cast<unsigned char>(data[i]);
    return v;
}

// A signed integer of 2, 4 or 8 bytes.
qint64 binaryInteger(const char* data, int length) {
    const quint64 v = bigEndian(data, length);
    // The narrowing cast brings the sign back: bytes FF FE are 65534 in v and -2 as qint16.
    switch (length) {
        case 2:
            return static_cast<qint16>(v);
        case 4:
            return static_cast<qint32>(v);
        default:
            return static_cast<qint64>(v);
    }
}

double binaryDouble(const char* data, int length) {
    if (length == 4) {
        // Through the shortest text of the float, as the text form gives it.
        const float f = std::bit_cast<float>(static_cast<quint32>(bigEndian(data, 4)));
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, f).ptr;
        // to_chars writes no terminating zero, so the length comes from the end pointer.
        return parseDouble(std::string_view(text, static_cast<size_t>(end - text)));
    }
    return std::bit_cast<double>(bigEndian(data, 8));
}

// 24:00:00 is a valid time of the server, not of Qt.
QTime timeOfDay(qint64 micros) {
    if (micros >= kMicrosPerDay) return QTime(23, 59, 59, 999);
    // Less than a day is at most 86399999 milliseconds, which fits an int.
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(micros / 1000));
}

// A binary timestamp as date and time; false for infinity. Finer than
// milliseconds is dropped, as the text form is read.
bool binaryTimestamp(const char* data, int length, QDate* date, QTime* time) {
    if (length != 8) return false;
    const qint64 micros = binaryInteger(data, 8);
    // The server stores infinity and -infinity as the largest and smallest 64-bit values.
    if (micros == std::numeric_limits<qint64>::max() ||
        micros == std::numeric_limits<qint64>::min()) {
        return false;
    }
    qint64 days = micros / kMicrosPerDay;
    qint64 rest = micros % kMicrosPerDay;
    // Division truncates toward zero, so a time before 2000 can leave a negative rest. For micros
    // = -1, days 0 and rest -1 become day -1 and 86399999999, which is 1999-12-31 23:59:59.999.
    if (rest < 0) {
        rest += kMicrosPerDay;
        --days;
    }
    *date = QDate::fromJulianDay(kJulianDay2000 + days);
    *time = timeOfDay(rest);
    return date->isValid();
}

bool isTextType(PgOid type) {
    return type == kTextOid || type == kVarcharOid || type == kBpcharOid;
}

bool isIdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

}  // namespace

// ---- parameters ----

PgParamValues::PgParamValues(const QVariantList& params) {
    // The five arrays run in step: entry i of each describes parameter i, so every add function
    // appends to all of them.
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
            // NaN and the infinities have no digits to write, so they go by the names the server
            // reads.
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
        // A QDate variant can hold an invalid date without being null itself; such a date goes as
        // NULL.
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            return d.isValid() ? addText(formatDate(d)) : addNull();
        }
        // A time alone is first made a QDateTime, so it goes as a full timestamp with a date.
        case QMetaType::QTime:
        case QMetaType::QDateTime: {
            const QDateTime when = toDateTime(v);
            return when.isValid() ? addText(formatTimestamp(when)) : addNull();
        }
        default:
            return addText(v.toString().toUtf8());
    }
}

// The null pointer is what makes the value NULL; the empty entry in m_data keeps the indexes in
// step.
void PgParamValues::addNull() {
    m_data.emplace_back();
    m_values.push_back(nullptr);
    m_lengths.push_back(0);
    m_formats.push_back(0);
    m_types.push_back(0);
}

void PgParamValues::addText(QByteArray text) {
    m_data.push_back(std::move(text));
    // Taken from the stored array, which owns the bytes, and not from the argument. For text,
    // libpq ignores the length and reads to the terminating zero.
    m_values.push_back(m_data.back().constData());
    m_lengths.push_back(static_cast<int>(m_data.back().size()));
    m_formats.push_back(0);
    m_types.push_back(0);
}

void PgParamValues::addBinary(QByteArray bytes, PgOid type) {
    m_data.push_back(std::move(bytes));
    m_values.push_back(m_data.back().constData());
    m_lengths.push_back(static_cast<int>(m_data.back().size()));
    // Format 1 is binary: libpq goes by the length, so zero bytes can be part of the value. An
    // empty array still has a non-null pointer and goes as an empty bytea, not as NULL.
    m_formats.push_back(1);
    m_types.push_back(type);
}

// ---- results ----

QDateTime PgParseTimestamp(std::string_view s) {
    size_t pos = 0;
    QDate date = parseDate(s, pos);
    if (!date.isValid()) return QDateTime();
    // A date with nothing after it counts as midnight.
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
        // The sign covers the whole offset: "-05:30" gives -(5 * 3600 + 30 * 60) = -19800 seconds.
        offset = sign * (h * 3600 + m * 60 + sec);
    }
    // The BC mark comes after the time and the offset, so the year can be negated only now.
    if (s.substr(pos) == " BC") date = QDate(-date.year(), date.month(), date.day());
    // With an offset the value is a fixed instant and is converted to local time; without one the
    // digits are taken as local time unchanged.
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
            // All integer types widen to qint64; v stays 0 when no number can be read.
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
                // fromRawData wraps the digits after "\x" without a copy; fromHex builds its own
                // array, so the result doesn't depend on `text`.
                return QByteArray::fromHex(QByteArray::fromRawData(text + 2, length - 2));
            } else {
                // The escape form of bytea. PQunescapeBytea reads up to a terminating zero, not to
                // `length`, and its buffer must be released with PQfreemem once copied.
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
            return TextFromUtf8(QByteArrayView(text, length));
    }
}

// numeric and timestamptz are left out: PgDecodeBinary has no case for them and would read their
// bytes as UTF-8 text. A type added here needs a case there too, unless its binary form is its
// text.
bool PgHasBinaryForm(PgOid type) {
    switch (type) {
        case kBoolOid:
        case kByteaOid:
        case kInt8Oid:
        case kInt2Oid:
        case kInt4Oid:
        case kOidOid:
        case kFloat4Oid:
        case kFloat8Oid:
        case kDateOid:
        case kTimeOid:
        case kTimestampOid:
        case kTextOid:
        case kBpcharOid:
        case kVarcharOid:
            return true;
        default:
            return false;
    }
}

QVariant PgDecodeBinary(PgOid type, const char* data, int length) {
    switch (type) {
        case kBoolOid:
            return length > 0 && data[0] != 0;
        case kInt2Oid:
        case kInt4Oid:
        case kInt8Oid:
            return binaryInteger(data, length);
        case kOidOid:
            // Oids are unsigned: four bytes FF are 4294967295 here, where binaryInteger would give
            // -1.
            return static_cast<qint64>(bigEndian(data, length));
        case kFloat4Oid:
        case kFloat8Oid:
            return binaryDouble(data, length);
        case kByteaOid:
            return QByteArray(data, length);
        case kTimestampOid: {
            QDate date;
            QTime time;
            if (!binaryTimestamp(data, length, &date, &time)) return QDateTime();
            return QDateTime(date, time);
        }
        case kDateOid: {
            const qint64 days = binaryInteger(data, length);
            // Infinite dates are the extreme 32-bit values. They give an invalid QDate, as the
            // text "infinity" does.
            if (days == std::numeric_limits<qint32>::max() ||
                days == std::numeric_limits<qint32>::min()) {
                return QDate();
            }
            // Day 8766 is 2024-01-01; negative days lie before 2000.
            return QDate::fromJulianDay(kJulianDay2000 + days);
        }
        case kTimeOid:
            // Microseconds since midnight: 36672345678 gives 10:11:12.345.
            return timeOfDay(binaryInteger(data, length));
        default:
            return TextFromUtf8(QByteArrayView(data, length));
    }
}

// Each branch checks the type before it writes *out, which is what keeps *out untouched on false.
bool PgDecodeBinaryField(FieldType field, PgOid type, const char* data, int length, QVariant* out) {
    switch (field) {
        case FieldType::Int16:
        case FieldType::UInt16:
        case FieldType::Int32:
        case FieldType::AutoInc:
            if (type != kInt4Oid && type != kInt2Oid && type != kInt8Oid) return false;
            // As the local backend gives them: the fields are 32-bit.
            *out = static_cast<int>(binaryInteger(data, length));
            return true;
        case FieldType::Float:
        case FieldType::Currency:
            if (type != kFloat8Oid) return false;
            *out = binaryDouble(data, length);
            return true;
        case FieldType::Boolean:
            if (type != kBoolOid) return false;
            *out = length > 0 && data[0] != 0;
            return true;
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime: {
            if (type != kTimestampOid) return false;
            // One QDateTime per value, in the forms of PgDialect::fromStorage.
            QDate date;
            QTime time;
            // Infinity becomes a null value but still returns true, since the pairing itself is
            // one that can be read.
            if (!binaryTimestamp(data, length, &date, &time)) {
                *out = QVariant();
            } else if (field == FieldType::Date) {
                *out = QDateTime(date, QTime(0, 0));
            } else if (field == FieldType::Time) {
                *out = toDateTime(time);
            } else {
                *out = QDateTime(date, time);
            }
            return true;
        }
        case FieldType::Picture:
            if (type != kByteaOid) return false;
            *out = QByteArray(data, length);
            return true;
        case FieldType::Text:
        case FieldType::Memo:
            if (!isTextType(type)) return false;
            *out = TextFromUtf8(QByteArrayView(data, length));
            return true;
    }
    return false;
}

// ---- placeholders ----

QString PgPlaceholders(const QString& sql, int* count) {
    // One pass from left to right: quoted and commented parts are copied whole, a "?" takes the
    // next number, other characters are copied singly. "a = ? AND b = '?'" gives "a = $1 AND b =
    // '?'" and a count of 1.
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    const qsizetype len = sql.size();
    // Past the end this gives a null character, which matches nothing looked for, so looking ahead
    // needs no bounds check.
    const auto at = [&](qsizetype i) { return i < len ? sql[i] : QChar(); };
    qsizetype i = 0;
    // Copies from i up to and including the end of the quoted or commented
    // part that starts there.
    const auto copyTo = [&](qsizetype end) {
        // An unclosed quote, or a backslash as the last character, carries `end` past the text.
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
                // The backslash takes the next character with it, so the quote in E'\'?' doesn't
                // end the string.
                if (escapes && sql[j] == u'\\') {
                    j += 2;
                } else if (sql[j] == c) {
                    // A doubled quote is part of the text: 'it''s' goes on past the pair in the
                    // middle.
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
            // Without a second "$" after the tag characters this is no dollar quote, and the "$"
            // is copied alone.
            if (at(j) != u'$') {
                copyTo(i + 1);
                continue;
            }
            // The tag keeps both dollar signs, so "$fn$" is closed by the next "$fn$" and "$$" by
            // the next "$$"; unclosed text runs to the end.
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
