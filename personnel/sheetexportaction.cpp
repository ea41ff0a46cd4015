/*
 * Runs an export in one pass: the user picks a target, the table is written to it, and a log line
 * follows. An inactive table or a cancelled dialog ends it with nothing written.
 */
#include "personnel/sheetexportaction.h"

#include <QDir>

#include "db/table.h"
#include "env/textfil.h"
#include "print/sheetexport.h"
#include "ui/filepicker.h"

namespace personnel {

void ExportListToSheet(db::Table& table, const QStringList& leftOut, QWidget* parent) {
    if (!table.active()) return;
    const QStringList filters = print::SheetFileFilters();
    const ui::FileChoice choice =
        ui::PickFile(parent, {.access = ui::FileAccess::Save,
                              .caption = QStringLiteral("Eksporter til regneark"),
                              .filters = filters,
                              .start = QDir::homePath() + u'/' + table.tableName() + u".xlsx"});
    if (!choice.chosen()) return;
    // The index of the chosen filter is cast straight to a format, so the order of
    // SheetFileFilters must match the values of SheetFormat; a negative index leaves the choice to
    // the file name.
    const print::SheetFormat format = choice.filter >= 0
                                          ? static_cast<print::SheetFormat>(choice.filter)
                                          : print::SheetFormatOfName(choice.path);
    print::WriteTableSheet(table, choice.path, format, leftOut);
    env::WriteLog(QStringLiteral("%1 poster fra %2 eksportert til %3")
                      .arg(table.recordCount())
                      .arg(table.tableName(), choice.path));
}

}  // namespace personnel
