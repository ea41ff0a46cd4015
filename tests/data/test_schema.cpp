/*
 * Compares the table definitions behind data::SuiteTables() with expectations written out by hand,
 * then checks that the definitions agree with themselves. Constant arrays hold the expected
 * identity, shape and indexes. The tests walk them, or walk the live definitions directly, and
 * resolve names through the lookups that are themselves tested here. The end of the file leaves
 * the real tables and tries the lookup and storage-order rules on a small hand-built table, then
 * the type predicates on every field type listed there. The tests share only constant data, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QSet>
#include <QStringList>
#include <QTime>
#include <algorithm>

#include "data/schema.h"
#include "tests/data/schemacheck.h"

namespace {

using db::FieldDef;
using db::FieldType;
using db::TableDef;
using namespace schemacheck;

// ------------------------------------------------------------ the table set

struct TableCase {
    const char* objectName;
    const char* tableName;
    const char* dataSource;
};

// The data module's table objects in their order.
constexpr TableCase kTableCases[] = {
    {"PersonTable", "Ansatt", "PersonDataSource"},
    {"JobbTable", "STDJOBB", "JobbSource"},
    {"Utstyrtable", "Utstyr", "UtstyrSource"},
    {"TidTable", "TIMER", "TidSource"},
    {"DokumentTable", "DOKUMENT", "DokumentSource"},
    {"BildeTable", "bilder", "BildeSource"},
    {"VareTable", "VAREUTAK", "VareSource"},
    {"VareRegister", "Varer", "VareRegisterSource"},
    {"VareTable2", "Varer2", "VareSource2"},
    {"ButikkTable", "butikk", "ButikkSource"},
    {"InnkjopTable", "i99", "InnkjopSource"},
    {"InnkjopVareTable", "iv99", "InnkjopVareSource"},
    {"KalkulerTable", "element", "KalkulerSource"},
    {"KalkulerVaretable", "elemvare", "KalkulerVaresource"},
    {"FirmaTable", "Lever", "FirmaSource"},
    {"KontaktTable", "Kontakt", "KontaktSource"},
    {"KabelTable", "KABEL", "KabelDataSource"},
    {"KontoTable", "KONTOER", "KontoSource"},
    {"PosteringTable", "POSTER", "PosteringSource"},
    {"KmTable", "KM", "KmDataSource"},
    {"ReiseTable", "REISER", "ReiseSource"},
    {"UtleggTable", "UTLEGG", "UtleggSource"},
    {"ProsjektTable", "PROSJEKT", "ProsjektSource"},
    {"SystemTable", "SYSTEMER", "SystemSource"},
    {"OrdreTable", "o99", "OrdreSource"},
    {"OrdreVareTable", "ov99", "OrdreVareSource"},
    {"ReklamasjonTable", "reklamasjon", "ReklamasjonSource"},
    {"Fakturatable", "f99", "FakturaSource"},
    {"FakturaVareTable", "fv99", "FakturaVareSource"},
    {"TilbudTable", "t99", "TilbudSource"},
    {"TilbudVareTable", "tv99", "TilbudVareSource"},
};

// Position matters here: row i of kTableCases must describe table i, so inserting a table in the
// middle of the suite means inserting its row at the same place.
TEST(SuiteTables, AreTheThirtyOneTableObjectsInOrder) {
    const auto tables = data::SuiteTables();
    // Fatal on purpose, because the loop below indexes kTableCases with the suite's count and
    // would read past the array if the suite were longer.
    ASSERT_EQ(tables.size(), std::size(kTableCases));
    // The literal catches a table dropped from the suite and from kTableCases together, which the
    // comparison above would accept.
    ASSERT_EQ(tables.size(), 31u);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const TableCase& c = kTableCases[i];
        EXPECT_STREQ(tables[i].objectName, c.objectName) << i;
        EXPECT_STREQ(tables[i].tableName, c.tableName) << c.objectName;
        EXPECT_STREQ(tables[i].dataSource, c.dataSource) << c.objectName;
    }
}

// Each name is looked for before it is inserted, so a failure prints the second of two clashing
// names. Inserting alone would merge them silently. Lower-casing matters because the lookups
// ignore case: two tables named "Varer" and "VARER" could not be told apart.
TEST(SuiteTables, NamesAreUniqueWithoutRegardToCase) {
    QSet<QString> objects, tableNames, sources;
    for (const TableDef& def : data::SuiteTables()) {
        EXPECT_FALSE(objects.contains(text(def.objectName).toLower())) << def.objectName;
        EXPECT_FALSE(tableNames.contains(text(def.tableName).toLower())) << def.tableName;
        EXPECT_FALSE(sources.contains(text(def.dataSource).toLower())) << def.dataSource;
        objects.insert(text(def.objectName).toLower());
        tableNames.insert(text(def.tableName).toLower());
        sources.insert(text(def.dataSource).toLower());
    }
    // Counting the sets also stops the test from passing on an empty suite, where the loop would
    // check nothing.
    EXPECT_EQ(objects.size(), 31);
    EXPECT_EQ(tableNames.size(), 31);
}

TEST(SuiteTables, LookupsFindEveryTableWithoutRegardToCase) {
    for (const TableDef& def : data::SuiteTables()) {
        // Addresses are compared, not contents, so the lookup has to return the suite's own
        // element and a copy with equal fields would fail.
        EXPECT_EQ(data::FindTable(text(def.tableName)), &def);
        // Upper-casing gives a real change for names such as "bilder", asked for here as "BILDER".
        EXPECT_EQ(data::FindTable(text(def.tableName).toUpper()), &def);
        EXPECT_EQ(data::FindTableObject(text(def.objectName)), &def);
        EXPECT_EQ(data::FindTableObject(text(def.objectName).toLower()), &def);
    }
    // "Ansatt2" starts with an existing table name, so a lookup that matched by prefix would be
    // caught here.
    EXPECT_EQ(data::FindTable(QStringLiteral("Ansatt2")), nullptr);
    EXPECT_EQ(data::FindTable(QString()), nullptr);
    // "Ansatt" is a table name whose object is "PersonTable". The two lookups must keep their
    // names apart.
    EXPECT_EQ(data::FindTableObject(QStringLiteral("Ansatt")), nullptr);
}

// ------------------------------------------ order, links, database, filter

struct TableShape {
    const char* tableName;
    const char* indexName;  // nullptr: insertion order
    // Null for a table without a master; linkFields is then null too and is not read.
    const char* masterTable;
    const char* linkFields;  // the same on both sides
    const char* storedDatabase;
    const char* filter;
};

// Index names here are spelled as the table's order spells them, which can differ in case from the
// link field: "iv99" is ordered by "NUMMER" but linked on "Nummer". Rows are found by table name,
// so their order carries no meaning.
constexpr TableShape kShapes[] = {
    {"Ansatt", "INITIALER", nullptr, nullptr, nullptr, nullptr},
    {"STDJOBB", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Utstyr", "UTSTYRNR", nullptr, nullptr, nullptr, nullptr},
    {"TIMER", "DATO", nullptr, nullptr, nullptr, nullptr},
    {"DOKUMENT", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"bilder", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"VAREUTAK", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Varer", "Varenr", nullptr, nullptr, nullptr, nullptr},
    {"Varer2", "Varenr", "Varer", "Varenr", nullptr, nullptr},
    {"butikk", nullptr, nullptr, nullptr, "Sorvalen", nullptr},
    {"i99", "Nummer", nullptr, nullptr, nullptr, nullptr},
    {"iv99", "NUMMER", "i99", "Nummer", nullptr, nullptr},
    {"element", "Nummer", nullptr, nullptr, nullptr, nullptr},
    {"elemvare", "NUMMER", "element", "Nummer", nullptr, nullptr},
    {"Lever", "Navn", nullptr, nullptr, nullptr, nullptr},
    {"Kontakt", "NR", "Lever", "Nr", nullptr, nullptr},
    {"KABEL", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"KONTOER", "KONTONR", nullptr, nullptr, nullptr, nullptr},
    {"POSTER", "REGNR", nullptr, nullptr, nullptr, nullptr},
    {"KM", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"REISER", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"UTLEGG", "REGNR", "REISER", "REGNR", nullptr, nullptr},
    {"PROSJEKT", "PROSJEKTNR", nullptr, nullptr, nullptr, nullptr},
    {"SYSTEMER", "PROSJEKTNR", nullptr, nullptr, nullptr, nullptr},
    {"o99", "Nummer", nullptr, nullptr, nullptr, nullptr},
    {"ov99", "NUMMER", "o99", "Nummer", nullptr, nullptr},
    {"reklamasjon", nullptr, nullptr, nullptr, "Sorvalen", "aktiv<10"},
    {"f99", "Nummer", nullptr, nullptr, nullptr, nullptr},
    {"fv99", "NUMMER", "f99", "Nummer", nullptr, nullptr},
    {"t99", "Nummer", nullptr, nullptr, nullptr, nullptr},
    {"tv99", "NUMMER", "t99", "Nummer", nullptr, nullptr},
};

TEST(SuiteTables, OrderLinksDatabaseAndFilterAreTheDeclaredOnes) {
    // The loop visits only the rows that exist, so without this count a table left out of kShapes
    // would simply go unchecked.
    ASSERT_EQ(std::size(kShapes), 31u);
    for (const TableShape& c : kShapes) {
        SCOPED_TRACE(c.tableName);
        const TableDef& def = table(c.tableName);
        // Both sides pass through text(), so a null in the row matches a null in the definition
        // and optional values need no branch.
        EXPECT_EQ(text(def.indexName), text(c.indexName));
        EXPECT_EQ(text(def.storedDatabase), text(c.storedDatabase));
        EXPECT_EQ(text(def.filter), text(c.filter));
        EXPECT_EQ(def.timeoutMs, 10000);
        // Without a master the definition must carry no link at all, and there is nothing further
        // to read, so the loop moves on.
        if (!c.masterTable) {
            EXPECT_EQ(def.masterLink, nullptr);
            continue;
        }
        // Fatal because the next lines dereference the link. It ends the whole test, so the shapes
        // after this one are not checked in that run.
        ASSERT_NE(def.masterLink, nullptr);
        EXPECT_STREQ(def.masterLink->masterTable, c.masterTable);
        // One expected list serves both sides, since every link in kShapes joins fields of the
        // same name.
        EXPECT_EQ(names(def.masterLink->masterFields), names(c.linkFields));
        EXPECT_EQ(names(def.masterLink->detailFields), names(c.linkFields));
    }
}

// Each order the tables are used in, and each index the rules select, is a
// declared index over the fields its name implies.
struct IndexCase {
    const char* tableName;
    const char* indexName;  // as the order or the rule names it
    const char* fields;
};

// A table can appear more than once when its index is asked for in several spellings. "Varer" is
// listed with "Varenr" and "VARENR", and both must lead to an index over the field Varenr.
constexpr IndexCase kIndexCases[] = {
    {"Ansatt", "INITIALER", "INITIALER"},
    {"PROSJEKT", "PROSJEKTNR", "PROSJEKTNR"},
    {"SYSTEMER", "PROSJEKTNR", "PROSJEKTNR"},
    {"TIMER", "DATO", "DATO"},
    {"Utstyr", "UTSTYRNR", "UTSTYRNR"},
    {"VAREUTAK", "VARENR", "VARENR"},  // the withdrawals' item search
    {"Varer", "Varenr", "Varenr"},
    {"Varer", "VARENR", "Varenr"},  // the item lookups
    {"Varer2", "Varenr", "Varenr"},
    {"Lever", "Navn", "Navn"},
    {"Kontakt", "NR", "Nr"},
    {"KONTOER", "KONTONR", "KONTONR"},
    {"POSTER", "REGNR", "REGNR"},  // also selected when the journal opens
    {"UTLEGG", "REGNR", "REGNR"},
    {"element", "Nummer", "Nummer"},
    {"elemvare", "NUMMER", "Nummer"},
    {"t99", "Nummer", "Nummer"},
    {"tv99", "NUMMER", "Nummer"},
    {"f99", "Nummer", "Nummer"},
    {"fv99", "NUMMER", "Nummer"},
    {"o99", "Nummer", "Nummer"},
    {"ov99", "NUMMER", "Nummer"},
    {"i99", "Nummer", "Nummer"},
    {"iv99", "NUMMER", "Nummer"},
    {"reklamasjon", "id", "id"},  // a new complaint's next id
};

TEST(SuiteTables, IndexesTheTablesAndRulesUseExist) {
    for (const IndexCase& c : kIndexCases) {
        // Names the row in any failure below, which is needed because the assertions themselves
        // mention neither the table nor the index.
        SCOPED_TRACE(std::string(c.tableName) + " " + c.indexName);
        const db::IndexDef* ix = table(c.tableName).index(text(c.indexName));
        ASSERT_NE(ix, nullptr);
        EXPECT_EQ(names(ix->fields), names(c.fields));
    }
}

// ---------------------------------------------------------- consistency

TEST(SuiteTables, IndexesAndLinksNameExistingStoredFields) {
    for (const TableDef& def : data::SuiteTables()) {
        SCOPED_TRACE(def.tableName);
        QSet<QString> indexNames;
        for (const db::IndexDef& ix : def.indexes) {
            ASSERT_NE(ix.name, nullptr);
            // Index lookup ignores case, so two indexes that differ only in case would leave one
            // of them out of reach.
            EXPECT_FALSE(indexNames.contains(text(ix.name).toLower())) << ix.name;
            indexNames.insert(text(ix.name).toLower());
            ASSERT_FALSE(names(ix.fields).isEmpty()) << ix.name;
            for (const QString& name : names(ix.fields)) {
                // field() ignores case and also accepts a field's second name, so finding
                // something does not prove the index spells it properly. The exact comparison
                // below does: an index over "NUMMER" would find the field Nummer here and still
                // fail.
                const FieldDef* f = def.field(name);
                ASSERT_NE(f, nullptr) << ix.name << ": " << name.toStdString();
                EXPECT_STREQ(f->name, name.toUtf8().constData()) << "spelled as declared";
                // Calculated fields are left out of storedFields(), so an index over one would
                // refer to a column the table does not store.
                EXPECT_FALSE(f->calculated) << name.toStdString();
            }
        }
        // A null order means insertion order, so there is no index to resolve.
        if (def.indexName) {
            EXPECT_NE(def.index(text(def.indexName)), nullptr) << def.indexName;
        }
        if (!def.masterLink) continue;
        const TableDef* master = data::FindTable(text(def.masterLink->masterTable));
        ASSERT_NE(master, nullptr) << def.masterLink->masterTable;
        // A table may not be its own master.
        EXPECT_NE(master, &def);
        const QStringList masterFields = names(def.masterLink->masterFields);
        const QStringList detailFields = names(def.masterLink->detailFields);
        // Link fields pair up by position. Unequal lists would leave a field without a partner and
        // let the loop below index past the shorter one.
        ASSERT_EQ(masterFields.size(), detailFields.size());
        ASSERT_FALSE(masterFields.isEmpty());
        for (qsizetype i = 0; i < masterFields.size(); ++i) {
            const FieldDef* m = master->field(masterFields[i]);
            const FieldDef* d = def.field(detailFields[i]);
            ASSERT_NE(m, nullptr) << masterFields[i].toStdString();
            ASSERT_NE(d, nullptr) << detailFields[i].toStdString();
            // The link matches values of one field against the other, so paired fields must share
            // a type, not just a name.
            EXPECT_EQ(m->type, d->type) << detailFields[i].toStdString();
        }
        // The detail follows its master in the order of the link.
        ASSERT_NE(def.indexName, nullptr);
        // For "iv99" the order "NUMMER" covers the field Nummer, which is exactly the link's
        // detail field. An order over other fields, or over the same fields in another sequence,
        // fails.
        EXPECT_EQ(names(def.index(text(def.indexName))->fields), detailFields);
    }
}

TEST(SuiteTables, FieldPropertiesFitTheirTypes) {
    for (const TableDef& def : data::SuiteTables()) {
        // Holds declared and second names together, because field() answers to both. A second name
        // equal to an earlier field's name would be ambiguous even though the declared names
        // differ.
        QSet<QString> seen;
        for (const FieldDef& f : def.fields) {
            SCOPED_TRACE(std::string(def.tableName) + "." + f.name);
            const QString name = text(f.name).toLower();
            EXPECT_FALSE(seen.contains(name));
            seen.insert(name);
            if (f.otherName) {
                EXPECT_FALSE(seen.contains(text(f.otherName).toLower()));
                seen.insert(text(f.otherName).toLower());
            }
            // The SQL text gives a size to every field with one.
            if (f.type == FieldType::Text) {
                EXPECT_GT(f.size, 0);
            } else {
                // Sizes belong to text fields alone; a size left on a number or date would end up
                // in the SQL type.
                EXPECT_EQ(f.size, 0);
            }
            if (f.booleanWords) {
                EXPECT_EQ(f.type, FieldType::Boolean);
                // The two words are separated by a semicolon, as in "Ja;Nei". A value such as
                // "Ja;" still splits into two parts, so the emptiness checks below are what reject
                // it.
                const QStringList words = text(f.booleanWords).split(u';');
                ASSERT_EQ(words.size(), 2);
                EXPECT_FALSE(words[0].isEmpty());
                EXPECT_FALSE(words[1].isEmpty());
            }
            // Number formats, the currency flag and left alignment are allowed on numeric types
            // only. Dates and booleans count as non-numeric, so setting one of these there fails.
            if (f.displayFormat || f.editFormat || f.currency || f.leftAligned) {
                EXPECT_TRUE(db::isNumericType(f.type));
            }
            if (f.editMask) {
                EXPECT_EQ(f.type, FieldType::Text);
            }
            if (f.changeRule) {
                EXPECT_FALSE(f.calculated);
            }
            EXPECT_GE(f.displayWidth, 0);
            // A null label means none was given and is allowed; an empty string is not a way to
            // say the same.
            if (f.label) {
                EXPECT_FALSE(text(f.label).isEmpty()) << "a blank label is \" \"";
            }
        }
    }
}

// Whether a default value, in the field's display form, reads as its type.
bool defaultParses(const FieldDef& f) {
    const QString value = text(f.defaultValue);
    bool ok = false;
    switch (f.type) {
        case FieldType::Text:
            // The limit is inclusive: a field of size 3 takes a three-character default and
            // refuses four.
            return value.size() <= f.size;
        case FieldType::Memo:
            return true;
        case FieldType::Boolean: {
            // Fields without words of their own fall back to "Ja;Nei". Case is ignored, so "nei"
            // reads as a boolean while "1" does not.
            const QStringList words = text(f.booleanWords ? f.booleanWords : "Ja;Nei").split(u';');
            return words.contains(value, Qt::CaseInsensitive);
        }
        case FieldType::Int16: {
            // Parsed as a wider integer first, then held to the 16-bit range. "40000" parses but
            // fails here, while the unsigned case below accepts it.
            const int n = value.toInt(&ok);
            return ok && n >= -32768 && n <= 32767;
        }
        case FieldType::UInt16: {
            const int n = value.toInt(&ok);
            return ok && n >= 0 && n <= 65535;
        }
        case FieldType::Int32:
        case FieldType::AutoInc:
            // Only the flag matters. toInt clears it for text that is no number and for values
            // outside the int range, so no range check is needed.
            value.toInt(&ok);
            return ok;
        case FieldType::Float:
        case FieldType::Currency:
            QString(value).remove(u'\u00a0').replace(u',', u'.').toDouble(&ok);
            return ok;
        case FieldType::Date:
            // isValid also rejects dates that fit the pattern but do not exist, such as
            // 31.02.2024.
            return QDate::fromString(value, QStringLiteral("dd.MM.yyyy")).isValid();
        case FieldType::Time:
            return QTime::fromString(value, QStringLiteral("hh:mm:ss")).isValid() ||
                   QTime::fromString(value, QStringLiteral("hh:mm")).isValid();
        case FieldType::DateTime:
            // Only the leading ten characters, the length of dd.MM.yyyy, are parsed as the date.
            return QDate::fromString(value.left(10), QStringLiteral("dd.MM.yyyy")).isValid();
        case FieldType::Picture:
            // A picture has no text form, so any default on such a field is reported.
            return false;
    }
    // Reached only by a value that no case names, which then counts as unreadable.
    return false;
}

TEST(SuiteTables, EveryDefaultReadsAsItsType) {
    int defaults = 0;
    for (const TableDef& def : data::SuiteTables()) {
        for (const FieldDef& f : def.fields) {
            // A null default means the field has none, and it is not counted.
            if (!f.defaultValue) continue;
            ++defaults;
            EXPECT_TRUE(defaultParses(f))
                << def.tableName << "." << f.name << " = " << f.defaultValue;
        }
    }
    // Keeps the test from passing with nothing checked if the defaults were lost from the
    // definitions.
    EXPECT_GE(defaults, 1);  // the withdrawals' AVLEST
}

TEST(SuiteTables, StoredFieldsAreTheUncalculatedOnesEachOnce) {
    for (const TableDef& def : data::SuiteTables()) {
        SCOPED_TRACE(def.tableName);
        const QList<const FieldDef*> stored = def.storedFields();
        const auto uncalculated = std::count_if(def.fields.begin(), def.fields.end(),
                                                [](const FieldDef& f) { return !f.calculated; });
        EXPECT_EQ(stored.size(), uncalculated);
        // The set drops repeated pointers, so equal sizes mean no field is stored twice. Together
        // with the matching count and the absence of calculated fields, this pins the list down to
        // the uncalculated fields.
        EXPECT_EQ(QSet<const FieldDef*>(stored.begin(), stored.end()).size(), stored.size());
        for (const FieldDef* f : stored) EXPECT_FALSE(f->calculated) << f->name;
        if (def.storedOrder.empty()) {
            // Without a stored order of its own the table stores in program order.
            qsizetype i = 0;
            for (const FieldDef& f : def.fields) {
                if (f.calculated) continue;
                // value(i) gives a null pointer beyond the end of the list, so a list that is too
                // short shows up as a mismatch instead of an out-of-range access.
                EXPECT_EQ(stored.value(i), &f) << f.name;
                ++i;
            }
        }
    }
    const QList<const FieldDef*> timer = table("TIMER").storedFields();
    EXPECT_TRUE(std::none_of(timer.begin(), timer.end(),
                             [](const FieldDef* f) { return text(f->name) == u"KODE"; }));
}

// ---------------------------------------------------- the lookups themselves

constexpr FieldDef kLookupFields[] = {
    {.name = "Navn", .type = FieldType::Text, .size = 30},
    {.name = "PaaslagProsent", .type = FieldType::Boolean, .otherName = "PaasPros"},
    {.name = "KODE", .type = FieldType::Text, .size = 3, .calculated = true},
    {.name = "Høyde", .type = FieldType::Float},
    // A second name never hides a declared one.
    {.name = "Kallenavn", .type = FieldType::Text, .size = 10, .otherName = "NAVN"},
};
// Chosen to exercise both edge cases: it names KODE, which is calculated and must be skipped, and
// leaves out PaaslagProsent and Høyde, which must still be stored.
constexpr const char* kPartialOrder[] = {"Kallenavn", "KODE", "Navn"};
constexpr db::IndexDef kLookupIndexes[] = {{.name = "Navn", .fields = "Navn"}};
// The table points into the arrays above rather than owning copies, which is why the index test
// can compare with the address of kLookupIndexes[0].
constexpr TableDef kLookupTable{.objectName = "T",
                                .tableName = "t",
                                .fields = kLookupFields,
                                .storedOrder = kPartialOrder,
                                .indexes = kLookupIndexes};

TEST(TableDefLookup, FindsFieldsAndIndexesWithoutRegardToCase) {
    struct Case {
        const char* asked;
        const char* found;  // nullptr: none
    };
    // "NAVN" is the hard row: it matches the first field when case is ignored and is also the
    // second name of Kallenavn, and the declared name must win. "HØYDE" needs case folding beyond
    // ASCII, "paaspros" is reachable only through a second name, and "Nav" rules out prefix
    // matches.
    constexpr Case cases[] = {
        {"Navn", "Navn"},
        {"NAVN", "Navn"},
        {"navn", "Navn"},
        {"paaspros", "PaaslagProsent"},
        {"PAASLAGPROSENT", "PaaslagProsent"},
        {"HØYDE", "Høyde"},
        {"kode", "KODE"},
        {"Kallenavn", "Kallenavn"},
        {"Nav", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The literals hold UTF-8, so they are decoded as such; otherwise the Ø would not survive
        // to be compared.
        const FieldDef* f = kLookupTable.field(QString::fromUtf8(c.asked));
        // A miss becomes an empty string on the left and a null expectation on the right, so rows
        // that expect nothing go through the same comparison as the others.
        EXPECT_EQ(f ? text(f->name) : QString(), text(c.found)) << c.asked;
    }
    EXPECT_EQ(kLookupTable.index(QStringLiteral("NAVN")), &kLookupIndexes[0]);
    EXPECT_EQ(kLookupTable.index(QStringLiteral("Nr")), nullptr);
}

TEST(TableDefLookup, StoredFieldsFollowTheStoredOrderAndKeepTheRest) {
    QStringList stored;
    for (const FieldDef* f : kLookupTable.storedFields()) stored << text(f->name);
    // KODE is calculated; the fields the order leaves out follow in program order.
    EXPECT_EQ(stored, (QStringList{QStringLiteral("Kallenavn"), QStringLiteral("Navn"),
                                   QStringLiteral("PaaslagProsent"), QString::fromUtf8("Høyde")}));
}

// ------------------------------------------------------------------ types

TEST(FieldTypes, NamesAndKinds) {
    struct Case {
        FieldType type;
        const char* name;
        bool date;
        bool integer;
        bool numeric;
    };
    // Several rows settle cases that could be read either way: autoinc counts as an integer, time
    // counts as a date type, and boolean is neither integer nor numeric. Every integer type is
    // numeric as well, while float and currency are numeric only. A new field type needs a row
    // here and a case in defaultParses.
    constexpr Case cases[] = {
        {FieldType::Text, "text", false, false, false},
        {FieldType::Int16, "int16", false, true, true},
        {FieldType::UInt16, "uint16", false, true, true},
        {FieldType::Int32, "int32", false, true, true},
        {FieldType::AutoInc, "autoinc", false, true, true},
        {FieldType::Float, "float", false, false, true},
        {FieldType::Currency, "currency", false, false, true},
        {FieldType::Boolean, "boolean", false, false, false},
        {FieldType::Date, "date", true, false, false},
        {FieldType::Time, "time", true, false, false},
        {FieldType::DateTime, "datetime", true, false, false},
        {FieldType::Memo, "memo", false, false, false},
        {FieldType::Picture, "picture", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db::fieldTypeName(c.type), QLatin1String(c.name));
        EXPECT_EQ(db::isDateType(c.type), c.date) << c.name;
        EXPECT_EQ(db::isIntegerType(c.type), c.integer) << c.name;
        EXPECT_EQ(db::isNumericType(c.type), c.numeric) << c.name;
    }
}

}  // namespace
