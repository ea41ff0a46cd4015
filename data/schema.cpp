/*
 * Gathers the separately declared tables into one array and finds entries in it by a linear search
 * that both lookups share, each passing the member to compare.
 */
#include "data/schema.h"

#include <array>

#include "data/schema_parts.h"

namespace data {
namespace {

// The loop variable is a reference into static storage, so the returned address stays valid after
// the loop.
const db::TableDef* findBy(const QString& name, const char* db::TableDef::*member) {
    for (const db::TableDef& table : SuiteTables()) {
        if (QString::fromUtf8(table.*member).compare(name, Qt::CaseInsensitive) == 0) return &table;
    }
    return nullptr;
}

}  // namespace

std::span<const db::TableDef> SuiteTables() {
    // The declarations are constant-initialised, so copying them here on first
    // use is safe from any other initialiser.
    using namespace schema;
    // Too many initialisers for 31 do not compile; too few leave value-initialised entries at the
    // end, which the searches would also visit.
    static const std::array<db::TableDef, 31> tables = {
        kAnsatt,      kStdJobb,  kUtstyr,     kTimer,   kDokument,    kBilder,      kVareUtak,
        kVarer,       kVarer2,   kButikk,     kInnkjop, kInnkjopVare, kKalkuler,    kKalkulerVare,
        kLever,       kKontakt,  kKabel,      kKontoer, kPoster,      kKm,          kReiser,
        kUtlegg,      kProsjekt, kSystemer,   kOrdre,   kOrdreVare,   kReklamasjon, kFaktura,
        kFakturaVare, kTilbud,   kTilbudVare,
    };
    return tables;
}

const db::TableDef* FindTable(const QString& tableName) {
    return findBy(tableName, &db::TableDef::tableName);
}

const db::TableDef* FindTableObject(const QString& objectName) {
    return findBy(objectName, &db::TableDef::objectName);
}

}  // namespace data
