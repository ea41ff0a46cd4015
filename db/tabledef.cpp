#include "db/tabledef.h"

namespace db {
namespace {

bool sameName(const char* declared, const QString& name) {
    return declared && QString::fromUtf8(declared).compare(name, Qt::CaseInsensitive) == 0;
}

}  // namespace

const FieldDef* TableDef::field(const QString& name) const {
    for (const FieldDef& f : fields) {
        if (sameName(f.name, name)) return &f;
    }
    // Declared names win over the rules' second names.
    for (const FieldDef& f : fields) {
        if (sameName(f.otherName, name)) return &f;
    }
    return nullptr;
}

const IndexDef* TableDef::index(const QString& name) const {
    for (const IndexDef& ix : indexes) {
        if (sameName(ix.name, name)) return &ix;
    }
    return nullptr;
}

QList<const FieldDef*> TableDef::storedFields() const {
    QList<const FieldDef*> result;
    result.reserve(static_cast<qsizetype>(fields.size()));
    for (const char* name : storedOrder) {
        const FieldDef* f = field(QString::fromUtf8(name));
        if (f && !f->calculated && !result.contains(f)) result.append(f);
    }
    // A field the stored order leaves out is still stored, after the others,
    // rather than silently lost.
    for (const FieldDef& f : fields) {
        if (!f.calculated && !result.contains(&f)) result.append(&f);
    }
    return result;
}

}  // namespace db
