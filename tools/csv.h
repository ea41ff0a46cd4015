#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

// The tool's CSV: fields separated by ";" (the Norwegian habit, since the
// decimal comma is common in the values), quoted with '"' when they hold a
// separator, a quote or a line break, UTF-8, lines ended by CR LF.
namespace tools {

struct CsvRecord {
    int line = 0;  // the line the record starts on, 1-based
    QStringList fields;
};

// A record as the file's bytes, one buffer for all its fields: what a reader
// that stores the values as UTF-8 needs, without a QString for each.
struct CsvBytesRecord {
    int line = 0;
    QByteArray data;
    QList<qsizetype> ends;  // where each field ends in data
    qsizetype size() const { return ends.size(); }
    QByteArrayView field(qsizetype i) const {
        const qsizetype start = i == 0 ? 0 : ends[i - 1];
        return QByteArrayView(data.constData() + start, ends[i] - start);
    }
};

// Reads the records of a CSV file one by one through a buffer of a fixed
// size, so that a file of any length takes the memory of its longest
// record. The byte order mark at the start of the file is skipped (one at the
// start of a field is part of it); empty lines are no records.
// next() throws std::runtime_error naming the line for text that is not
// valid UTF-8 (a replacement character would change the data unseen), an
// unterminated quote or text after a closing quote; the messages are UTF-8.
class CsvReader {
  public:
    static constexpr qsizetype kBufferSize = 64 * 1024;
    explicit CsvReader(QIODevice& device, qsizetype bufferSize = kBufferSize);

    // The next record; false at the end of the file. The two may be mixed.
    bool next(CsvRecord& record);
    bool next(CsvBytesRecord& record);

  private:
    bool fill();
    bool scan();
    bool finish();
    bool recordDone();
    void endField();
    void dataByte(char c);
    [[noreturn]] void fail(int line, const QString& what) const;

    QIODevice* m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    bool m_started = false;  // past the byte order mark
    bool m_atEnd = false;
    bool m_done = false;

    QStringDecoder m_decoder;
    CsvBytesRecord m_current{1, {}, {}};
    QByteArray m_field;
    int m_line = 1;
    int m_quoteLine = 0;
    bool m_quoted = false;
    bool m_quoteSeen = false;       // a quote inside quotes: the end, or the first of two
    bool m_closed = false;          // after the closing quote of a field
    bool m_carriageReturn = false;  // a CR outside quotes, a line end if LF follows
    bool m_fieldStarted = false;
};

// The records of a whole text, through the reader.
QList<CsvRecord> ParseCsv(const QString& text);
QString CsvLine(const QStringList& fields);

}  // namespace tools
