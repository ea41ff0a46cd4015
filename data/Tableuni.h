#pragma once

#include <QString>
#include <Qt>
#include <functional>

#include "db/table.h"

// The operations every part of the program uses on a table: each does one
// thing, logs what it opened or closed, and turns a failure into a report in
// the error window with a fixed text and the table's name.
namespace data {

bool OpenTable(db::Table& table);
void CloseTable(db::Table& table);
void RefreshTable(db::Table& table);
void ToggleTable(db::Table& table);
bool EditRecord(db::Table& table);
bool PostRecord(db::Table& table);
bool InsertRecord(db::Table& table);
bool FirstRecord(db::Table& table);
bool ApplyTableFilter(db::Table& table, const QString& filterText);
// A failure of the second attempt (after creating the index) reaches the
// caller as db::Error.
void SetTableIndex(db::Table& table, const QString& indexName);
void CreateTableIndex(db::Table& table, const QString& indexName, const QString& fields,
                      const QString& options);
bool ConfirmRecordDelete();
bool SaveNewRecordEnabled();

// The keyboard commands for a table (Ctrl+P, Ctrl+F8, Ctrl+F11, Shift+F1,
// Cancel, F2, F3, F4, F11); true when the key was handled. Every key re-arms
// the table set's auto-close timer.
bool HandleTableKey(db::Table& table, int key, Qt::KeyboardModifiers modifiers);

// The commands of other parts that the key handler starts: the table
// listing, the HTML export and the table information. Until a part installs
// its command, the key is logged as not available.
struct TableCommands {
    std::function<void(db::Table&, const QString&)> printTableListing;
    std::function<void(db::Table&, const QString&)> exportTableHtml;
    std::function<void(db::Table&)> showTableInfo;
};
TableCommands& InstalledTableCommands();
void PrintTableListing(db::Table& table, const QString& name);
void ExportTableHtml(db::Table& table, const QString& name);
void ShowTableInfo(db::Table& table);

}  // namespace data
