#pragma once

#include <QString>

#include "db/table.h"

namespace data {

class TDataFiler;

// Companies, contacts, equipment, goods, withdrawals, shop sales, calculation elements and
// complaints.
void ArmRegisterRules(TDataFiler& module);

// The company register's numbering: the number a new company of the kind
// gets from the companies the table holds (customers from 12001 after the
// highest customer, suppliers from 20001 after the highest company).
qint64 NextCompanyNumber(db::Table& companies, bool customer);

// The withdrawals ("VAREUTAK") in item-number order: true when one has
// exactly the number, which then is current. Not found, the cursor stands
// where the number would be in that order (on the first record at or after
// it, as far as the field holds it, or on the last record).
bool FinnVare(TDataFiler& module, const QString& itemNumber);

// The item register: true when the item is there (it is then current).
bool FinnVareNr(TDataFiler& module, const QString& itemNumber);
// The item's sales price; 0 when it is not in the register.
double FinnVareUtPris(TDataFiler& module, const QString& itemNumber);
// The current withdrawal gets its item's cost price as price and is posted;
// false when the item is not found or the withdrawal could not be stored.
bool OppdaterKostPris(TDataFiler& module);
// Takes the quantity from the current item's stock; false when it could not
// be stored.
bool TrekkFraLager(TDataFiler& module, double quantity);

// The withdrawal, posting and time lists in their equipment or project view.
void SetVareListeUtstyr(TDataFiler& module);
void SetVareListeProsjekt(TDataFiler& module);
void SetVareListeNormal(TDataFiler& module);
void SetPosteringListeUtstyr(TDataFiler& module);
void SetPosteringListeProsjekt(TDataFiler& module);
void SetTimeListeUtstyr(TDataFiler& module);
void SetTimeListeProsjekt(TDataFiler& module);

}  // namespace data
