#pragma once

#include <QByteArray>
#include <QString>

// The 8-bit code page of the files the suite shares with its Windows
// programs (INI, log, standard texts, HTML, hosts): Windows-1252.
namespace platform {

// Every byte decodes; the five bytes the code page leaves undefined decode to
// the C1 control of the same number, so any byte sequence survives a round
// trip through QString.
QString fromCp1252(const QByteArray& bytes);

// A character outside the code page becomes "?".
QByteArray toCp1252(const QString& text);

// The byte a character is written as, or '?' outside the code page.
unsigned char cp1252Byte(QChar c);
QChar cp1252Char(unsigned char byte);

}  // namespace platform
