#pragma once

#include "db/tabledef.h"

// The table declarations, one object per table, defined in the files of
// their areas. Only the schema itself reads them: everyone else goes through
// SuiteTables() and its lookups.
namespace data::schema {

// Personnel
extern const db::TableDef kAnsatt;

// Projects, time and equipment
extern const db::TableDef kProsjekt;
extern const db::TableDef kSystemer;
extern const db::TableDef kTimer;
extern const db::TableDef kUtstyr;
extern const db::TableDef kStdJobb;
extern const db::TableDef kKabel;
extern const db::TableDef kDokument;
extern const db::TableDef kBilder;

// Goods, companies, accounts and travel
extern const db::TableDef kVareUtak;
extern const db::TableDef kVarer;
extern const db::TableDef kVarer2;
extern const db::TableDef kButikk;
extern const db::TableDef kLever;
extern const db::TableDef kKontakt;
extern const db::TableDef kKontoer;
extern const db::TableDef kPoster;
extern const db::TableDef kKm;
extern const db::TableDef kReiser;
extern const db::TableDef kUtlegg;

// Sales documents, calculations and complaints
extern const db::TableDef kTilbud;
extern const db::TableDef kFaktura;
extern const db::TableDef kOrdre;
extern const db::TableDef kInnkjop;
extern const db::TableDef kTilbudVare;
extern const db::TableDef kFakturaVare;
extern const db::TableDef kOrdreVare;
extern const db::TableDef kInnkjopVare;
extern const db::TableDef kKalkulerVare;
extern const db::TableDef kKalkuler;
extern const db::TableDef kReklamasjon;

}  // namespace data::schema
