#pragma once

#include <QList>
#include <span>

#include "db/types.h"

// The declaration of a table: its fields with every property, its indexes,
// its link to a master table. The suite's tables are declared once, as data,
// and everything else (stored tables, grids, listings, SQL text) is derived.
// All texts are UTF-8: field names and labels carry æøå ("Høyde", "utført").
namespace db {

struct FieldDef {
    const char* name = nullptr;
    FieldType type = FieldType::Text;
    int size = 0;                         // text length in characters
    const char* label = nullptr;          // display label; nullptr: the name serves
    bool hidden = false;                  // not shown in grids and listings
    int displayWidth = 0;                 // characters; 0: from the size
    bool leftAligned = false;             // a number shown flush left
    const char* displayFormat = nullptr;  // "0.00"
    const char* editFormat = nullptr;     // "####.##": the form while it is edited
    bool currency = false;
    const char* booleanWords = nullptr;  // "Ja;Nei": the words for true and false
    bool required = false;
    const char* defaultValue = nullptr;  // as text in the field's display form
    bool calculated = false;             // not stored
    const char* editMask = nullptr;      // "AA-AA-AA-AA-AA-AA;0;_"
    const char* changeRule = nullptr;    // the rule that runs when the value changes
    // A second name under which the suite's rules reach this field; lookups
    // by name accept it, the stored table knows only `name`.
    const char* otherName = nullptr;
};

struct IndexDef {
    const char* name = nullptr;
    const char* fields = nullptr;  // field names separated by ";"
    bool unique = false;
    bool descending = false;
};

struct MasterLinkDef {
    const char* masterTable = nullptr;   // the master's table name
    const char* masterFields = nullptr;  // ";"-separated, in the master
    const char* detailFields = nullptr;  // ";"-separated, in this table
};

struct TableDef {
    const char* objectName = nullptr;  // the table object of the data module
    const char* tableName = nullptr;
    const char* dataSource = nullptr;
    // The index the table is used in; nullptr: insertion order.
    const char* indexName = nullptr;
    std::span<const FieldDef> fields;  // the program's field order
    // The stored order of the fields where it differs from the program's.
    std::span<const char* const> storedOrder = {};
    std::span<const IndexDef> indexes = {};
    const MasterLinkDef* masterLink = nullptr;
    const char* storedDatabase = nullptr;  // a database name kept by the table itself
    const char* filter = nullptr;          // a filter applied whenever it is open
    int timeoutMs = kDefaultTimeoutMs;
    // The field the suite's rules number the records by: the layer keeps it
    // unique in the database with an index of its own (not a logical index
    // of the table), so two users can never store the same number.
    const char* numberField = nullptr;

    // By name without regard to letter case (a field also by its otherName);
    // nullptr when the table has none.
    const FieldDef* field(const QString& name) const;
    const IndexDef* index(const QString& name) const;
    // The stored fields (not calculated) in stored order.
    QList<const FieldDef*> storedFields() const;
};

}  // namespace db
