#pragma once

#include <QString>

#include "db/table.h"

namespace data {

class TDataFiler;

// Travel claims, mileage, cables, documents and pictures.
void ArmTravelRules(TDataFiler& module);

// Travel claims ("REISER") and their expense lines ("UTLEGG").
void ReiseTableBeforeInsert(TDataFiler& module, db::Table& table);
void ReiseTableNewRecord(TDataFiler& module, db::Table& table);
void ReiseTableBeforePost(TDataFiler& module, db::Table& table);
// Another user stored the claim's number first: the claim gets the number
// after the highest stored one.
bool ReiseTableNumberTaken(TDataFiler& module, db::Table& table);
// Fills the expense line being inserted from the current claim; false when
// no line is being edited or inserted.
bool UtleggTableNewRecord(TDataFiler& module);

// The mileage log ("KM").
void KmTableNewRecord(TDataFiler& module, db::Table& table);
void KmTableBeforePost(TDataFiler& module, db::Table& table);

// The sort key of a cable connection as the rule builds it, before the
// field's size cuts it.
QString CableSortKey(const QString& cabinet, const QString& component, const QString& number);
void KabelTableBeforePost(db::Table& table);

// Documents ("DOKUMENT") and pictures ("bilder").
void DokumentTableNewRecord(TDataFiler& module, db::Table& table);
void DokumentTableBeforePost(TDataFiler& module, db::Table& table);
void BildeTableNewRecord(TDataFiler& module, db::Table& table);

}  // namespace data
