// The CSV form of the tool: quoting, the refusals, reading through any buffer.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QList>
#include <QProcess>

#include "tools/csv.h"

namespace {

// Every record of the bytes, read through a buffer of the given size.
QList<tools::CsvRecord> readCsv(QByteArray bytes, qsizetype bufferSize) {
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    tools::CsvReader reader(device, bufferSize);
    QList<tools::CsvRecord> records;
    tools::CsvRecord record;
    while (reader.next(record)) records << record;
    return records;
}

TEST(Csv, QuotingRoundTrip) {
    const QStringList fields{QStringLiteral("a;b"), QStringLiteral("si \"hei\""),
                             QStringLiteral("to\nlinjer"), QString(), QStringLiteral("1,5")};
    const QList<tools::CsvRecord> back =
        tools::ParseCsv(tools::CsvLine(fields) + tools::CsvLine({QStringLiteral("x")}));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].fields, fields);
    EXPECT_EQ(back[1].line, 3);  // the quoted line break counts
    EXPECT_THROW(tools::ParseCsv(QStringLiteral("a;\"open\n")), std::runtime_error);
}

// What a reader would otherwise change unseen is refused, with its line.
TEST(Csv, RefusesWhatItWouldChange) {
    const struct {
        QByteArray bytes;
        const char* message;  // empty: accepted
    } cases[] = {
        {"a;\"Ola\"xyz\r\n", "linje 1: tekst etter det avsluttende anførselstegnet i et felt"},
        {"a\r\nb;\"Ola\" \r\n", "linje 2: tekst etter det avsluttende anførselstegnet i et felt"},
        {"a\r\n\"to\nlinjer\"\"x\"y\r\n",
         "linje 3: tekst etter det avsluttende anførselstegnet i et felt"},
        {"a;b\r\n\"c;\r\n", "linje 2: et felt i anførselstegn er ikke avsluttet"},
        {"a;b\r\nc;d\r\ne;Bj\xF8rn\r\n", "linje 3: teksten er ikke gyldig UTF-8"},
        {"a;b\r\nc;\xC3", "linje 2: teksten er ikke gyldig UTF-8"},
        {"a;\xED\xA0\x80\r\n", "linje 1: teksten er ikke gyldig UTF-8"},
        {"\xEF\xBB\xBF"
         "a;\"Bj\xC3\xB8rn\";\"\"\r\n",
         ""},
    };
    // Whatever the buffer's size, so wherever the bytes are split.
    for (const auto& c : cases) {
        for (qsizetype size = 4; size <= c.bytes.size() + 1; ++size) {
            try {
                const QList<tools::CsvRecord> records = readCsv(c.bytes, size);
                EXPECT_STREQ(c.message, "") << c.bytes.toStdString();
                ASSERT_EQ(records.size(), 1);
                EXPECT_EQ(records[0].fields,
                          (QStringList{QStringLiteral("a"), QStringLiteral("Bjørn"), QString()}));
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), std::string(c.message))
                    << c.bytes.toStdString() << " buffer " << size;
            }
        }
    }
    // A carriage return that ends no line is data.
    EXPECT_EQ(tools::ParseCsv(QStringLiteral("a\rb;c\r\n"))[0].fields,
              (QStringList{QStringLiteral("a\rb"), QStringLiteral("c")}));
}

// The reader's buffer may end anywhere: inside a quoted line break, between
// the bytes of a character, between the CR and LF of a line end, after the
// first quote of a doubled one or inside the byte order mark. Every split
// reads the same records on the same lines.
TEST(Csv, ReadsTheSameRecordsWhereverTheBufferEnds) {
    const QByteArray bytes =
        "\xEF\xBB\xBF"
        "navn;notat;pris\r\n"
        "\"Bj\xC3\xB8rn\";\"to\r\nlinjer \"\"sitert\"\"\";1,5\r\n"
        "\r\n"
        "\xE2\x82\xAC;\xF0\x9D\x84\x9E\xC3\xA6;a\rb\r\n"
        "\"\";\"x;y\"\r\n"
        "slutt;uten;linjeskift";
    const QList<tools::CsvRecord> expected{
        {1, {QStringLiteral("navn"), QStringLiteral("notat"), QStringLiteral("pris")}},
        {2,
         {QStringLiteral("Bjørn"), QStringLiteral("to\r\nlinjer \"sitert\""),
          QStringLiteral("1,5")}},
        {5, {QStringLiteral("€"), QStringLiteral("𝄞æ"), QStringLiteral("a\rb")}},
        {6, {QString(), QStringLiteral("x;y")}},
        {7, {QStringLiteral("slutt"), QStringLiteral("uten"), QStringLiteral("linjeskift")}},
    };
    for (qsizetype size = 4; size <= bytes.size() + 1; ++size) {
        const QList<tools::CsvRecord> records = readCsv(bytes, size);
        ASSERT_EQ(records.size(), expected.size()) << "buffer " << size;
        for (qsizetype i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].line, expected[i].line) << "buffer " << size;
            EXPECT_EQ(records[i].fields, expected[i].fields) << "buffer " << size;
        }
    }
    // A bad byte in the second line of a quoted field names that line, and
    // a character cut off by the end of the file the last one.
    for (qsizetype size : {4, 5, 7, 64 * 1024}) {
        EXPECT_THROW(
            {
                try {
                    readCsv("a\r\n\"en\r\nto\xFF\"\r\n", size);
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "linje 3: teksten er ikke gyldig UTF-8");
                    throw;
                }
            },
            std::runtime_error);
        EXPECT_THROW(
            {
                try {
                    readCsv("a\r\nb;\xE2\x82", size);
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "linje 2: teksten er ikke gyldig UTF-8");
                    throw;
                }
            },
            std::runtime_error);
    }
}

// Bytes as printf's format writes them back, whatever they are.
QString octalEscapes(const QByteArray& bytes) {
    QString escaped;
    for (const char c : bytes)
        escaped += QStringLiteral("\\%1").arg(static_cast<unsigned char>(c), 3, 8, QChar(u'0'));
    return escaped;
}

// From a pipe a read returns what has arrived so far: the byte order mark
// may come alone or in parts, the records in the reads after it.
TEST(Csv, ReadsAPipeThatHandsOverTheStartInParts) {
    const QList<QByteArrayList> cases{
        {"\xEF\xBB\xBF", "a;b\r\n"},
        {"\xEF",
         "\xBB\xBF"
         "a;b\r\n"},
        {"a;b", "\r\n"},
    };
    for (const QByteArrayList& chunks : cases) {
        SCOPED_TRACE(chunks.join('|').toHex(' ').toStdString());
        // The writer sends each chunk once it has a line on its input.
        QStringList arguments{QStringLiteral("-c"),
                              QStringLiteral("for c; do printf \"$c\"; read x; done"),
                              QStringLiteral("sh")};
        for (const QByteArray& chunk : chunks) arguments << octalEscapes(chunk);
        QProcess writer;
        writer.start(QStringLiteral("sh"), arguments);
        ASSERT_TRUE(writer.waitForReadyRead(30000));
        // The reader's first read finds the first chunk and nothing more.
        ASSERT_EQ(writer.bytesAvailable(), chunks[0].size());
        writer.write(QByteArray(chunks.size(), '\n'));
        tools::CsvReader reader(writer);
        QList<QStringList> records;
        tools::CsvRecord record;
        while (reader.next(record)) records << record.fields;
        EXPECT_EQ(records, (QList<QStringList>{{QStringLiteral("a"), QStringLiteral("b")}}));
        writer.waitForFinished();
    }
}

}  // namespace
