/*
 * Turns values into what a field may hold and back into text for display. Writing goes through
 * coerce, which converts the input to the field's type or throws, and then into the table's
 * buffer; reading asks the table for the buffered value each time, as the field keeps no copy. The
 * static display functions need only a definition and a value, so text can be made without a
 * Field. Null passes both ways: it is stored as an empty QVariant and shown as empty text.
 */
#include "db/field.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "db/datetime.h"
#include "db/table.h"
#include "platform/norformat.h"

namespace db {
namespace {

int defaultWidth(const FieldDef& def) {
    // A declared width wins. Otherwise the integer widths leave room for the longest value with
    // its sign: -32768 takes 6 characters and -2147483648 takes 11.
    if (def.displayWidth > 0) return def.displayWidth;
    switch (def.type) {
        case FieldType::Text:
            return def.size > 0 ? def.size : 20;
        case FieldType::Int16:
        case FieldType::UInt16:
            return 6;
        case FieldType::Int32:
        case FieldType::AutoInc:
            return 11;
        case FieldType::Boolean:
            return 5;
        case FieldType::Date:
        case FieldType::Time:
            return 10;
        case FieldType::DateTime:
            return 18;
        default:
            return 10;
    }
}

struct Range {
    qint64 low;
    qint64 high;
};

// The default case serves Int32 and AutoInc. Each range lies within 32 bits, which coerce relies
// on when it narrows the checked number to int.
Range rangeOf(FieldType type) {
    switch (type) {
        case FieldType::Int16:
            return {-32768, 32767};
        case FieldType::UInt16:
            return {0, 65535};
        default:
            return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    }
}

// dd.mm.yyyy, optionally followed by hh:mm[:ss]; or hh:mm[:ss] alone.
QDateTime parseDateTimeText(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4}))?\\s*(?:(\\d{1,2}):(\\d{2})(?::("
                       "\\d{2}))?)?\\s*$"));
    const auto m = re.match(text);
    // Both parts of the pattern are optional, so blank text matches too; it is refused here
    // because it has neither a day nor an hour.
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(4).isEmpty())) return QDateTime();
    QDate date(1899, 12, 30);
    if (!m.captured(1).isEmpty())
        date = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    QTime time(0, 0);
    // Missing seconds are captured as empty text, which toInt reads as 0, so "14:30" becomes
    // 14:30:00.
    if (!m.captured(4).isEmpty())
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks only digit counts. Text such as "31.02.2024" or "25:00" gets this far and
    // fails here.
    if (!date.isValid() || !time.isValid()) return QDateTime();
    return QDateTime(date, time);
}

// "0.00", "#,##0.00", "0": decimals after the point, grouping with a comma.
QString applyNumberFormat(double value, const QString& format) {
    // For "#,##0.00" the point is at index 5 of 8 characters, giving 8 - 5 - 1 = 2 decimals.
    // Without a point there are none.
    const qsizetype point = format.indexOf(u'.');
    const int decimals = point < 0 ? 0 : static_cast<int>(format.size() - point - 1);
    return format.contains(u',') ? platform::groupedDecimalText(value, decimals)
                                 : platform::decimalText(value, decimals);
}

// The shortest text that reads back as the value, with the decimal comma.
QString generalNumber(double value) {
    // Fifteen digits hide binary rounding noise: 0.1 + 0.2 shows as 0,3.
    QString text = QString::number(value, 'g', 15);
    // Large values come out with an exponent, 1e15 as "1e+15". They are written again in fixed
    // form and the trailing zeros cut, giving "1000000000000000".
    if (text.contains(u'e'))
        text = QString::number(value, 'f', 6).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    return text.replace(u'.', u',');
}

}  // namespace

// Keeps pointers to the table and the definition, so both must outlive the field. Without a label
// the name is shown instead.
Field::Field(Table& table, const FieldDef& def, int index)
    : m_table(&table),
      m_def(&def),
      m_index(index),
      m_label(def.label ? QString::fromUtf8(def.label) : QString::fromUtf8(def.name)),
      m_visible(!def.hidden),
      m_displayWidth(defaultWidth(def)) {}

QString Field::displayFormat() const {
    return m_def->displayFormat ? QString::fromUtf8(m_def->displayFormat) : QString();
}
QString Field::editMask() const {
    return m_def->editMask ? QString::fromUtf8(m_def->editMask) : QString();
}

// The words are stored as one text, true word first: "Sann;Usann" gives "Sann" here and "Usann" in
// falseWordOf.
QString Field::trueWordOf(const FieldDef& def) {
    if (!def.booleanWords) return QStringLiteral("Ja");
    return QString::fromUtf8(def.booleanWords).section(u';', 0, 0);
}

QString Field::falseWordOf(const FieldDef& def) {
    if (!def.booleanWords) return QStringLiteral("Nei");
    return QString::fromUtf8(def.booleanWords).section(u';', 1, 1);
}

QString Field::trueWord() const {
    return trueWordOf(*m_def);
}
QString Field::falseWord() const {
    return falseWordOf(*m_def);
}

QVariant Field::value() const {
    return m_table->bufferValue(m_index);
}
bool Field::isNull() const {
    return value().isNull();
}
QString Field::asString() const {
    const QVariant v = value();
    if (v.isNull()) return QString();
    // Gives the picture's bytes, one character per byte, where displayText would give only its
    // placeholder.
    if (type() == FieldType::Picture) return QString::fromLatin1(v.toByteArray());
    return displayText();
}
qint64 Field::asInteger() const {
    const QVariant v = value();
    // Halves round away from zero, as in coerce: 2.5 gives 3 and -2.5 gives -3.
    if (v.typeId() == QMetaType::Double) return std::llround(v.toDouble());
    return v.toLongLong();
}
double Field::asFloat() const {
    return value().toDouble();
}
bool Field::asBoolean() const {
    return value().toBool();
}
QDateTime Field::asDateTime() const {
    return toDateTime(value());
}
QByteArray Field::asBytes() const {
    return value().toByteArray();
}

// Converts by the field's type, not the input's, so equal values are stored alike whether they
// came as text or as numbers. Null is accepted for every type; what cannot be converted throws an
// Error naming the value and the field.
QVariant Field::coerce(const QVariant& input) const {
    if (!input.isValid() || input.isNull()) return QVariant();
    const auto invalid = [this](const QString& shown, const QString& why) {
        return Error(u'\'' + shown + QStringLiteral("' er ikke en gyldig verdi for feltet ") +
                     name() + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')'));
    };
    switch (type()) {
        case FieldType::Text: {
            const QString text = input.toString();
            // Text that is too long is cut without an error: with size 3, "12345" becomes "123".
            // Size 0 means no limit.
            return size() > 0 ? text.left(size()) : text;
        }
        case FieldType::Memo:
            return input.toString();
        case FieldType::Int16:
        case FieldType::UInt16:
        case FieldType::Int32:
        case FieldType::AutoInc: {
            qint64 n = 0;
            bool ok = true;
            if (input.typeId() == QMetaType::Double || input.typeId() == QMetaType::Float) {
                const double d = input.toDouble();
                // Tested before rounding, because llround has no defined result for NaN, infinity
                // or a number beyond 64 bits.
                ok = std::isfinite(d) && std::fabs(d) < 9e18;
                n = ok ? std::llround(d) : 0;
            } else if (input.typeId() == QMetaType::QString) {
                n = input.toString().trimmed().toLongLong(&ok);
            } else if (input.typeId() == QMetaType::Bool) {
                n = input.toBool() ? 1 : 0;
            } else {
                n = input.toLongLong(&ok);
            }
            if (!ok) throw invalid(input.toString(), QStringLiteral("ikke et heltall"));
            const Range r = rangeOf(type());
            // Checked on the 64-bit number, before narrowing, so 70000 for a UInt16 field is
            // refused rather than wrapped to 4464.
            if (n < r.low || n > r.high) {
                throw invalid(input.toString(),
                              QStringLiteral("fra %1 til %2").arg(r.low).arg(r.high));
            }
            return static_cast<int>(n);
        }
        case FieldType::Float:
        case FieldType::Currency: {
            bool ok = true;
            double d = 0;
            if (input.typeId() == QMetaType::QString)
                d = platform::parseDecimal(input.toString(), &ok);
            else
                d = input.toDouble(&ok);
            if (!ok || !std::isfinite(d))
                throw invalid(input.toString(), QStringLiteral("ikke et tall"));
            return d;
        }
        case FieldType::Boolean: {
            if (input.typeId() == QMetaType::QString) {
                const QString t = input.toString().trimmed();
                // The field's own words are accepted in any case, beside 1, 0, true and false.
                // Other text throws with the two words as the hint.
                if (t.compare(trueWord(), Qt::CaseInsensitive) == 0 || t == QLatin1String("1") ||
                    t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                    return true;
                }
                if (t.compare(falseWord(), Qt::CaseInsensitive) == 0 || t == QLatin1String("0") ||
                    t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                    return false;
                }
                throw invalid(t, trueWord() + QStringLiteral(" eller ") + falseWord());
            }
            return input.toBool();
        }
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime: {
            QDateTime when = input.typeId() == QMetaType::QString
                                 ? parseDateTimeText(input.toString())
                                 : toDateTime(input);
            if (!when.isValid()) throw invalid(input.toString(), QStringLiteral("ikke en dato"));
            // The unused half is set to a fixed value, so two dates differ only by day and two
            // times only by clock time.
            if (type() == FieldType::Date) when.setTime(QTime(0, 0));
            if (type() == FieldType::Time) when.setDate(QDate(1899, 12, 30));
            return when;
        }
        case FieldType::Picture:
            return input.toByteArray();
    }
    return input;
}

void Field::setValue(const QVariant& value) {
    // Coerce runs first, so a refused value throws before the buffer is touched.
    m_table->setBufferValue(m_index, coerce(value));
}

void Field::clear() {
    setValue(QVariant());
}

void Field::setAsString(const QString& text) {
    // Empty text is no number or date and would be refused by coerce, so it means null there. Text
    // and Memo fields keep it as an empty string.
    if (text.isEmpty() && type() != FieldType::Text && type() != FieldType::Memo) {
        clear();
        return;
    }
    setValue(text);
}

QString Field::displayText() const {
    return displayTextOf(*m_def, value());
}

// A declared format comes before the currency form, so a Currency field with the format "0" shows
// neither "kr" nor decimals.
QString Field::displayTextOf(const FieldDef& def, const QVariant& v) {
    if (v.isNull()) return QString();
    switch (def.type) {
        case FieldType::Text:
        case FieldType::Memo:
            return v.toString();
        case FieldType::Int16:
        case FieldType::UInt16:
        case FieldType::Int32:
        case FieldType::AutoInc:
            // Going through double loses nothing here, since it holds every 32-bit integer
            // exactly.
            return def.displayFormat
                       ? applyNumberFormat(v.toDouble(), QString::fromUtf8(def.displayFormat))
                       : QString::number(v.toLongLong());
        case FieldType::Float:
        case FieldType::Currency:
            if (def.displayFormat)
                return applyNumberFormat(v.toDouble(), QString::fromUtf8(def.displayFormat));
            if (def.currency || def.type == FieldType::Currency) {
                return QStringLiteral("kr ") + platform::groupedDecimalText(v.toDouble(), 2);
            }
            return generalNumber(v.toDouble());
        case FieldType::Boolean:
            return v.toBool() ? trueWordOf(def) : falseWordOf(def);
        case FieldType::Date:
            return platform::shortDate(toDateTime(v).date());
        case FieldType::Time:
            return platform::longTime(toDateTime(v).time());
        case FieldType::DateTime: {
            const QDateTime when = toDateTime(v);
            // A date and time at midnight shows as the date alone.
            if (when.time() == QTime(0, 0)) return platform::shortDate(when.date());
            return platform::dateTimeStamp(when);
        }
        case FieldType::Picture:
            return QStringLiteral("(BILDE)");
    }
    return v.toString();
}

}  // namespace db
