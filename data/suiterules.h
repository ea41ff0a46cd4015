#pragma once

#include <QHash>
#include <QString>
#include <functional>

#include "db/table.h"

// Arming the suite's rules on the data module's tables, and what the rule
// areas share.
namespace data {

class TDataFiler;

// Binds every rule of every table to the module's tables (the personnel
// table's own rules included); done once, when the module is created.
void ArmSuiteRules(TDataFiler& module);

// The shared delete rule as an event: a refused deletion is cancelled
// silently.
void ConfirmRecordDeleteOrAbort(db::Table& table);

// The change rules of a table by the name its field declarations carry
// (FieldDef::changeRule): one handler per name, run when such a field
// changes.
using ChangeRule = std::function<void(db::Table&, db::Field&)>;
void BindChangeRules(db::Table& table, QHash<QString, ChangeRule> rules);

// A handler for TableEvents::onNumberTaken: the record gets the number
// after the highest one stored, and the insert is tried again.
bool TakeNumberAfterStored(db::Table& table);

// The table's display updates are switched off for the lifetime of the
// object, and on again on every way out.
class DisplayOff {
  public:
    explicit DisplayOff(db::Table& table) : m_table(table) { m_table.disableControls(); }
    ~DisplayOff() { m_table.enableControls(); }
    DisplayOff(const DisplayOff&) = delete;
    DisplayOff& operator=(const DisplayOff&) = delete;

  private:
    db::Table& m_table;
};

}  // namespace data
