#pragma once

#include <QString>

#include "data/workingday.h"
#include "db/table.h"

namespace data {

class TDataFiler;

// The time entries ("TIMER") and the standard jobs ("STDJOBB").
void ArmTimeRules(TDataFiler& module);

// Hours of one entry by kind.
struct HourSplit {
    double ordinary = 0;
    double overtime50 = 0;
    double overtime100 = 0;
};

// The split of an entry from start to end ("hh:mm", already normalised) on
// a weekday (1 Monday .. 7 Sunday) into ordinary hours and overtime at 50 %
// and 100 %, the breaks deducted. Text that is not digits where the hours
// or minutes belong counts as 0.
HourSplit SplitHours(const QString& start, const QString& end, int weekday, const WorkingDay& day);

// Table events of the time entries and the standard jobs.
void TidTableNewRecord(TDataFiler& module, db::Table& table);
void TidTableBeforePost(TDataFiler& module, db::Table& table);
void TidTableCalcFields(db::Table& table);
void JobbTableNewRecord(TDataFiler& module, db::Table& table);

// Filters the standard jobs to one piece of equipment: "UTSTYRNR=" and the
// number ("0" when the text is empty; a decimal comma is written as a
// point). A text that is not a number is not applied; false then, and when
// the filter could not be set.
bool SettJobbNummer(TDataFiler& module, const QString& equipmentNumber);

// Marks the current time entry done and posts it; false when there is no
// entry or it could not be stored.
bool SetTidUtfort(TDataFiler& module);
// Marks the current entry done and, when its job is one of the standard jobs
// of its equipment, adds the job's next entry. Nothing for an entry already
// done.
void SetNesteJObb(TDataFiler& module);
void MerkUtfortExecute(TDataFiler& module);
void MerkUtfortogNyExecute(TDataFiler& module);
// Fills the time entry being inserted from the current standard job.
void LagJobb(TDataFiler& module);
// The remembered entry back to its start values, except the date; the
// remembered document company is cleared too.
void NullSisteVerdier(TDataFiler& module);

}  // namespace data
