/*
 * Hands the data module to the rule areas one after another so they can bind their handlers, and
 * supplies handlers that areas can share for confirming a deletion, dispatching field changes and
 * taking a number.
 */
#include "data/suiterules.h"

#include "data/Tableuni.h"
#include "data/accountrules.h"
#include "data/datafile.h"
#include "data/history.h"
#include "data/personnelrules.h"
#include "data/projectrules.h"
#include "data/registerrules.h"
#include "data/salesrules.h"
#include "data/timerules.h"
#include "data/travelrules.h"

namespace data {

void ArmSuiteRules(TDataFiler& module) {
    ArmPersonnelRules(module.PersonTable());
    ArmHistory(module.PersonTable());
    ArmTimeRules(module);
    ArmProjectRules(module);
    ArmSalesRules(module);
    ArmAccountRules(module);
    ArmRegisterRules(module);
    ArmTravelRules(module);
}

void ConfirmRecordDeleteOrAbort(db::Table&) {
    if (!ConfirmRecordDelete()) throw db::Abort();
}

void BindChangeRules(db::Table& table, QHash<QString, ChangeRule> rules) {
    // The handler owns the map after the move; a field whose rule name has no entry changes
    // without a rule running.
    table.events().onFieldChange = [rules = std::move(rules)](db::Table& t, db::Field& f) {
        if (!f.def().changeRule) return;
        const auto it = rules.constFind(QString::fromUtf8(f.def().changeRule));
        if (it != rules.constEnd()) (*it)(t, f);
    };
}

bool TakeNumberAfterStored(db::Table& table) {
    const QString field = QString::fromUtf8(table.def().numberField);
    const QVariant highest = table.storedMaximum(field);
    // An empty table gives a null maximum and so number 1; a highest of 41 gives 42.
    table.fieldByName(field).setValue(highest.isNull() ? 1 : highest.toLongLong() + 1);
    return true;
}

}  // namespace data
