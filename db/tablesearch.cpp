// Key search on the current index: a binary search over the keyset that
// reads only the keys of the records it probes.

#include <algorithm>

#include "db/collation.h"
#include "db/table.h"

namespace db {
namespace {
constexpr std::size_t kMaxCachedKeys = 20000;
QString q(const QString& identifier) {
    return Dialect::quote(identifier);
}
}  // namespace

int Table::compareValues(const QVariant& a, const QVariant& b, FieldType type) {
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    switch (type) {
        case FieldType::Text:
        case FieldType::Memo:
            // The order of the text columns on both backends.
            return collation::compare(a.toString(), b.toString());
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime: {
            const QDateTime x = a.toDateTime();
            const QDateTime y = b.toDateTime();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        case FieldType::Picture: {
            const QByteArray x = a.toByteArray();
            const QByteArray y = b.toByteArray();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        default: {
            const double x = a.toDouble();
            const double y = b.toDouble();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
    }
}

QVariantList Table::keyOf(const Record& record) const {
    QVariantList key;
    for (const OrderColumn& o : m_order) key << valueOf(record, o.field);
    return key;
}

QVariantList Table::keyAt(int position) {
    const qint64 id = m_ids[static_cast<std::size_t>(position)];
    if (const auto it = m_cache.find(id); it != m_cache.end()) return keyOf(it->second);
    if (const auto it = m_keyCache.find(id); it != m_keyCache.end()) return it->second;
    loadKeys({position});
    return m_keyCache[id];
}

// Reads the keys of the records at the positions that are not known yet, in
// one query (a fixed number of marks, so the statement is prepared once).
void Table::loadKeys(const std::vector<int>& positions) {
    std::vector<qint64> wanted;
    for (int p : positions) {
        const qint64 id = m_ids[static_cast<std::size_t>(p)];
        if (m_cache.find(id) == m_cache.end() && m_keyCache.find(id) == m_keyCache.end())
            wanted.push_back(id);
    }
    if (wanted.empty()) return;
    if (m_keyCache.size() + wanted.size() > kMaxCachedKeys) m_keyCache.clear();
    QStringList columns{QStringLiteral("\"_rid\"")};
    QList<FieldType> types;
    for (const OrderColumn& o : m_order) {
        columns << q(m_columns[o.field]);
        types << field(o.field).type();
    }
    QStringList marks;
    for (std::size_t i = 0; i < kKeyBatch; ++i) marks << QStringLiteral("?");
    const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM ") + q(m_storedName) +
                        QStringLiteral(" WHERE \"_rid\" IN (") + marks.join(u',') + u')';
    for (std::size_t start = 0; start < wanted.size(); start += kKeyBatch) {
        QVariantList params;
        for (std::size_t i = 0; i < kKeyBatch; ++i)
            params << wanted[std::min(start + i, wanted.size() - 1)];
        for (const QVariantList& row : m_connection->queryRecords(sql, params, 1, types)) {
            m_keyCache[row.value(0).toLongLong()] = row.mid(1);
        }
    }
    // A row another user deleted meanwhile has empty keys.
    for (qint64 id : wanted) {
        if (m_keyCache.find(id) == m_keyCache.end()) m_keyCache[id] = QVariantList(m_order.size());
    }
}

// Two keys in the index's order over its first `fields` fields; empty
// values come first in either direction.
int Table::compareIndexKeys(const QVariantList& a, const QVariantList& b, int fields) const {
    for (int i = 0; i < fields; ++i) {
        const OrderColumn& o = m_order[i];
        int c = compareValues(a.value(i), b.value(i), field(o.field).type());
        if (o.descending && !a.value(i).isNull() && !b.value(i).isNull()) c = -c;
        if (c != 0) return c;
    }
    return 0;
}

// The position a search finds, sought in the index in one statement and
// placed by the samples: the record the index gives first at or after the
// key (after the key and id, with an id) is looked for only among the
// positions between the two samples around the key (or among all, in a
// small table). -1 when it is not there
// (another user changed the table since the keyset was read) or the search
// cannot be put so.
int Table::seekPosition(const QVariantList& key, int keyFields, qint64 id) {
    // Without samples (a table that grew since it was opened) the found
    // record is looked for among all positions while that is quick.
    constexpr int kUnsampled = 1 << 16;
    if (m_order.isEmpty() || !rangePaging()) return -1;
    if (m_samples.empty() && recordCount() > kUnsampled) return -1;
    if (id >= 0 && keyFields != static_cast<int>(m_order.size())) return -1;
    for (int i = 0; i < keyFields; ++i) {
        if (key.value(i).isNull()) return -1;  // compares as unknown in SQL
    }
    const auto below = [&](const Sample& s) {
        const int c = compareIndexKeys(s.key, key, keyFields);
        return c < 0 || (c == 0 && id >= 0 && s.id < id);
    };
    const auto after = std::partition_point(m_samples.begin(), m_samples.end(), below);
    const int lo = after == m_samples.begin() ? 0 : std::prev(after)->position + 1;
    const int hi = after == m_samples.end() ? recordCount() : after->position + 1;

    QStringList keys;
    QStringList marks;
    QVariantList params;
    for (int i = 0; i < keyFields; ++i) {
        const OrderColumn& o = m_order[i];
        keys << q(m_columns[o.field]);
        marks << QStringLiteral("?");
        params << m_connection->dialect().toStorage(field(o.field).type(), key[i]);
    }
    const std::shared_ptr<const Projection> selected = projection();
    std::shared_ptr<const RowSet> rows;
    if (id >= 0 && !m_connection->dialect().seeksRowValues()) {
        // The key and id as a range page's bound, sought level by level.
        params << id;
        rows = queryKeyLevels(PageQuery::After, params, *selected, 1);
    } else {
        if (id >= 0) {
            keys << QStringLiteral("\"_rid\"");
            marks << QStringLiteral("?");
            params << id;
        }
        // The table is unfiltered here: the order is the index's own.
        const QString sql =
            QStringLiteral("SELECT ") + selected->selectList + QStringLiteral(" FROM ") +
            q(m_storedName) + QStringLiteral(" WHERE (") + keys.join(QStringLiteral(", ")) +
            (id >= 0 ? QStringLiteral(") > (") : QStringLiteral(") >= (")) +
            marks.join(QStringLiteral(", ")) + u')' + orderClause() + QStringLiteral(" LIMIT 1");
        rows = m_connection->queryRowSet(sql, params, 2, selected->types);
    }
    if (rows->rowCount() == 0) return after == m_samples.end() ? recordCount() : -1;
    const qint64 found = rows->integer(0, 0);
    const auto begin = m_ids.begin() + lo;
    const auto end = m_ids.begin() + std::min(hi, recordCount());
    const auto at = std::find(begin, end, found);
    if (at == end) return -1;
    if (m_cache.find(found) == m_cache.end()) storePage(rows, selected, 1);
    return static_cast<int>(at - m_ids.begin());
}

// The first position whose key is not below the given one (the first
// keyFields fields; with an id, equal keys order by id).
int Table::lowerBound(const QVariantList& key, int keyFields, qint64 id) {
    if (const int sought = seekPosition(key, keyFields, id); sought >= 0) return sought;
    const auto below = [&](int position) {
        const int c = compareIndexKeys(keyAt(position), key, keyFields);
        return c < 0 || (c == 0 && id >= 0 && m_ids[static_cast<std::size_t>(position)] < id);
    };
    int lo = 0;
    int hi = recordCount();
    // Many probes per round trip: the keys of evenly spaced records are read
    // together and narrow the range to one gap between them.
    while (hi - lo > static_cast<int>(kKeyBatch)) {
        std::vector<int> probes;
        for (std::size_t j = 1; j <= kKeyBatch; ++j) {
            probes.push_back(
                lo + static_cast<int>((static_cast<qint64>(hi - lo) * static_cast<qint64>(j)) /
                                      static_cast<qint64>(kKeyBatch + 1)));
        }
        loadKeys(probes);
        int newLo = lo;
        int newHi = hi;
        for (int p : probes) {
            if (below(p)) {
                newLo = p + 1;
            } else {
                newHi = p;
                break;
            }
        }
        lo = newLo;
        hi = newHi;
    }
    std::vector<int> rest;
    for (int p = lo; p < hi; ++p) rest.push_back(p);
    loadKeys(rest);
    while (lo < hi && below(lo)) ++lo;
    return lo;
}

int Table::positionFor(qint64 id, const Record& record) {
    if (m_order.isEmpty()) {
        return static_cast<int>(std::lower_bound(m_ids.begin(), m_ids.end(), id) - m_ids.begin());
    }
    const QVariantList key = keyOf(record);
    const int fields = static_cast<int>(m_order.size());
    // New records mostly sort last (a new date, a higher number): one probe
    // of the last record settles that without a search.
    if (!m_ids.empty()) {
        const int last = recordCount() - 1;
        const int c = compareIndexKeys(keyAt(last), key, fields);
        if (c < 0 || (c == 0 && m_ids[static_cast<std::size_t>(last)] < id)) return recordCount();
    }
    return lowerBound(key, fields, id);
}

// The search key in the index fields' forms: as many fields as given.
QVariantList Table::searchKey(const QVariantList& values) {
    requireActive();
    checkBrowse();
    if (m_order.isEmpty())
        throw Error(QStringLiteral("Tabellen ") + tableName() +
                    QStringLiteral(" har ingen indeks å søke i"));
    const int n = std::min(static_cast<int>(values.size()), static_cast<int>(m_order.size()));
    QVariantList key;
    for (int i = 0; i < n; ++i) key << field(m_order[i].field).coerce(values[i]);
    return key;
}

bool Table::findKey(const QVariantList& values) {
    const QVariantList key = searchKey(values);
    const int n = static_cast<int>(key.size());
    const int position = lowerBound(key, n, -1);
    if (position >= recordCount()) return false;
    if (compareIndexKeys(keyAt(position), key, n) != 0) return false;
    setRecNo(position);
    return true;
}

void Table::findNearest(const QVariantList& values) {
    const QVariantList key = searchKey(values);
    const int position = lowerBound(key, static_cast<int>(key.size()), -1);
    if (position >= recordCount())
        last();
    else
        setRecNo(position);
}

}  // namespace db
