/*
 * Turns the fields of a CSV record into values for a database table. CsvFieldValue() takes one
 * field as text and gives a QVariant, or throws with a message that names the field. CsvBulkWriter
 * puts whole records into a prepared insert: setPlain() tries to read the value directly from the
 * bytes, and what it declines goes through CsvFieldValue() instead. The quick way must therefore
 * accept only forms it is sure of, and leaves the error messages to the other.
 */
#include "tools/csvfields.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "db/field.h"
#include "db/table.h"
#include "db/types.h"

namespace tools {
namespace {

// Within the stored integer type (outside: the post's message).
bool fitsType(db::FieldType type, qint64 n) {
    // 40000 fits UInt16 but not Int16; the default branch serves Int32.
    switch (type) {
        case db::FieldType::Int16:
            return n >= std::numeric_limits<qint16>::min() &&
                   n <= std::numeric_limits<qint16>::max();
        case db::FieldType::UInt16:
            return n >= 0 && n <= std::numeric_limits<quint16>::max();
        default:
            return n >= std::numeric_limits<qint32>::min() &&
                   n <= std::numeric_limits<qint32>::max();
    }
}
// The length a QString of the bytes has (valid UTF-8).
qsizetype utf16Length(QByteArrayView bytes) {
    qsizetype n = 0;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Counts every byte that does not continue a character, and a four-byte lead twice: ø (two
        // bytes) gives 1, an emoji of four bytes gives 2, as in a QString.
        if ((u & 0xC0) != 0x80) ++n;
        if (u >= 0xF0) ++n;  // a surrogate pair
    }
    return n;
}
// "-12", "7": no sign of plus, no spaces, not so long it could overflow.
bool plainInteger(QByteArrayView bytes, qint64* n) {
    qsizetype i = bytes.startsWith('-') ? 1 : 0;
    // A lone "-" has no digits and is refused. Eighteen digits stay below 10^18, well within
    // qint64, so the loop needs no overflow check.
    if (i == bytes.size() || bytes.size() - i > 18) return false;
    qint64 v = 0;
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *n = bytes.startsWith('-') ? -v : v;
    return true;
}
// "-12,5", "424": digits with a decimal comma, read as the C locale
// reads them (correctly rounded, as QString::toDouble).
bool plainDecimal(QByteArrayView bytes, double* d) {
    char text[64];
    if (bytes.size() >= static_cast<qsizetype>(sizeof text)) return false;
    qsizetype i = bytes.startsWith('-') ? 1 : 0;
    bool digits = false;
    bool comma = false;
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        const char c = bytes[k];
        text[k] = c == ',' ? '.' : c;
        // The leading minus is copied for from_chars but is not tested as a digit.
        if (k < i) continue;
        if (c >= '0' && c <= '9') {
            // A comma needs a digit before it and, by the test after the loop, one after it:
            // "12,5" becomes 12.5, while ",5", "12," and "1.5" are refused.
            digits = true;
        } else if (c == ',' && !comma && digits) {
            comma = true;
        } else {
            return false;
        }
    }
    if (!digits || bytes.endsWith(',')) return false;
    const auto [end, error] = std::from_chars(text, text + bytes.size(), *d);
    return error == std::errc() && end == text + bytes.size() && std::isfinite(*d);
}

}  // namespace

QVariant CsvFieldValue(const db::Field& f, const QString& text) {
    // An empty field is null whatever the type, so an empty text cannot be told from a missing
    // one.
    if (text.isEmpty()) return QVariant();
    switch (f.type()) {
        case db::FieldType::Picture: {
            // Without the abort flag, characters foreign to base64 would be skipped and a damaged
            // picture stored.
            const auto decoded = QByteArray::fromBase64Encoding(
                text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                throw db::Error(QStringLiteral("feltet ") + f.name() +
                                QStringLiteral(" er ikke gyldig base64"));
            }
            return *decoded;
        }
        case db::FieldType::Text:
        case db::FieldType::Memo:
            if (text.contains(QChar::Null))
                throw db::Error(QStringLiteral("feltet ") + f.name() +
                                QStringLiteral(" inneholder et NUL-tegn"));
            // A size of 0 sets no limit. The length is in UTF-16 units, which utf16Length()
            // matches for the bulk writer.
            if (f.size() > 0 && text.size() > f.size()) {
                throw db::Error(QStringLiteral("teksten i feltet %1 har %2 tegn, feltet rommer %3")
                                    .arg(f.name())
                                    .arg(text.size())
                                    .arg(f.size()));
            }
            return text;
        default:
            return text;
    }
}

// The order of columns is the order of the fields in each record. The Boolean words are converted
// to UTF-8 once here, so that each record can be compared as bytes. The field pointers are kept,
// so the fields must outlive the writer.
CsvBulkWriter::CsvBulkWriter(db::Table& table, const QList<db::Field*>& columns)
    : m_insert(table, columns) {
    for (db::Field* f : columns) {
        Column column;
        column.field = f;
        column.type = f->type();
        column.size = f->size();
        if (column.type == db::FieldType::Boolean) {
            column.trueWord = f->trueWord().toUtf8();
            column.falseWord = f->falseWord().toUtf8();
        }
        m_columns.push_back(std::move(column));
    }
}

void CsvBulkWriter::insert(const CsvBytesRecord& record) {
    // The record may have no more fields than there are columns, as m_columns is indexed without a
    // check.
    for (qsizetype i = 0; i < record.size(); ++i) {
        const int at = static_cast<int>(i);
        const Column& column = m_columns[static_cast<std::size_t>(i)];
        const QByteArrayView bytes = record.field(i);
        // Empty fields are set to null before setPlain(), which thus never sees empty bytes.
        if (bytes.isEmpty()) {
            m_insert.setValue(at, QVariant());
        } else if (!setPlain(at, column, bytes)) {
            // The way of a post, for the unusual forms.
            m_insert.setValue(at, CsvFieldValue(*column.field, db::TextFromUtf8(bytes)));
        }
    }
    m_insert.insert();
}

// The usual forms, whose stored value is plain from the bytes; false leaves
// the field to the way of a post.
bool CsvBulkWriter::setPlain(int at, const Column& column, QByteArrayView bytes) {
    switch (column.type) {
        case db::FieldType::Text:
        case db::FieldType::Memo:
            if (bytes.contains('\0')) return false;
            // UTF-8 never takes fewer bytes than UTF-16 takes units, so the characters are counted
            // only when the bytes exceed the size: "blå" is 4 bytes but 3 units and fits a size of
            // 3.
            if (column.size > 0 && bytes.size() > column.size && utf16Length(bytes) > column.size)
                return false;
            m_insert.setText(at, bytes);
            return true;
        case db::FieldType::Int16:
        case db::FieldType::UInt16:
        case db::FieldType::Int32: {
            qint64 n = 0;
            if (!plainInteger(bytes, &n) || !fitsType(column.type, n)) return false;
            m_insert.setInteger(at, n);
            return true;
        }
        case db::FieldType::Float:
        case db::FieldType::Currency: {
            double d = 0;
            if (!plainDecimal(bytes, &d)) return false;
            m_insert.setReal(at, d);
            return true;
        }
        case db::FieldType::Boolean:
            // The words must match byte for byte; other spellings, also in case, go the way of a
            // post.
            if (bytes == column.trueWord || bytes == "1") {
                m_insert.setInteger(at, 1);
                return true;
            }
            if (bytes == column.falseWord || bytes == "0") {
                m_insert.setInteger(at, 0);
                return true;
            }
            return false;
        case db::FieldType::Picture: {
            for (const char c : bytes) {
                if (static_cast<unsigned char>(c) >= 0x80) return false;
            }
            const auto decoded = QByteArray::fromBase64Encoding(
                bytes.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
            // Bad base64 is declined here and decoded again by CsvFieldValue(), which throws the
            // message.
            if (!decoded || decoded.decoded.isEmpty()) return false;
            m_insert.setBlob(at, decoded.decoded);
            return true;
        }
        default:
            return false;  // dates and times: the local time zone decides
    }
}

}  // namespace tools
