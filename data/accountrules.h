#pragma once

#include "db/table.h"

namespace data {

class TDataFiler;

// Accounts ("KONTOER") and postings ("POSTER").
void ArmAccountRules(TDataFiler& module);

// The events of the journal and the chart of accounts.
void PosteringTableAfterOpen(TDataFiler& module, db::Table& table);
void PosteringTableNewRecord(TDataFiler& module, db::Table& table);
void PosteringTableBeforeCancel(TDataFiler& module, db::Table& table);
void PosteringTableBeforePost(TDataFiler& module, db::Table& table);
void PosteringTableAfterPost(TDataFiler& module, db::Table& table);
// Another user stored the posting's number first: the posting gets the
// number after the highest stored one, and the counter follows it.
bool PosteringTableNumberTaken(TDataFiler& module, db::Table& table);
void KontoTableAfterInsert(db::Table& table);

// The current account's balance and distributions for the current year;
// false when there is no account or it could not be summed and posted.
bool SummerKonto(TDataFiler& module);
// Every account, as SummerKonto account by account, in one reading of the
// journal; false when one of them could not be posted.
bool SummerAlleKontoer(TDataFiler& module);
// "POSTSUM" := the eight distributions; only while a posting is edited.
bool SummerFordeling(TDataFiler& module);
// The eight distributions, percentages of "POSTSUM", become amounts.
bool ProsentFordeling(TDataFiler& module);
// Books the payment of the current invoice posting (type 0) to the bank
// account; true when the payment was stored.
bool BetalFaktura(TDataFiler& module);

}  // namespace data
