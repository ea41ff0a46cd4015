#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "db/connection.h"

// The SQL a table sends, made from what it knows of its stored table and
// nothing else: pure functions, the same text for the same arguments.
namespace db {

// A term of the current index: the field, and its direction.
struct OrderColumn {
    int field;
    bool descending;
};

// The stored table a statement reads or writes.
struct QueryTable {
    QString storedName;
    QStringList columns;       // stored column per field; empty for calculated ones
    QList<OrderColumn> order;  // of the current index
    const Dialect* dialect = nullptr;
};

namespace tablequery {

// A statement with its parameters, "?" marking each.
struct Statement {
    QString sql;
    QVariantList params;
};

// The conditions on the rows: the filter's condition (as filter::translate
// gives it), then one "column = ?" per linked column; with `noLinkedRecord`
// none is linked, as the master has no record ("1 = 0"). Empty without any.
QString where(const QString& filterSql, const QStringList& linkColumns, bool noLinkedRecord);
// The order of the index, then the row id. With `filtered` the terms are
// sorted outside the index where the dialect says so.
QString orderBy(const QueryTable& table, bool filtered);
// The ordered ids of the rows of a condition (the keyset).
QString keyset(const QueryTable& table, const QString& where, bool filtered);
// The select list of the hidden columns and the given stored columns.
QString selectList(const QStringList& columns);

// A page read by key range: from either end, or past a bound.
enum class PageQuery { First, After, Last, Before };
// The statement of a range page. From either end `pageSize` rows; past a
// bound `rangePageSize` rows. With `equal` < 0 the bound is one row value
// (key fields, then the id); else the first `equal` key fields equal the
// bound's and the next term (the id after the last key field) lies past
// it, and the number of rows is the last parameter.
QString page(const QueryTable& table, PageQuery kind, int equal, const QString& selectList,
             int pageSize, int rangePageSize);
// The rows of the ids (ascending or not): one range when they are
// consecutive, else an IN list of `fewMarks` marks for up to that many ids
// or `manyMarks` for more (at most that many), the last id repeated.
Statement byIds(const QString& storedName, const QString& selectList,
                const std::vector<qint64>& ids, int fewMarks, int manyMarks);
// The id and the key fields of up to `marks` ids, the last id repeated.
Statement keysByIds(const QueryTable& table, const std::vector<qint64>& ids, int marks);
// One row by its id (the parameter).
QString byId(const QString& storedName, const QString& selectList);
// The first row at or after a key of `keyFields` fields (after the key and
// the id, with `withId`), in the order of the index.
QString seek(const QueryTable& table, const QString& selectList, int keyFields, bool withId);
// Whether a row of the id (the last parameter) meets the conditions.
QString matches(const QString& storedName, const QString& where);
// The update of the columns of the row of an id and revision (the last two
// parameters), counting the revision up.
QString update(const QString& storedName, const QStringList& columns);
// The delete of the row of an id and revision.
QString remove(const QString& storedName);
// The highest value of a column.
QString maximum(const QString& storedName, const QString& column);

}  // namespace tablequery
}  // namespace db
