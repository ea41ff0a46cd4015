#pragma once

#include <QString>
#include <QVariant>

#include "db/connection.h"

namespace db {

// The database server: text in the Norwegian order of db/collation.h (the
// ICU collation of the same locale, COLLATE "varorer_nb"), dates and times as
// timestamp(3), auto-increment fields as identity columns BY DEFAULT so they
// may also be written explicitly.
class PgDialect final : public Dialect {
  public:
    QString name() const override { return QStringLiteral("postgresql"); }
    QString columnType(const FieldDef& field) const override;
    QString rowIdColumnDefinition(RowIds ids) const override;
    QString textCollation() const override;
    QString byteOrderCollation() const override { return QStringLiteral(" COLLATE \"C\""); }
    QString nullsFirst() const override { return QStringLiteral(" NULLS FIRST"); }
    // Descending terms hold nulls first already.
    QString indexNullsFirst(bool descending) const override {
        return descending ? QString() : QStringLiteral(" NULLS FIRST");
    }
    bool indexHasNullsFirst(bool) const override { return true; }
    QVariant toStorage(FieldType type, const QVariant& value) const override;
    QVariant fromStorage(FieldType type, const QVariant& stored) const override;
};

}  // namespace db
