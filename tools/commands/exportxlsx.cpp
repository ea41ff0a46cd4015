// export-xlsx: a table as a spreadsheet file, the columns the program's
// grid shows.

#include "data/history.h"
#include "db/session.h"
#include "db/table.h"
#include "print/sheetexport.h"
#include "tools/command.h"
#include "tools/toolcontext.h"

namespace tools::commands {

int exportXlsx(const Invocation& invocation) {
    Target t = Connect(invocation.options, false);
    db::Table table(*t.session, tableDef(invocation.arguments.at(0)));
    table.setDatabaseName(t.alias);
    table.setReadOnly(true);
    table.open();
    // The tool has no administrator mode: salary fields stay out, as the
    // history command hides their values.
    QStringList leftOut;
    if (table.tableName() == QLatin1String("Ansatt")) {
        for (const db::Field* f : table.fields()) {
            if (data::HistoryValueCovered(f->name())) leftOut << f->name();
        }
    }
    print::WriteTableSheet(table, invocation.arguments.at(1), print::SheetFormat::Xlsx, leftOut);
    return 0;
}

}  // namespace tools::commands
