/*
 * Turns a field's declared default text into a value, decides and words the refusal of an empty
 * required field, and hands a written record to the table's afterWrite event if one is set.
 */
#include "db/recordrules.h"

#include "db/field.h"
#include "db/table.h"

namespace db {

QVariant DefaultValue(const Field& field) {
    const char* text = field.def().defaultValue;
    if (!text) return QVariant();
    return field.coerce(QString::fromUtf8(text));
}

bool MustHaveValue(const Field& field) {
    // A calculated field is exempt even when it is declared required.
    return field.required() && !field.calculated();
}

Error MissingValue(const Field& field) {
    return Error(QStringLiteral("Feltet ") + field.displayLabel() +
                 QStringLiteral(" må ha en verdi"));
}

bool HasWriteHook(Table& table) {
    return static_cast<bool>(table.events().afterWrite);
}

void RunWriteHook(Table& table, Connection& connection, qint64 id, const QVariantList* before,
                  const QVariantList* after) {
    const auto& hook = table.events().afterWrite;
    if (hook) hook(table, RecordWrite{connection, id, before, after});
}

}  // namespace db
