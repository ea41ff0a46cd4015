#include "data/timerules.h"

#include "data/Tableuni.h"
#include "data/datafile.h"
#include "data/suiterules.h"

namespace data {

void SettJobbNummer(TDataFiler& module, const QString& equipmentNumber) {
    const QString number = equipmentNumber.isEmpty() ? QStringLiteral("0") : equipmentNumber;
    ApplyTableFilter(module.table(QStringLiteral("JobbTable")),
                     QStringLiteral("UTSTYRNR=") + number);
}

void ArmTimeRules(TDataFiler& module) {
    (void)module;
}

}  // namespace data
