// export-csv: a table as CSV on standard out, in the form import-csv reads.

#include <unistd.h>

#include <QDateTime>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "db/datetime.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/table.h"
#include "tools/command.h"
#include "tools/csv.h"
#include "tools/toolcontext.h"

namespace tools::commands {
namespace {

// Writes one table to standard out as semicolon-separated CSV. exportCsv collects the stored
// fields, reads the rows in pages ordered by "_rid" and passes each value to Output, either
// directly as bytes or digits or through exportValue. Output gathers the bytes and writes them in
// large pieces. It has no destructor that writes the rest, so the command must end with a flush().
QString twoDigits(int n) {
    return QString::number(n).rightJustified(2, u'0');
}

// A stored value in the file's form.
QString exportValue(const db::FieldDef& def, const QVariant& v) {
    if (v.isNull()) return QString();
    switch (def.type) {
        case db::FieldType::Picture:
            return QString::fromLatin1(v.toByteArray().toBase64());
        case db::FieldType::DateTime:
        case db::FieldType::Date: {
            // dd.MM.yyyy hh:mm:ss
            const QDateTime when = db::toDateTime(v);
            // A value that gives no valid date becomes an empty field, like a null.
            if (!when.isValid()) return QString();
            const QDate d = when.date();
            const QTime t = when.time();
            // Put together by hand, so no locale plays a part: 5 March 2024 at 7:04:09 gives
            // "05.03.2024 07:04:09". A Date field gets its time part as well.
            return twoDigits(d.day()) + u'.' + twoDigits(d.month()) + u'.' +
                   QString::number(d.year()).rightJustified(4, u'0') + u' ' + twoDigits(t.hour()) +
                   u':' + twoDigits(t.minute()) + u':' + twoDigits(t.second());
        }
        case db::FieldType::Float:
        case db::FieldType::Currency:
            // 17 significant digits are enough to read back the same double, at the price of 0.1
            // going out as "0,10000000000000001". The comma is the decimal sign of the file.
            return QString::number(v.toDouble(), 'g', 17).replace(u'.', u',');
        // Plain, whatever display format the field has, so that it reads back.
        case db::FieldType::Int16:
        case db::FieldType::UInt16:
        case db::FieldType::Int32:
        case db::FieldType::AutoInc:
            // A whole-number field may hold a Double, which is rounded to the nearest integer
            // instead of being printed with decimals.
            return QString::number(v.typeId() == QMetaType::Double ? std::llround(v.toDouble())
                                                                   : v.toLongLong());
        default:
            return db::Field::displayTextOf(def, v);
    }
}

// Written through a buffer of a fixed size; a failed write is an error, not
// a short file.
class Output {
  public:
    // Takes a finished line and adds no line ending of its own.
    void add(const QString& line) {
        m_buffer += line.toUtf8();
        if (m_buffer.size() >= kSize) flush();
    }
    // A field of a line, quoted as CsvLine quotes it.
    void addField(QByteArrayView bytes) {
        // Searching bytes is enough: in UTF-8 every byte of a character outside ASCII is 0x80 or
        // higher and cannot pass for one of these four. A comma needs no quotes, so "1,5" goes out
        // as it is.
        bool quote = false;
        for (const char c : bytes) {
            if (c == ';' || c == '"' || c == '\n' || c == '\r') {
                quote = true;
                break;
            }
        }
        if (!quote) {
            m_buffer.append(bytes);
            return;
        }
        m_buffer += '"';
        // A quote inside the field is doubled: a"b becomes "a""b".
        for (const char c : bytes) {
            if (c == '"') m_buffer += '"';
            m_buffer += c;
        }
        m_buffer += '"';
    }
    void addSeparator() { m_buffer += ';'; }
    void endLine() {
        m_buffer += "\r\n";
        // Tested at the end of a line and not for each field, so the buffer may grow past kSize by
        // the length of a line.
        if (m_buffer.size() >= kSize) flush();
    }
    void flush() {
        // With an item size of 1 the result is the number of bytes written, and a lower number
        // than asked for means a failed write.
        if (!m_buffer.isEmpty() &&
            std::fwrite(m_buffer.constData(), 1, static_cast<std::size_t>(m_buffer.size()),
                        stdout) != static_cast<std::size_t>(m_buffer.size())) {
            fail();
        }
        // resize(0) keeps the allocated memory for the next lines, where clear() would give it up.
        m_buffer.resize(0);
        // Empties the C library's own buffer too, so that a write error shows here and not after
        // the command has reported success.
        if (std::fflush(stdout) != 0) fail();
    }

  private:
    // Reads errno, so it must be called straight after the call that failed.
    [[noreturn]] static void fail() {
        throw db::Error(QStringLiteral("kan ikke skrive til standard ut: ") +
                        QString::fromLocal8Bit(std::strerror(errno)));
    }
    static constexpr qsizetype kSize = 64 * 1024;
    QByteArray m_buffer;
};

}  // namespace

int exportCsv(const Invocation& invocation) {
    Target t = Connect(invocation.options, false);
    const QString& name = invocation.arguments.at(0);
    // Opened for its checks and its lock; the rows are read by ranges of
    // row ids, a page at a time, in the insertion order of the table.
    db::Table table(*t.session, tableDef(name));
    table.setDatabaseName(t.alias);
    table.setIndexName(QString());
    table.open();
    QStringList header;
    QList<db::Field*> fields;
    QList<db::FieldType> types;
    for (db::Field* f : table.fields()) {
        // Calculated fields have no stored column. The three lists are filled together and share
        // their index from here on.
        if (f->calculated()) continue;
        fields << f;
        header << f->name();
        types << f->type();
    }
    db::Connection& c = *t.session->connection(t.alias);
    const QString stored = db::StoredTableName(c, table.tableName());
    // The row id comes first, which makes field i column i + 1 of the result and leaves column 0
    // for the paging. The columns after it must keep the order of fields.
    QStringList select{QStringLiteral("\"_rid\"")};
    for (const QString& column : storedColumns(c, stored, fields))
        select << db::Dialect::quote(column);
    // Each page starts after the last row id of the one before, so the database need not step over
    // the rows already read, as it would with an offset.
    constexpr int kPage = 1000;
    const QString sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM ") + db::Dialect::quote(stored) +
                        QStringLiteral(" WHERE \"_rid\" > ? ORDER BY \"_rid\" LIMIT %1").arg(kPage);
    Output output;
    // Written before any row is read, so an empty table still gives its header.
    output.add(CsvLine(header));
    // Shown only when standard error is a terminal and standard out is not; otherwise the progress
    // would mix with the rows on the screen.
    Progress progress("export-csv", onTerminal(STDERR_FILENO) && !onTerminal(STDOUT_FILENO));
    // Texts go out as the bytes stored, integers (and whole decimals, which
    // exportValue writes as the same digits) without a QString; the other
    // types in exportValue's form.
    enum class Form { Text, Integer, Decimal, Other };
    // Chosen once per field here, so that the loop over the rows need not look at the field type
    // for every value.
    QList<Form> forms;
    for (const db::Field* f : fields) {
        switch (f->type()) {
            case db::FieldType::Text:
            case db::FieldType::Memo:
                forms << Form::Text;
                break;
            case db::FieldType::Int16:
            case db::FieldType::UInt16:
            case db::FieldType::Int32:
            case db::FieldType::AutoInc:
                forms << Form::Integer;
                break;
            case db::FieldType::Float:
            case db::FieldType::Currency:
                forms << Form::Decimal;
                break;
            default:
                forms << Form::Other;
        }
    }
    // The lowest possible value, so that the first page also takes row ids that are zero or
    // negative.
    qint64 last = std::numeric_limits<qint64>::min();
    for (;;) {
        const std::shared_ptr<const db::RowSet> page = c.queryRowSet(sql, {last}, 1, types);
        const int rows = page->rowCount();
        for (int r = 0; r < rows; ++r) {
            for (qsizetype i = 0; i < fields.size(); ++i) {
                // Comes before the test for null, so that an empty value still holds its place: a,
                // null and c give "a;;c".
                if (i > 0) output.addSeparator();
                const int column = static_cast<int>(i) + 1;
                const char* data = nullptr;
                qsizetype size = 0;
                // When textBytes gives no bytes, the value takes the general way below, which also
                // deals with nulls.
                if (forms[i] == Form::Text && page->textBytes(r, column, &data, &size)) {
                    output.addField(QByteArrayView(data, size));
                    continue;
                }
                const QVariant v = page->value(r, column);
                if (v.isNull()) continue;
                if (forms[i] == Form::Integer && v.typeId() == QMetaType::Int) {
                    // Room enough for the longest int, "-2147483648" with its 11 characters.
                    // to_chars adds no terminating zero, so the length comes from done.ptr.
                    char digits[16];
                    const auto done = std::to_chars(digits, digits + sizeof digits, v.toInt());
                    output.addField(QByteArrayView(digits, done.ptr - digits));
                    continue;
                }
                if (forms[i] == Form::Decimal && v.typeId() == QMetaType::Double) {
                    // Below 10^15 a whole number has all its digits within the
                    // 17 of exportValue, and no exponent (-0 is "0" there too).
                    const double d = v.toDouble();
                    // 1250.0 passes and goes out as "1250", while 12.5 is left to exportValue and
                    // becomes "12,5". NaN fails the first test and infinity the second, so the
                    // cast below only meets values that fit.
                    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
                        char digits[24];
                        const auto done = std::to_chars(digits, digits + sizeof digits,
                                                        static_cast<long long>(d));
                        output.addField(QByteArrayView(digits, done.ptr - digits));
                        continue;
                    }
                }
                output.addField(exportValue(fields[i]->def(), v).toUtf8());
            }
            output.endLine();
            progress.row();
        }
        // A page that is not full is the last. With exactly 2000 rows a third query returns none
        // and ends the loop here, before rows - 1 could become -1.
        if (rows < kPage) break;
        last = page->integer(rows - 1, 0);
    }
    // Writes what is left below kSize; a small table is written only here.
    output.flush();
    return 0;
}

}  // namespace tools::commands
