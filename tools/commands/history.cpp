// history: the change history of the employees as CSV, as export-csv writes
// a table. The tool has no administrator mode: what only that mode shows
// stays hidden.

#include "data/history.h"

#include <QTextStream>
#include <cstdio>

#include "db/session.h"
#include "tools/command.h"
#include "tools/csv.h"
#include "tools/toolcontext.h"

namespace tools::commands {

int history(const Invocation& invocation) {
    Target t = Connect(invocation.options, false);
    auto c = t.session->connection(t.alias);
    QTextStream stream(stdout);
    stream.setEncoding(QStringConverter::Utf8);
    stream << CsvLine({QStringLiteral("TIDSPUNKT"), QStringLiteral("BRUKER"),
                       QStringLiteral("VERTSBRUKER"), QStringLiteral("POSTID"),
                       QStringLiteral("INITIALER"), QStringLiteral("HENDELSE"),
                       QStringLiteral("FELT"), QStringLiteral("FRA"), QStringLiteral("TIL")});
    for (const data::HistoryEntry& e : data::ReadHistory(*c, invocation.arguments.value(0))) {
        stream << CsvLine({e.time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), e.user,
                           e.hostUser, QString::number(e.recordId), e.initials, e.action, e.field,
                           data::ShownHistoryValue(e.field, e.oldValue, false),
                           data::ShownHistoryValue(e.field, e.newValue, false)});
    }
    return 0;
}

}  // namespace tools::commands
