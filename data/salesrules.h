#pragma once

#include <QDateTime>
#include <QString>

#include "db/table.h"

namespace data {

class TDataFiler;

// The four sales documents and their lines: offers (TilbudTable), invoices
// (Fakturatable), orders (OrdreTable), purchases (InnkjopTable).
void ArmSalesRules(TDataFiler& module);

// The number a new document of the header table gets: the highest number
// + 1, or the number the user gives for an empty table; 1 after a failure,
// which is shown.
qint64 HentNesteSalgNummer(TDataFiler& module, db::Table& header);

// The due date of payment terms: the day the list text names (from today),
// or now for a text outside the list. Empty terms are those of
// "FakturaDager".
QDateTime DueDateFromTerms(const QString& terms);

// The events, as the module arms them. Each takes the table it was raised
// for.
void TilbudTableBeforeInsert(TDataFiler& module, db::Table& table);
void FakturatableBeforeInsert(TDataFiler& module, db::Table& table);
void OrdreTableBeforeInsert(TDataFiler& module, db::Table& table);
void InnkjopTableBeforeInsert(TDataFiler& module, db::Table& table);

void TilbudTableNewRecord(TDataFiler& module, db::Table& table);
void FakturatableNewRecord(TDataFiler& module, db::Table& table);
void OrdreTableNewRecord(TDataFiler& module, db::Table& table);
void InnkjopTableNewRecord(TDataFiler& module, db::Table& table);

// An invoice is never deleted: the user is told how to mark it instead.
void FakturatableBeforeDelete(TDataFiler& module, db::Table& table);

// Another user stored the document's number first: the record gets the
// number after the highest stored one ("Nummer" and "Systemnr"), and the
// kept number follows. False when that number would pass the field's range.
bool SalesNumberTaken(TDataFiler& module, db::Table& header);

// The line totals; nothing happens while the line table's tag is not 0.
void TilbudVareTableAntallChange(TDataFiler& module, db::Table& line);
void FakturaVareTableAntallChange(TDataFiler& module, db::Table& line);
void OrdreVareTableAntallChange(TDataFiler& module, db::Table& line);
void InnkjopVareTableAntallChange(TDataFiler& module, db::Table& line);

void TilbudVareTableNewRecord(TDataFiler& module, db::Table& line);
void FakturaVareTableNewRecord(TDataFiler& module, db::Table& line);
void OrdreVareTableNewRecord(TDataFiler& module, db::Table& line);
void InnkjopVareTableNewRecord(TDataFiler& module, db::Table& line);

}  // namespace data
