/*
 * Compares table definitions as text: a test looks up a table and lists the fields it expects, and
 * both sides are rendered by the same function, so one failed comparison shows the whole field.
 */
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <span>
#include <stdexcept>
#include <string>

#include "data/schema.h"
#include "db/tabledef.h"
#include "db/types.h"

// Helpers of the schema tests: fields described on one line, so a mismatch
// shows every property that differs.
namespace schemacheck {

using db::FieldDef;
using db::FieldType;
using db::TableDef;

inline QString text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// The first four parts are printed for every field and the rest when set. A missing label gives a
// dash and an empty one gives two quotes, which keeps the two apart.
inline QString describe(const FieldDef& f) {
    QStringList parts{text(f.name), db::fieldTypeName(f.type), QString::number(f.size),
                      f.label ? u'"' + text(f.label) + u'"' : QStringLiteral("-")};
    if (f.hidden) parts << QStringLiteral("hidden");
    if (f.displayWidth) parts << QStringLiteral("width ") + QString::number(f.displayWidth);
    if (f.leftAligned) parts << QStringLiteral("left");
    if (f.displayFormat) parts << QStringLiteral("format ") + text(f.displayFormat);
    if (f.editFormat) parts << QStringLiteral("edit format ") + text(f.editFormat);
    if (f.currency) parts << QStringLiteral("currency");
    if (f.booleanWords) parts << QStringLiteral("words ") + text(f.booleanWords);
    if (f.required) parts << QStringLiteral("required");
    if (f.defaultValue) parts << QStringLiteral("default ") + text(f.defaultValue);
    if (f.calculated) parts << QStringLiteral("calculated");
    if (f.editMask) parts << QStringLiteral("mask ") + text(f.editMask);
    if (f.changeRule) parts << QStringLiteral("rule ") + text(f.changeRule);
    if (f.otherName) parts << QStringLiteral("also ") + text(f.otherName);
    return parts.join(QStringLiteral(" | "));
}

inline const TableDef& table(const char* name) {
    const TableDef* def = data::FindTable(QString::fromUtf8(name));
    // Throws because a reference cannot stand for a missing table; the test then fails with the
    // name.
    if (!def) throw std::runtime_error(std::string("no table ") + name);
    return *def;
}

inline void expectFields(const TableDef& def, std::span<const FieldDef> expected) {
    // Leaves on a count mismatch, since the loop indexes both lists by the expected size.
    ASSERT_EQ(def.fields.size(), expected.size()) << def.tableName;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(describe(def.fields[i]).toStdString(), describe(expected[i]).toStdString())
            << def.tableName << " field " << i + 1;
    }
}

// Splits at semicolons and drops empty parts, so A;;B; gives A and B, and null gives an empty
// list.
inline QStringList names(const char* list) {
    return text(list).split(u';', Qt::SkipEmptyParts);
}

}  // namespace schemacheck
