#pragma once

#include <QCommandLineParser>
#include <QString>
#include <optional>

#include "tools/command.h"

// The command line of varorer-db: its options, their reading and the help,
// in Norwegian (QCommandLineParser words its own texts in English only).
namespace tools {

// Adds the options and -h/--help to a parser.
void AddOptions(QCommandLineParser& parser);
// The options of a parsed command line; none when --wait is not a whole
// number of seconds.
std::optional<Options> ReadOptions(const QCommandLineParser& parser);
// The text of the parser's error.
QString ParseErrorText(const QCommandLineParser& parser);
// The whole help: usage, the commands of the table, the options, details.
QString HelpText();

}  // namespace tools
