#pragma once

#include <QString>

#include "db/table.h"

namespace data {

class TDataFiler;

// Projects ("PROSJEKT") and their parts ("SYSTEMER"), and the travel table's delete rule.
void ArmProjectRules(TDataFiler& module);

// The kilometres of a set of mileage records ("KM"), by what they are paid for.
struct MileageKm {
    double total = 0;
    double trailer = 0;           // "HENGER"
    double passenger = 0;         // km times passengers
    double forestRoad = 0;        // "SKOGSVEI"
    double equipmentFreight = 0;  // "UTSTYRFRAK"
};
// The records of the mileage table from its first, as it is filtered.
MileageKm MileageKmOf(db::Table& mileage);
// The amount at the rates of "Arbeid_KmSumBil", "Arbeid_KmSumHenger",
// "Arbeid_KmSumPassasjer" and "Arbeid_KmSumUtstyr", read now.
double MileageAmount(const MileageKm& km);

// A number as a filter text writes it: "." as the decimal mark, an empty
// field as 0.
QString FilterNumberText(const db::Field& field);

// "TIMER" + "OVERTID_50" + "OVERTID_10" of the current time entry.
double TotalTimeSum(TDataFiler& module);

// What summing a part gives beyond its own stored fields.
struct PartTotals {
    bool summed = false;      // the part record was stored
    bool hasEntries = false;  // time entries with a date: its dates count
    double payments = 0;      // postings of type 6
};
// Sums the current part from its hours, goods, postings, mileage and
// travel, and posts it. The time entries, goods and postings stay filtered
// to the part.
PartTotals SummerProsjektDel(TDataFiler& module);
// "SUMDIVERSE" of the project being edited: mileage and travel of all its
// parts.
void SummerProsjektDiverse(TDataFiler& module);
// Sums every part of the current project, then the project itself, behind
// the progress window.
void SummerHeleProsjektet(TDataFiler& module);

// Table events.
void ProsjektTableAfterScroll(TDataFiler& module, db::Table& table);
void ProsjektTableAfterInsert(TDataFiler& module, db::Table& table);
void ProsjektTableAfterOpen(db::Table& table);
void ProsjektTableBeforeDelete(db::Table& table);
void SystemTableNewRecord(TDataFiler& module, db::Table& table);
void SystemTableBeforeDelete(db::Table& table);

}  // namespace data
