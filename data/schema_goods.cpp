// The tables of goods withdrawals, the goods register and its additional
// data, shop sales, companies and their contacts, accounts and postings,
// mileage, travel and expenses.

#include "data/schema_parts.h"

namespace data::schema {
namespace {

using db::FieldDef;
using db::FieldType;
using db::IndexDef;
using db::MasterLinkDef;

// Two captions cross the field names: SUM is shown as "pris", while TOTAL is shown as "sum", so a
// user who speaks of the sum means TOTAL. VARENR holds 12 characters here against 20 in the goods
// register, which matters to code that carries an item number between them. AVLEST starts as
// "Nei", the second word of its "JA;NEI" pair. The designators in each entry must follow the
// member order of FieldDef, or the entry does not compile.
constexpr FieldDef kVareUtakFields[] = {
    {.name = "DATO", .type = FieldType::DateTime, .label = "dato"},
    {.name = "VARENR", .type = FieldType::Text, .size = 12, .label = "varenr."},
    {.name = "TEKST2", .type = FieldType::Text, .size = 40, .hidden = true},
    {.name = "SUM", .type = FieldType::Float, .label = "pris", .currency = true},
    {.name = "ANTALL", .type = FieldType::Float, .label = "antall", .displayWidth = 5},
    {.name = "ENHET", .type = FieldType::Text, .size = 3, .label = "enhet", .displayWidth = 3},
    {.name = "TOTAL",
     .type = FieldType::Float,
     .label = "sum",
     .displayWidth = 12,
     .currency = true},
    {.name = "PROSJEKTNR", .type = FieldType::Float, .label = "prosjektnr.", .displayWidth = 8},
    {.name = "SYSTEMNR", .type = FieldType::Float, .label = "ordre /del", .displayWidth = 8},
    {.name = "UTSTYRNR", .type = FieldType::Float, .label = "utstyrnr.", .displayWidth = 8},
    {.name = "UTSTYRDEL", .type = FieldType::Float, .label = "utstyrdel", .displayWidth = 4},
    {.name = "JOBB", .type = FieldType::Float, .label = "jobb", .displayWidth = 4},
    {.name = "TILLEGG", .type = FieldType::Boolean, .label = "tillegg", .booleanWords = "JA;NEI"},
    {.name = "AVLEST",
     .type = FieldType::Boolean,
     .label = "avlest",
     .booleanWords = "JA;NEI",
     .defaultValue = "Nei"},
    {.name = "TIMETYPE2", .type = FieldType::Int16, .label = "avdeling", .displayWidth = 3},
    {.name = "TEKST1", .type = FieldType::Text, .size = 40, .label = "tekst"},
};

// Insertion order; the item search selects "VARENR".
constexpr IndexDef kVareUtakIndexes[] = {
    {.name = "VARENR", .fields = "VARENR"},
};

// Eight columns are not hidden: item number, text, cost price, stock, unit, sales price, markup
// and the remark. Some hidden fields still carry a label, so a label does not mean that the column
// shows. InklMva is a Float with two decimals, not a flag, and must not be read as a Boolean.
// Variabel has a pattern of three decimals where the other patterns here have two. Paaslag has
// separate patterns for display and editing, and changing one leaves the other as it was.
constexpr FieldDef kVarerFields[] = {
    {.name = "Varenr", .type = FieldType::Text, .size = 20, .label = "varenr.", .displayWidth = 12},
    {.name = "LeverVarenr",
     .type = FieldType::Text,
     .size = 20,
     .label = "lev. varenr.",
     .hidden = true},
    {.name = "Tekst", .type = FieldType::Text, .size = 40, .label = "tekst"},
    {.name = "Spesifikasjon", .type = FieldType::Text, .size = 20, .hidden = true},
    {.name = "Levernr", .type = FieldType::Int32, .hidden = true},
    {.name = "LeverNavn",
     .type = FieldType::Text,
     .size = 30,
     .label = "lev. navn",
     .hidden = true},
    {.name = "Innpris",
     .type = FieldType::Float,
     .label = "innpris",
     .hidden = true,
     .displayFormat = "0.00",
     .currency = true},
    {.name = "Rabatt",
     .type = FieldType::Float,
     .label = "rabatt",
     .hidden = true,
     .displayFormat = "0.00"},
    {.name = "Fraktpris",
     .type = FieldType::Float,
     .label = "frakt",
     .hidden = true,
     .displayFormat = "0.00",
     .currency = true},
    {.name = "Direktekost",
     .type = FieldType::Float,
     .label = "dir. kost.",
     .hidden = true,
     .displayFormat = "0.00",
     .currency = true},
    {.name = "Kostpris",
     .type = FieldType::Float,
     .label = "kostpris",
     .displayFormat = "0.00",
     .currency = true},
    {.name = "PaaLager", .type = FieldType::Float, .label = "på lager", .displayFormat = "0.00"},
    {.name = "Enhet", .type = FieldType::Text, .size = 3},
    {.name = "Utpris",
     .type = FieldType::Float,
     .label = "utpris",
     .displayFormat = "0.00",
     .currency = true},
    {.name = "Paaslag",
     .type = FieldType::Float,
     .label = "påslag",
     .displayFormat = "0.00",
     .editFormat = "####.##"},
    // The suite's rules set this flag under the name "PaasPros"; both names
    // reach the one stored field, so the register keeps the name the other
    // programs of the suite know.
    {.name = "PaaslagProsent",
     .type = FieldType::Boolean,
     .label = "påslag %",
     .hidden = true,
     .otherName = "PaasPros"},
    {.name = "MvaSum",
     .type = FieldType::Float,
     .hidden = true,
     .displayFormat = "0.00",
     .currency = true},
    {.name = "InklMva", .type = FieldType::Float, .hidden = true, .displayFormat = "0.00"},
    {.name = "Minimum", .type = FieldType::Float, .hidden = true, .displayFormat = "0.00"},
    {.name = "Iordre", .type = FieldType::Float, .hidden = true, .displayFormat = "0.00"},
    {.name = "Posisjon", .type = FieldType::Text, .size = 8, .hidden = true},
    {.name = "Gruppe", .type = FieldType::Text, .size = 8, .hidden = true},
    {.name = "SistInn", .type = FieldType::DateTime, .hidden = true},
    {.name = "SistUt", .type = FieldType::DateTime, .hidden = true},
    {.name = "SistBestillt", .type = FieldType::DateTime, .hidden = true},
    {.name = "LeverInnpris", .type = FieldType::Float, .hidden = true, .displayFormat = "0.00"},
    {.name = "LeverKostpris", .type = FieldType::Float, .hidden = true, .displayFormat = "0.00"},
    {.name = "LeverUtpris", .type = FieldType::Float, .hidden = true, .displayFormat = "0.00"},
    {.name = "LeverPaalager", .type = FieldType::Float, .hidden = true, .displayFormat = "0.00"},
    {.name = "LeverEnhet", .type = FieldType::Text, .size = 3, .hidden = true},
    {.name = "Variabel", .type = FieldType::Float, .hidden = true, .displayFormat = "0.000"},
    {.name = "Notat", .type = FieldType::Memo, .hidden = true},
    {.name = "Arbeid", .type = FieldType::Boolean, .hidden = true},
    {.name = "Egenproduksjon", .type = FieldType::Boolean, .hidden = true},
    {.name = "Avdeling", .type = FieldType::Int16, .hidden = true},
    {.name = "ToEnheter", .type = FieldType::Boolean, .hidden = true},
    {.name = "IBestilling", .type = FieldType::Boolean, .hidden = true},
    {.name = "Bestillt", .type = FieldType::Float, .hidden = true, .displayFormat = "0.00"},
    {.name = "Flagg", .type = FieldType::Int32, .hidden = true},
    {.name = "Interntekst", .type = FieldType::Text, .size = 40, .label = "merknad"},
};

// Index names match without regard to letter case: the item lookups'
// "VARENR" is this index.
constexpr IndexDef kVarerIndexes[] = {
    {.name = "Varenr", .fields = "Varenr"},
};

// This table extends the register with further data on the same item, so Varenr has the same type
// and size as in kVarerFields; a shorter field here could not hold every register number. "Høyde"
// has a letter outside ASCII in the field name itself, so this source must stay in UTF-8, and code
// that asks for the field must spell it with the same letter. No entry has a label, so the names
// are the sole texts declared for these fields.
constexpr FieldDef kVarer2Fields[] = {
    {.name = "Varenr", .type = FieldType::Text, .size = 20},
    {.name = "Vekt", .type = FieldType::Float, .displayFormat = "0.00"},
    {.name = "Volum", .type = FieldType::Float},
    {.name = "Lengde", .type = FieldType::Float},
    {.name = "Bredde", .type = FieldType::Float},
    {.name = "Høyde", .type = FieldType::Float},
    {.name = "Bilde", .type = FieldType::Picture},
    {.name = "Tegningsfil", .type = FieldType::Text, .size = 255},
    {.name = "Mappe", .type = FieldType::Text, .size = 255},
    {.name = "VendorID", .type = FieldType::Int32},
    {.name = "VendorNR", .type = FieldType::Int32},
    {.name = "KomponentID", .type = FieldType::Int32},
    {.name = "KomponentNR", .type = FieldType::Int32},
    {.name = "Standard", .type = FieldType::Text, .size = 50},
};

// The index covers the detail field of kVarer2Master, and kVarer2 selects it by name. Dropping or
// renaming it means changing indexName there too.
constexpr IndexDef kVarer2Indexes[] = {
    {.name = "Varenr", .fields = "Varenr"},
};

// With the register on item "100", the link picks the rows here whose Varenr is "100". The master
// is named by its tableName, "Varer", and not by its objectName, "VareRegister", so renaming the
// stored table means changing this text as well. The compiler does not check the names, since they
// are plain strings.
constexpr MasterLinkDef kVarer2Master{
    .masterTable = "Varer", .masterFields = "Varenr", .detailFields = "Varenr"};

// Four fields are required: Transnr, Dato, Pris and Antall. Sum is stored beside Pris and Antall
// and is not required, so a reader must be ready for a row without it. Varenr is as long as in the
// goods register, but Enhet takes 4 characters here and 3 there. Varenr is not required either, so
// a sale can be stored without an item number.
constexpr FieldDef kButikkFields[] = {
    {.name = "Transnr", .type = FieldType::Int32, .required = true},
    {.name = "Dato", .type = FieldType::DateTime, .required = true},
    {.name = "Varenr", .type = FieldType::Text, .size = 20},
    {.name = "Tekst", .type = FieldType::Text, .size = 40},
    {.name = "Pris", .type = FieldType::Float, .required = true},
    {.name = "Antall", .type = FieldType::Float, .required = true},
    {.name = "Enhet", .type = FieldType::Text, .size = 4},
    {.name = "Sum", .type = FieldType::Float},
    {.name = "BetalType", .type = FieldType::Int32},
    {.name = "Avdeling", .type = FieldType::Int32},
    {.name = "INITIALER", .type = FieldType::Text, .size = 4},
};

// Nr and Nummer are two separate numbers: contacts are linked through Nr, which is also the
// numberField of kLever, so Nummer must not be used to find them. Kunde and Leverandor are
// independent flags, and one company can have both set. Postnr is text, which keeps a leading
// zero: "0150" would become 150 in a number field. KontoInn and KontoUt are UInt16 and end at
// 65535, while the account table stores KONTONR as Float.
constexpr FieldDef kLeverFields[] = {
    {.name = "Navn", .type = FieldType::Text, .size = 30},
    {.name = "Gateadresse", .type = FieldType::Text, .size = 30},
    {.name = "Postadresse", .type = FieldType::Text, .size = 30},
    {.name = "Postnr", .type = FieldType::Text, .size = 6},
    {.name = "Poststed", .type = FieldType::Text, .size = 25},
    {.name = "Kontakt", .type = FieldType::Text, .size = 30},
    {.name = "Telefon", .type = FieldType::Text, .size = 15},
    {.name = "Telefax", .type = FieldType::Text, .size = 15},
    {.name = "Mobil", .type = FieldType::Text, .size = 15},
    {.name = "Nr", .type = FieldType::Int32},
    {.name = "Nummer", .type = FieldType::Int32},
    {.name = "Avtale", .type = FieldType::Boolean},
    {.name = "Kreditt", .type = FieldType::Boolean},
    {.name = "Mva", .type = FieldType::Boolean},
    {.name = "Fastkunde", .type = FieldType::Boolean},
    {.name = "OrgNr", .type = FieldType::Text, .size = 23},
    {.name = "Notat", .type = FieldType::Memo},
    {.name = "Kunde", .type = FieldType::Boolean},
    {.name = "Leverandor", .type = FieldType::Boolean},
    {.name = "Utstyr", .type = FieldType::Boolean},
    {.name = "Bransje", .type = FieldType::Text, .size = 30},
    {.name = "Kredittsum", .type = FieldType::Float, .currency = true},
    {.name = "Privattelefon", .type = FieldType::Text, .size = 15},
    {.name = "Omsetning", .type = FieldType::Float, .currency = true},
    {.name = "Saldo", .type = FieldType::Float, .currency = true},
    {.name = "Forfalt", .type = FieldType::Boolean},
    {.name = "E_Mail", .type = FieldType::Text, .size = 100},
    {.name = "Bankkonto", .type = FieldType::Text, .size = 15},
    {.name = "Http", .type = FieldType::Text, .size = 100},
    {.name = "FirmaBane", .type = FieldType::Text, .size = 255},
    {.name = "KontoInn", .type = FieldType::UInt16},
    {.name = "KontoUt", .type = FieldType::UInt16},
};

// Companies are ordered by name through this index. It does not help a search on Nr, for which no
// index is declared, although contacts refer to a company by that number.
constexpr IndexDef kLeverIndexes[] = {
    {.name = "Navn", .fields = "Navn"},
};

// Nr is the number of the company that the contact belongs to, not a number of the contact, and it
// is hidden because it repeats on the company's contacts. The field name "E-mail" contains a
// hyphen: in SQL it has to be quoted, or it reads as E minus mail. The company table spells its
// own field "E_Mail" and gives it 100 characters against 50 here, so the two cannot share a name
// or a length. Landkode is text here but Int16 in kReiserFields.
constexpr FieldDef kKontaktFields[] = {
    {.name = "Nr", .type = FieldType::Int32, .hidden = true},
    {.name = "Kontakt", .type = FieldType::Text, .size = 30, .displayWidth = 25},
    {.name = "Telefon", .type = FieldType::Text, .size = 15, .displayWidth = 11},
    {.name = "Mobil", .type = FieldType::Text, .size = 15, .displayWidth = 11},
    {.name = "Telefax", .type = FieldType::Text, .size = 15, .displayWidth = 11},
    {.name = "E-mail",
     .type = FieldType::Text,
     .size = 50,
     .label = "E-post / URL",
     .displayWidth = 25},
    {.name = "Avdeling", .type = FieldType::Text, .size = 30, .displayWidth = 25},
    {.name = "Stilling", .type = FieldType::Text, .size = 30, .displayWidth = 25},
    {.name = "Landkode", .type = FieldType::Text, .size = 9},
    {.name = "Privat", .type = FieldType::Text, .size = 15, .displayWidth = 11},
    {.name = "Data", .type = FieldType::Text, .size = 15, .hidden = true, .displayWidth = 11},
    {.name = "ISDN",
     .type = FieldType::Text,
     .size = 15,
     .label = "ISDN pålogging",
     .displayWidth = 11},
    {.name = "Teletype", .type = FieldType::Text, .size = 20, .hidden = true},
};

// The index name is "NR" and the field is "Nr"; the two texts serve different purposes, and
// kKontakt refers to the first. Several contacts of one company share a value, so the index must
// allow duplicates.
constexpr IndexDef kKontaktIndexes[] = {
    {.name = "NR", .fields = "Nr"},
};

// Company 12 brings up the contacts whose Nr is 12. Both sides are Int32 and must keep the same
// type. The master field is Nr of "Lever", not Nummer, which that table also has.
constexpr MasterLinkDef kKontaktMaster{
    .masterTable = "Lever", .masterFields = "Nr", .detailFields = "Nr"};

// KONTONR is a Float, as are KONTOINN and KONTOUT in the postings, so the numbers compare without
// conversion. The GRUPPE and FORDELING fields each run from 1 to 8, but they are not treated
// alike: GRUPPE1 and GRUPPE7 are visible while the other GRUPPE fields are hidden. GRUPPE1 is
// captioned "ligning. nr.", so its caption does not lead back to the field name. Shortened names
// such as KREDITRENT and KONTOLIKVI are the real field names and must be used exactly so.
constexpr FieldDef kKontoerFields[] = {
    {.name = "KONTONR", .type = FieldType::Float, .label = "kontonr"},
    {.name = "KONTONAVN", .type = FieldType::Text, .size = 30, .label = "konto navn"},
    {.name = "KONTOSUM", .type = FieldType::Float, .label = "sum", .currency = true},
    {.name = "KONTOBUDSJ", .type = FieldType::Float, .label = "budsjett", .currency = true},
    {.name = "KONTOMVA", .type = FieldType::Int16, .hidden = true},
    {.name = "KONTOKRED", .type = FieldType::Float, .hidden = true},
    {.name = "KONTOTYPE", .type = FieldType::Int16, .label = "type", .hidden = true},
    {.name = "KONTOBANK", .type = FieldType::Text, .size = 13, .hidden = true},
    {.name = "KREDITRENT", .type = FieldType::Float, .hidden = true},
    {.name = "DEBETRENTE", .type = FieldType::Float, .hidden = true},
    {.name = "KONTOLIKVI", .type = FieldType::Boolean, .hidden = true},
    {.name = "GRUPPE1",
     .type = FieldType::Text,
     .size = 30,
     .label = "ligning. nr.",
     .displayWidth = 10},
    {.name = "FORDELING1", .type = FieldType::Float, .currency = true},
    {.name = "FORDELING2", .type = FieldType::Float, .currency = true},
    {.name = "FORDELING3", .type = FieldType::Float, .currency = true},
    {.name = "FORDELING4", .type = FieldType::Float, .currency = true},
    {.name = "FORDELING5", .type = FieldType::Float, .currency = true},
    {.name = "FORDELING6", .type = FieldType::Float, .currency = true},
    {.name = "FORDELING7", .type = FieldType::Float, .currency = true},
    {.name = "FORDELING8", .type = FieldType::Float, .currency = true},
    {.name = "GRUPPE2", .type = FieldType::Text, .size = 30, .hidden = true},
    {.name = "GRUPPE3", .type = FieldType::Text, .size = 30, .hidden = true},
    {.name = "GRUPPE4", .type = FieldType::Text, .size = 30, .hidden = true},
    {.name = "GRUPPE5", .type = FieldType::Text, .size = 30, .hidden = true},
    {.name = "GRUPPE6", .type = FieldType::Text, .size = 30, .hidden = true},
    {.name = "GRUPPE7", .type = FieldType::Text, .size = 30},
    {.name = "GRUPPE8", .type = FieldType::Text, .size = 30, .hidden = true},
};

// Since KONTONR is numeric, the order is by value: 2000 comes before 10000. As text, "10000" would
// come first, so changing the field's type would also reorder the accounts.
constexpr IndexDef kKontoerIndexes[] = {
    {.name = "KONTONR", .fields = "KONTONR"},
};

// One row carries a single POSTSUM together with both accounts, KONTOINN and KONTOUT, so a posting
// is not split into two rows. Rows refer to projects, orders, equipment and invoices by Float
// numbers, and no master link is declared for them. The eight FORDELING names also occur in
// kKontoerFields, but there they are marked as currency and here they are not. FORDELING7 is the
// one of them that is hidden.
constexpr FieldDef kPosterFields[] = {
    {.name = "REGNR", .type = FieldType::Float, .label = "posteringsnr."},
    {.name = "DATO", .type = FieldType::DateTime, .label = "dato"},
    {.name = "NR", .type = FieldType::Float, .label = "nr.", .displayWidth = 6},
    {.name = "NAVN", .type = FieldType::Text, .size = 40, .label = "navn", .displayWidth = 30},
    {.name = "POSTSUM",
     .type = FieldType::Float,
     .label = "sum",
     .displayWidth = 12,
     .currency = true},
    {.name = "KONTOINN", .type = FieldType::Float, .label = "konto inn", .displayWidth = 6},
    {.name = "KONTOUT", .type = FieldType::Float, .label = "konto ut", .displayWidth = 6},
    {.name = "PROSJEKTNR", .type = FieldType::Float, .label = "prosjektnr."},
    {.name = "SYSTEMNR", .type = FieldType::Float, .label = "ordrenr."},
    {.name = "UTSTYRNR", .type = FieldType::Float, .label = "utstyrnr.", .displayWidth = 8},
    {.name = "JOBB", .type = FieldType::Float, .label = "jobb", .displayWidth = 4},
    {.name = "UTSTYRDEL", .type = FieldType::Float, .label = "utstyrdel", .displayWidth = 4},
    {.name = "FAKTURANR", .type = FieldType::Float, .label = "faktura nr."},
    {.name = "POSTTEKST",
     .type = FieldType::Text,
     .size = 40,
     .label = "tekst",
     .displayWidth = 30},
    {.name = "MVAPROSENT",
     .type = FieldType::Float,
     .label = "mva %",
     .hidden = true,
     .displayFormat = "##.#%"},
    {.name = "INVPROSENT",
     .type = FieldType::Float,
     .label = "inv. avg. %",
     .hidden = true,
     .displayFormat = "##.#%"},
    {.name = "FORDELING1", .type = FieldType::Float},
    {.name = "FORDELING2", .type = FieldType::Float},
    {.name = "FORDELING3", .type = FieldType::Float},
    {.name = "FORDELING4", .type = FieldType::Float},
    {.name = "FORDELING5", .type = FieldType::Float},
    {.name = "FORDELING6", .type = FieldType::Float},
    {.name = "FORDELING7", .type = FieldType::Float, .hidden = true},
    {.name = "FORDELING8", .type = FieldType::Float},
    {.name = "POSTTYPE", .type = FieldType::Float},
};

// The posting number is both the index field and the numberField of kPoster, so in index order the
// highest number stands last.
constexpr IndexDef kPosterIndexes[] = {
    {.name = "REGNR", .fields = "REGNR"},
};

// KMTOTAL is stored beside KMSTART and KMSLUTT, and nothing in the declaration computes it: code
// that changes either reading must also see to the total. Four of the five flags are worded
// "Ja;Nei"; UTSTYRFRAK has no words of its own. SYSTEMNR is captioned "ordrenr." here and "ordre
// /del" in the withdrawals, although the field name is the same. The caption of TIMETYPE2 is
// "avdeling", as it is there.
constexpr FieldDef kKmFields[] = {
    {.name = "DATO", .type = FieldType::DateTime, .label = "dato"},
    {.name = "REISEFRA", .type = FieldType::Text, .size = 50, .label = "fra", .displayWidth = 25},
    {.name = "REISETIL", .type = FieldType::Text, .size = 50, .label = "til", .displayWidth = 25},
    {.name = "KMSTART", .type = FieldType::Float, .label = "km. start", .displayWidth = 8},
    {.name = "KMSLUTT", .type = FieldType::Float, .label = "km. slutt", .displayWidth = 8},
    {.name = "KMTOTAL", .type = FieldType::Float, .label = "total km"},
    {.name = "TYPEBIL", .type = FieldType::Int16, .label = "bil type", .displayWidth = 2},
    {.name = "PASSASJERE", .type = FieldType::Int16, .label = "passasjerer"},
    {.name = "HENGER", .type = FieldType::Boolean, .label = "henger", .booleanWords = "Ja;Nei"},
    {.name = "SKOGSVEI", .type = FieldType::Boolean, .label = "skogsvei", .booleanWords = "Ja;Nei"},
    {.name = "PROSJEKTNR", .type = FieldType::Float, .label = "prosjektnr."},
    {.name = "SYSTEMNR", .type = FieldType::Float, .label = "ordrenr."},
    {.name = "INITIALER", .type = FieldType::Text, .size = 4, .label = "initialer"},
    {.name = "AVLEST", .type = FieldType::Boolean, .label = "avlest", .booleanWords = "Ja;Nei"},
    {.name = "UTSTYRFRAK", .type = FieldType::Boolean, .label = "utstyr frakt"},
    {.name = "TIMETYPE2", .type = FieldType::Int16, .label = "avdeling"},
    {.name = "BELASTKUND",
     .type = FieldType::Boolean,
     .label = "belast kunde",
     .booleanWords = "Ja;Nei"},
    {.name = "NR", .type = FieldType::Float, .label = "nr.", .displayWidth = 8},
    {.name = "NAVN", .type = FieldType::Text, .size = 30, .label = "navn", .displayWidth = 25},
    {.name = "NOTAT", .type = FieldType::Memo, .hidden = true},
};

// Each end of a trip is split into a DateTime for the day and a text of five characters for the
// time, room for "08:30" but not for seconds. Code that orders trips or measures their length has
// to combine the two. The amounts, such as SUMUTGIFT, FORSKUDD and TILGODE, are separate stored
// fields, and the declaration keeps no relation between them. REGNR ties the trip to its expenses,
// so changing it on a trip that has some would detach them.
constexpr FieldDef kReiserFields[] = {
    {.name = "REGNR", .type = FieldType::Float, .label = "nr."},
    {.name = "INITIALER", .type = FieldType::Text, .size = 4, .label = "initialer"},
    {.name = "FRADATO", .type = FieldType::DateTime, .label = "fra dato"},
    {.name = "FRATID", .type = FieldType::Text, .size = 5, .label = "fra tid"},
    {.name = "TILDATO", .type = FieldType::DateTime, .label = "til dato"},
    {.name = "TILTID", .type = FieldType::Text, .size = 5, .label = "til tid"},
    {.name = "REISERUTE", .type = FieldType::Text, .size = 50, .label = "reiserute"},
    {.name = "NR", .type = FieldType::Float, .label = "nr"},
    {.name = "NAVN", .type = FieldType::Text, .size = 40, .label = "navn"},
    {.name = "PROSJEKTNR", .type = FieldType::Float, .label = "prosjektnr."},
    {.name = "SYSTEMNR", .type = FieldType::Float, .label = "ordre/del"},
    {.name = "AVLEST", .type = FieldType::Boolean, .label = "avlest", .booleanWords = "Ja;Nei"},
    {.name = "FORMAAL", .type = FieldType::Text, .size = 50, .label = "formål"},
    {.name = "LANDKODE", .type = FieldType::Int16, .label = "landkode"},
    {.name = "AVDELING", .type = FieldType::Int16, .label = "avdeling"},
    {.name = "TYPE", .type = FieldType::Int16, .label = "type"},
    {.name = "SUMUTGIFT", .type = FieldType::Float, .label = "sum utgifter", .currency = true},
    {.name = "PREBETALT", .type = FieldType::Float, .label = "betalt", .currency = true},
    {.name = "FORSKUDD", .type = FieldType::Float, .label = "forskudd", .currency = true},
    {.name = "RETUR", .type = FieldType::Float, .label = "retur", .currency = true},
    {.name = "TILGODE", .type = FieldType::Float, .label = "tilgode", .currency = true},
    {.name = "UTBETALT", .type = FieldType::Boolean, .label = "utbetalt", .booleanWords = "Ja;Nei"},
    {.name = "DIVERSESUM", .type = FieldType::Float, .label = "diversesum", .currency = true},
    {.name = "NOTAT", .type = FieldType::Memo, .hidden = true},
};

// REGNR is the number of the trip, not of the expense, so it repeats on the expenses of one trip.
// Seven fields have namesakes in kReiserFields and are hidden here: INITIALER, PROSJEKTNR,
// SYSTEMNR, UTBETALT, AVLEST, NR and NAVN. They are stored in each expense row, and the
// declaration does not keep them equal to the trip's values. What remains visible is the trip
// number, the type, the sum and the text.
constexpr FieldDef kUtleggFields[] = {
    {.name = "REGNR", .type = FieldType::Float, .label = "nr."},
    {.name = "INITIALER", .type = FieldType::Text, .size = 4, .label = "initialer", .hidden = true},
    {.name = "TYPEUTLEGG", .type = FieldType::Int16, .label = "type utlegg"},
    {.name = "SUM", .type = FieldType::Float, .label = "sum", .currency = true},
    {.name = "PROSJEKTNR", .type = FieldType::Float, .label = "prosjektnr.", .hidden = true},
    {.name = "SYSTEMNR", .type = FieldType::Float, .label = "ordre/del", .hidden = true},
    {.name = "UTBETALT",
     .type = FieldType::Boolean,
     .label = "utbetalt",
     .hidden = true,
     .booleanWords = "Ja;Nei"},
    {.name = "TEKST", .type = FieldType::Text, .size = 80, .label = "tekst", .displayWidth = 60},
    {.name = "AVLEST",
     .type = FieldType::Boolean,
     .label = "avlest",
     .hidden = true,
     .booleanWords = "Ja;Nei"},
    {.name = "NR", .type = FieldType::Float, .label = "nr.", .hidden = true},
    {.name = "NAVN", .type = FieldType::Text, .size = 40, .label = "navn", .hidden = true},
};

// It serves the link to the trip: the expenses of one REGNR lie together in the index. Duplicates
// are normal, as a trip can have several expenses.
constexpr IndexDef kUtleggIndexes[] = {
    {.name = "REGNR", .fields = "REGNR"},
};

// Trip 7 brings up the expenses with REGNR 7. Both fields are Float, so the number must be carried
// over unchanged for the rows to match. The index that supports the link is on the detail side;
// kReiser declares none.
constexpr MasterLinkDef kUtleggMaster{
    .masterTable = "REISER", .masterFields = "REGNR", .detailFields = "REGNR"};

}  // namespace

// The table object "VareTable" holds the withdrawals, not the goods register, which is
// "VareRegister"; a lookup by the wrong one still finds a table. The index is declared but no
// indexName is set, so the table does not open in item order. constinit makes the compiler reject
// an initialiser that would have to run at start-up, which SuiteTables relies on when it copies
// the declaration.
constinit const db::TableDef kVareUtak{
    .objectName = "VareTable",
    .tableName = "VAREUTAK",
    .dataSource = "VareSource",
    .fields = kVareUtakFields,
    .indexes = kVareUtakIndexes,
};

// The tableName is what kVarer2Master points to. The item number is text, and no numberField is
// set, unlike the tables whose key is a running number.
constinit const db::TableDef kVarer{
    .objectName = "VareRegister",
    .tableName = "Varer",
    .dataSource = "VareRegisterSource",
    .indexName = "Varenr",
    .fields = kVarerFields,
    .indexes = kVarerIndexes,
};

// The address of kVarer2Master can be stored here because the link is a constant with static
// storage. indexName selects the index on the link's detail field, so rows are ordered by the same
// field that ties them to the register.
constinit const db::TableDef kVarer2{
    .objectName = "VareTable2",
    .tableName = "Varer2",
    .dataSource = "VareSource2",
    .indexName = "Varenr",
    .fields = kVarer2Fields,
    .indexes = kVarer2Indexes,
    .masterLink = &kVarer2Master,
};

// The shop sales stay in the suite's own database, whatever the goods area
// names.
constinit const db::TableDef kButikk{
    .objectName = "ButikkTable",
    .tableName = "butikk",
    .dataSource = "ButikkSource",
    .fields = kButikkFields,
    .storedDatabase = "Sorvalen",
};

// The object is called "FirmaTable" but the table "Lever": FindTableObject needs the first name
// and FindTable the second. Rows are ordered by Navn while numbers come from Nr, so the last
// company in this order need not have the highest number.
constinit const db::TableDef kLever{
    .objectName = "FirmaTable",
    .tableName = "Lever",
    .dataSource = "FirmaSource",
    .indexName = "Navn",
    .fields = kLeverFields,
    .indexes = kLeverIndexes,
    .numberField = "Nr",
};

// The order follows the link field, so contacts are not sorted by name. The selected index and the
// link must go on naming the same field.
constinit const db::TableDef kKontakt{
    .objectName = "KontaktTable",
    .tableName = "Kontakt",
    .dataSource = "KontaktSource",
    .indexName = "NR",
    .fields = kKontaktFields,
    .indexes = kKontaktIndexes,
    .masterLink = &kKontaktMaster,
};

// Accounts open in number order. There is no numberField here, although KONTONR is a number: this
// declaration does not mark it as one, as kPoster does with REGNR.
constinit const db::TableDef kKontoer{
    .objectName = "KontoTable",
    .tableName = "KONTOER",
    .dataSource = "KontoSource",
    .indexName = "KONTONR",
    .fields = kKontoerFields,
    .indexes = kKontoerIndexes,
};

// REGNR appears twice for different purposes: as indexName it names an entry of kPosterIndexes, as
// numberField it names a field of kPosterFields. Renaming the field affects both arrays and this
// declaration.
constinit const db::TableDef kPoster{
    .objectName = "PosteringTable",
    .tableName = "POSTER",
    .dataSource = "PosteringSource",
    .indexName = "REGNR",
    .fields = kPosterFields,
    .indexes = kPosterIndexes,
    .numberField = "REGNR",
};

// The data source is "KmDataSource", while the other sources in these declarations follow the
// object's name with "Source" alone, so it cannot be derived from "KmTable". No index is declared,
// and therefore none is selected.
constinit const db::TableDef kKm{
    .objectName = "KmTable",
    .tableName = "KM",
    .dataSource = "KmDataSource",
    .fields = kKmFields,
};

// The trips are the master of kUtlegg, whose link names "REISER", the tableName given here. REGNR
// is the numberField but has no index, so the rows are not declared to be in number order.
constinit const db::TableDef kReiser{
    .objectName = "ReiseTable",
    .tableName = "REISER",
    .dataSource = "ReiseSource",
    .fields = kReiserFields,
    .numberField = "REGNR",
};

// The expenses have no numberField, because their REGNR belongs to the trip: a new expense takes
// the trip's number rather than one of its own.
constinit const db::TableDef kUtlegg{
    .objectName = "UtleggTable",
    .tableName = "UTLEGG",
    .dataSource = "UtleggSource",
    .indexName = "REGNR",
    .fields = kUtleggFields,
    .indexes = kUtleggIndexes,
    .masterLink = &kUtleggMaster,
};

}  // namespace data::schema
