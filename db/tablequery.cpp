/*
 * Assembles SQL text from fragments that carry their own leading space, so a condition may be
 * empty or appended as it is. Stored names are quoted through q(), while the row id and revision
 * expressions go in verbatim. Field values stay out of the text: marks are bound by position, so
 * moving a condition changes the order in which callers must list parameters. keyset() and seek()
 * share orderBy(), because the table places a sought row in the keyset by that order.
 */
#include "db/tablequery.h"

#include <algorithm>

#include "db/hiddencolumns.h"

namespace db::tablequery {
namespace {
QString q(const QString& identifier) {
    return Dialect::quote(identifier);
}

QString marks(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i) list << QStringLiteral("?");
    return list.join(u',');
}

const QString& rowIdEquals() {
    static const QString text = QStringLiteral(" WHERE ") + kRowIdSql + QStringLiteral(" = ?");
    return text;
}

// The revision makes a write hit nothing when the row changed since it was read; Table::post() and
// Table::remove() take zero affected rows as the sign of that or of a deleted row.
const QString& rowIdAndRevisionEqual() {
    static const QString text = QStringLiteral(" WHERE ") + kRowIdSql +
                                QStringLiteral(" = ? AND ") + kRevisionSql + QStringLiteral(" = ?");
    return text;
}
}  // namespace

QString where(const QString& filterSql, const QStringList& linkColumns, bool noLinkedRecord) {
    QStringList parts;
    // Without the parentheses an OR in the filter would escape the link: a OR b with link c must
    // read (a OR b) AND c.
    if (!filterSql.isEmpty()) parts << u'(' + filterSql + u')';
    if (noLinkedRecord) {
        // No link marks are written here, so link values must not be bound either.
        parts << QStringLiteral("1 = 0");
    } else {
        for (const QString& column : linkColumns) parts << q(column) + QStringLiteral(" = ?");
    }
    return parts.isEmpty() ? QString()
                           : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QString orderBy(const QueryTable& table, bool filtered) {
    QStringList terms;
    // With a filter the index order would cost a row lookup per indexed row.
    const QString prefix = filtered ? table.dialect->sortOutsideIndex() : QString();
    for (const OrderColumn& o : table.order) {
        terms << prefix + q(table.columns[o.field]) +
                     (o.descending ? QStringLiteral(" DESC") : QString()) +
                     table.dialect->nullsFirst();
    }
    // The row id settles equal keys, so the order is total and each row has one definite place.
    terms << kRowIdSql;
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

QString keyset(const QueryTable& table, const QString& where, bool filtered) {
    return QStringLiteral("SELECT ") + kRowIdSql + QStringLiteral(" FROM ") + q(table.storedName) +
           where + orderBy(table, filtered);
}

QString selectList(const QStringList& columns) {
    // The id and revision come first, so a field's column in the result is its place in the list
    // plus two.
    QStringList list{kRowIdSql, kRevisionSql};
    for (const QString& c : columns) list << q(c);
    return list.join(QStringLiteral(", "));
}

// The index's descending flags are not read: forward means ascending in every term, as one row
// value comparison requires. Last and Before sort in reverse so that LIMIT keeps the rows nearest
// the end or bound, and they arrive in that reversed order.
QString page(const QueryTable& table, PageQuery kind, int equal, const QString& selectList,
             int pageSize, int rangePageSize) {
    const bool forward = kind == PageQuery::First || kind == PageQuery::After;
    const bool pastBound = kind == PageQuery::After || kind == PageQuery::Before;
    QStringList keys;
    QStringList terms;
    // The order of orderBy, or its reverse.
    for (const OrderColumn& o : table.order) {
        keys << q(table.columns[o.field]);
        terms << keys.last() + (forward ? table.dialect->nullsFirst()
                                        : QStringLiteral(" DESC") + table.dialect->nullsLast());
    }
    keys << kRowIdSql;
    terms << (forward ? keys.last() : keys.last() + QStringLiteral(" DESC"));
    const QString past = forward ? QStringLiteral(" > ") : QStringLiteral(" < ");
    QString sql =
        QStringLiteral("SELECT ") + selectList + QStringLiteral(" FROM ") + q(table.storedName);
    QString limit = QStringLiteral(" LIMIT %1").arg(pastBound ? rangePageSize : pageSize);
    if (pastBound) {
        QStringList conditions;
        if (equal < 0) {
            QStringList bound;
            for (qsizetype i = 0; i < keys.size(); ++i) bound << QStringLiteral("?");
            conditions << u'(' + keys.join(QStringLiteral(", ")) + u')' + past + u'(' +
                              bound.join(QStringLiteral(", ")) + u')';
        } else {
            // With key fields a and b, After and equal = 1 give a = ? AND b > ?; equal = 2 gives a
            // = ? AND b = ? and the row id past its mark. So equal may not exceed the number of
            // key fields.
            for (int i = 0; i < equal; ++i) conditions << keys[i] + QStringLiteral(" = ?");
            conditions << keys[equal] + past + u'?';
            limit = QStringLiteral(" LIMIT ?");
        }
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    }
    sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", ")) + limit;
    return sql;
}

Statement byIds(const QString& storedName, const QString& selectList,
                const std::vector<qint64>& ids, int fewMarks, int manyMarks) {
    // The list must not be empty, as front() and back() are undefined then.
    const qint64 first = ids.front();
    const qint64 lastId = ids.back();
    const auto count = static_cast<qint64>(ids.size());
    Statement s;
    s.sql = QStringLiteral("SELECT ") + selectList + QStringLiteral(" FROM ") + q(storedName);
    // The span alone proves nothing: 5, 5, 7 spans 2 with three ids, yet a range would also fetch
    // 6. The loop therefore checks each step.
    bool contiguous = lastId - first == count - 1;
    for (std::size_t i = 1; contiguous && i < ids.size(); ++i)
        contiguous = ids[i] == ids[i - 1] + 1;
    if (contiguous) {
        // The ids of insertion order are mostly consecutive: one range.
        s.sql += QStringLiteral(" WHERE ") + kRowIdSql + QStringLiteral(" BETWEEN ? AND ?");
        s.params << first << lastId;
    } else {
        // Always the same number of marks, so the statement is prepared once.
        const int size = count <= fewMarks ? fewMarks : manyMarks;
        // Ids 4 and 9 with four marks bind 4, 9, 9, 9; a repeated id in IN does not repeat its
        // row. Rows come in no set order.
        for (int i = 0; i < size; ++i)
            s.params << ids[static_cast<std::size_t>(std::min<qint64>(i, count - 1))];
        s.sql +=
            QStringLiteral(" WHERE ") + kRowIdSql + QStringLiteral(" IN (") + marks(size) + u')';
    }
    return s;
}

Statement keysByIds(const QueryTable& table, const std::vector<qint64>& ids, int marksCount) {
    // Table::loadKeys() takes column 0 as the id and the rest as the key, in index order.
    QStringList columns{kRowIdSql};
    for (const OrderColumn& o : table.order) columns << q(table.columns[o.field]);
    Statement s;
    s.sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
            QStringLiteral(" FROM ") + q(table.storedName) + QStringLiteral(" WHERE ") + kRowIdSql +
            QStringLiteral(" IN (") + marks(marksCount) + u')';
    for (int i = 0; i < marksCount; ++i)
        s.params << ids[std::min(static_cast<std::size_t>(i), ids.size() - 1)];
    return s;
}

QString byId(const QString& storedName, const QString& selectList) {
    return QStringLiteral("SELECT ") + selectList + QStringLiteral(" FROM ") + q(storedName) +
           rowIdEquals();
}

// Table::placeQuery() replaces the last question mark with the new row's id expression, so the
// id's mark must stay last in the text.
QString seek(const QueryTable& table, const QString& selectList, int keyFields, bool withId) {
    QStringList keys;
    QStringList bound;
    for (int i = 0; i < keyFields; ++i) {
        keys << q(table.columns[table.order[i].field]);
        bound << QStringLiteral("?");
    }
    if (withId) {
        keys << kRowIdSql;
        bound << QStringLiteral("?");
    }
    // The table is unfiltered here: the order is the index's own.
    return QStringLiteral("SELECT ") + selectList + QStringLiteral(" FROM ") + q(table.storedName) +
           QStringLiteral(" WHERE (") + keys.join(QStringLiteral(", ")) +
           (withId ? QStringLiteral(") > (") : QStringLiteral(") >= (")) +
           bound.join(QStringLiteral(", ")) + u')' + orderBy(table, false) +
           QStringLiteral(" LIMIT 1");
}

// The text continues with AND, so the condition must not be empty; callers handle that case
// before.
QString matches(const QString& storedName, const QString& where) {
    return QStringLiteral("SELECT 1 FROM ") + q(storedName) + where + QStringLiteral(" AND ") +
           kRowIdSql + QStringLiteral(" = ?");
}

QString update(const QString& storedName, const QStringList& columns) {
    QStringList sets;
    for (const QString& c : columns) sets << q(c) + QStringLiteral(" = ?");
    // This term also keeps SET valid when no column changed. Table::post() caches the old revision
    // plus one, so the step must stay 1.
    sets << kRevisionSql + QStringLiteral(" = ") + kRevisionSql + QStringLiteral(" + 1");
    return QStringLiteral("UPDATE ") + q(storedName) + QStringLiteral(" SET ") +
           sets.join(QStringLiteral(", ")) + rowIdAndRevisionEqual();
}

QString remove(const QString& storedName) {
    return QStringLiteral("DELETE FROM ") + q(storedName) + rowIdAndRevisionEqual();
}

// An empty table, or a column holding only NULL, still gives one row, with NULL in it.
QString maximum(const QString& storedName, const QString& column) {
    return QStringLiteral("SELECT MAX(") + q(column) + QStringLiteral(") FROM ") + q(storedName);
}

}  // namespace db::tablequery
