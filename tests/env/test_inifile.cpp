#include <gtest/gtest.h>

#include "env/inifile.h"

namespace {

using env::IniDocument;

TEST(IniDocument, ReadsTheSuiteFormat) {
    const QByteArray text =
        "orphan=dropped\r\n"
        "; a comment\r\n"
        "  [STANDARD]  \r\n"
        "  LogToFile = 1 \r\n"
        "Net_Alias=Sorvalen=2\r\n"
        "no equals sign here\r\n"
        "=no key\r\n"
        "\r\n"
        "[FOLDERS]\n"
        "data_folder=/home/ola/Tarvenor/data/\n"
        "Navn=Bj\xF8rn \xC6rlig\n";
    const IniDocument doc = IniDocument::parse(text);
    EXPECT_EQ(doc.sectionNames(), (QStringList{QStringLiteral("STANDARD"), QStringLiteral("FOLDERS")}));
    EXPECT_EQ(doc.value(QStringLiteral("standard"), QStringLiteral("LOGTOFILE")), QStringLiteral("1"));
    // The value is everything after the first "=".
    EXPECT_EQ(doc.value(QStringLiteral("STANDARD"), QStringLiteral("Net_Alias")), QStringLiteral("Sorvalen=2"));
    EXPECT_EQ(doc.keyNames(QStringLiteral("STANDARD")), (QStringList{QStringLiteral("LogToFile"), QStringLiteral("Net_Alias")}));
    EXPECT_EQ(doc.value(QStringLiteral("FOLDERS"), QStringLiteral("Navn")), QStringLiteral("Bjørn Ærlig"));
    EXPECT_FALSE(doc.hasKey(QStringLiteral("STANDARD"), QStringLiteral("orphan")));
}

TEST(IniDocument, WritesSectionsInFirstOrderWithAnEmptyLineAfterEach) {
    IniDocument doc = IniDocument::parse("[B]\r\nx=1\r\n[A]\r\ny=2\r\n");
    doc.setValue(QStringLiteral("b"), QStringLiteral("X"), QStringLiteral("3"));
    doc.setValue(QStringLiteral("C"), QStringLiteral("Navn"), QStringLiteral("Åse"));
    EXPECT_EQ(doc.serialize(), QByteArray("[B]\r\nx=3\r\n\r\n[A]\r\ny=2\r\n\r\n[C]\r\nNavn=\xC5se\r\n\r\n"));
}

TEST(IniDocument, HostileContentIsReadAndWrittenBackClean) {
    QByteArray text("[S]\r\n");
    text += "long=" + QByteArray(100000, 'x') + "\r\n";
    text += QByteArray("bin=\x01\x02\x00\x81\xFF", 10) + "\r\n";
    text += "dup=first\r\n[s]\r\ndup=second\r\nmore=1\r\n";
    text += "[unclosed\r\nafter=1\r\n";
    text += QByteArray(3000, '\0');
    const IniDocument doc = IniDocument::parse(text);
    EXPECT_EQ(doc.value(QStringLiteral("S"), QStringLiteral("long")).size(), 255);
    EXPECT_EQ(doc.value(QStringLiteral("S"), QStringLiteral("dup")), QStringLiteral("first"));
    EXPECT_EQ(doc.value(QStringLiteral("S"), QStringLiteral("more")), QStringLiteral("1"));
    // Repeated sections are one section.
    EXPECT_EQ(doc.sectionNames().size(), 1);
    // What is written reads back to the same content.
    const QByteArray once = doc.serialize();
    EXPECT_EQ(IniDocument::parse(once).serialize(), once);
    EXPECT_FALSE(once.contains(QByteArray(1, '\0')));
}

TEST(IniDocument, ValuesCannotBreakOutOfTheirLine) {
    IniDocument doc;
    doc.setValue(QStringLiteral("S"), QStringLiteral("Navn"), QStringLiteral("ola\r\n[STANDARD]\r\nAdmin_Passord=x"));
    const IniDocument back = IniDocument::parse(doc.serialize());
    EXPECT_EQ(back.sectionNames(), QStringList{QStringLiteral("S")});
    EXPECT_EQ(back.keyNames(QStringLiteral("S")), QStringList{QStringLiteral("Navn")});
}

TEST(IniDocument, LongTextsAreCutTo255) {
    IniDocument doc;
    doc.setValue(QStringLiteral("S"), QString(300, u'k'), QString(300, u'v'));
    const IniDocument back = IniDocument::parse(doc.serialize());
    ASSERT_EQ(back.keyNames(QStringLiteral("S")).size(), 1);
    EXPECT_EQ(back.keyNames(QStringLiteral("S"))[0].size(), 255);
    EXPECT_EQ(back.value(QStringLiteral("S"), QString(255, u'k')).size(), 255);
}

}  // namespace
