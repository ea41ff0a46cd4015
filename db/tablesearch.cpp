// Key search on the current index: a binary search over the keyset that
// reads only the keys of the records it probes.

#include <algorithm>
#include <limits>

#include "db/collation.h"
#include "db/hiddencolumns.h"
#include "db/table.h"

namespace db {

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

QVariantList Table::keyOf(const CachedRecord& record) const {
    QVariantList key;
    for (const OrderColumn& o : m_order) key << valueOf(record, o.field);
    return key;
}

QVariantList Table::keyAt(int position) {
    const qint64 id = m_keys.idAt(position);
    if (const CachedRecord* record = cachedAt(position)) return keyOf(*record);
    if (const QVariantList* key = m_records.findKey(id)) return *key;
    loadKeys({position});
    return *m_records.findKey(id);
}

KeyAccess Table::keyAccess() {
    return KeyAccess{[this](const std::vector<int>& positions) { loadKeys(positions); },
                     [this](int position) { return keyAt(position); },
                     [this](const QVariantList& a, const QVariantList& b, int fields) {
                         return compareIndexKeys(a, b, fields);
                     }};
}

// Reads the keys of the records at the positions that are not known yet, in
// one query (a fixed number of marks, so the statement is prepared once).
void Table::loadKeys(const std::vector<int>& positions) {
    std::vector<qint64> wanted;
    for (int p : positions) {
        const qint64 id = m_keys.idAt(p);
        if (!cachedAt(p) && !m_records.findKey(id)) wanted.push_back(id);
    }
    if (wanted.empty()) return;
    m_records.makeRoomForKeys(wanted.size());
    QList<FieldType> types;
    for (const OrderColumn& o : m_order) types << field(o.field).type();
    const QueryTable table = queryTable();
    constexpr std::size_t batch = KeySet::kKeyBatch;
    for (std::size_t start = 0; start < wanted.size(); start += batch) {
        const std::vector<qint64> ids(
            wanted.begin() + static_cast<std::ptrdiff_t>(start),
            wanted.begin() + static_cast<std::ptrdiff_t>(std::min(start + batch, wanted.size())));
        const tablequery::Statement statement =
            tablequery::keysByIds(table, ids, KeySet::kKeyBatch);
        for (const QVariantList& row :
             m_connection->queryRecords(statement.sql, statement.params, 1, types)) {
            m_records.storeKey(row.value(0).toLongLong(), row.mid(1));
        }
    }
    // A row another user deleted meanwhile has empty keys.
    for (qint64 id : wanted) {
        if (!m_records.findKey(id)) m_records.storeKey(id, QVariantList(m_order.size()));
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

// Made once per index and columns rather than per search.
const QString& Table::seekSql(const std::shared_ptr<const Projection>& selected, int keyFields,
                              bool withId) {
    KeptSeek& kept = m_seekSql;
    const auto sameOrder = [&] {
        if (kept.order.size() != m_order.size()) return false;
        for (qsizetype i = 0; i < m_order.size(); ++i) {
            if (kept.order[i].field != m_order[i].field ||
                kept.order[i].descending != m_order[i].descending)
                return false;
        }
        return true;
    };
    if (kept.projection != selected || kept.keyFields != keyFields || kept.withId != withId ||
        kept.storedName != m_storedName || !sameOrder()) {
        kept.sql = tablequery::seek(queryTable(), selected->selectList, keyFields, withId);
        kept.projection = selected;
        kept.order = m_order;
        kept.storedName = m_storedName;
        kept.keyFields = keyFields;
        kept.withId = withId;
    }
    return kept.sql;
}

// The position a search finds, sought in the index in one statement and
// placed by the keyset's samples (KeySet::seekPosition). -1 when it is not
// there (another user changed the table since the keyset was read) or the
// search cannot be put so.
int Table::seekPosition(const QVariantList& key, int keyFields, qint64 id) {
    if (m_order.isEmpty() || !rangePaging()) return -1;
    if (!m_keys.placeable()) return -1;
    if (id >= 0 && keyFields != static_cast<int>(m_order.size())) return -1;
    for (int i = 0; i < keyFields; ++i) {
        if (key.value(i).isNull()) return -1;  // compares as unknown in SQL
    }
    QVariantList params;
    for (int i = 0; i < keyFields; ++i) {
        const OrderColumn& o = m_order[i];
        params << m_connection->dialect().toStorage(field(o.field).type(), key[i]);
    }
    // Every stored field: one row, and the record found needs no second read.
    const std::shared_ptr<const Projection> selected = m_wholeProjection;
    std::shared_ptr<const RowSet> rows;
    if (id >= 0 && !m_connection->dialect().seeksRowValues()) {
        // The key and id as a range page's bound, sought level by level.
        params << id;
        rows = queryKeyLevels(tablequery::PageQuery::After, params, *selected, 1);
    } else {
        if (id >= 0) params << id;
        rows = m_connection->queryRowSet(seekSql(selected, keyFields, id >= 0), params, 2,
                                         selected->types);
    }
    const qint64 found = rows->rowCount() == 0 ? -1 : rows->integer(0, 0);
    const int position = m_keys.seekPosition(key, keyFields, id, found, keyAccess());
    if (position >= 0 && found >= 0 && !cachedAt(position)) storePage(rows, selected, 1);
    return position;
}

// The first position whose key is not below the given one (the first
// keyFields fields; with an id, equal keys order by id).
int Table::lowerBound(const QVariantList& key, int keyFields, qint64 id) {
    if (const int sought = seekPosition(key, keyFields, id); sought >= 0) return sought;
    return m_keys.lowerBound(key, keyFields, id, keyAccess());
}

int Table::positionFor(qint64 id, const CachedRecord& record) {
    if (m_order.isEmpty()) return m_keys.insertionPlace(id);
    const QVariantList key = keyOf(record);
    if (const int known = placeKnown(key, id); known >= 0) return known;
    if (!isEmpty()) {
        // One probe of the last record settles a key that sorts last
        // without a search.
        keyAt(recordCount() - 1);
        if (const int known = placeKnown(key, id); known >= 0) return known;
    }
    return lowerBound(key, static_cast<int>(m_order.size()), id);
}

// The place of a key and id among the records around the cursor that are
// in the cache, found without a read; -1 when it falls outside them. A post
// near the record it was inserted at lands there.
int Table::placeAmongCached(const QVariantList& key, qint64 id) {
    if (isEmpty()) return 0;
    const int count = recordCount();
    const int anchor = std::clamp(m_position, 0, count - 1);
    const auto cached = [&](int position) -> const CachedRecord* {
        const CachedRecord* r = cachedAt(position);
        return r && r->revision >= 0 ? r : nullptr;
    };
    if (!cached(anchor)) return -1;
    // A page either way: the run a grid shows or a scan has just read.
    const int reach = m_records.sizes().page;
    int lo = anchor;
    int hi = anchor;
    while (lo > 0 && anchor - lo < reach && cached(lo - 1)) --lo;
    while (hi < count - 1 && hi - anchor < reach && cached(hi + 1)) ++hi;
    const int fields = static_cast<int>(m_order.size());
    const auto below = [&](int position) {
        const int c = compareIndexKeys(keyOf(*cached(position)), key, fields);
        return c < 0 || (c == 0 && m_keys.idAt(position) < id);
    };
    if (below(hi)) return hi == count - 1 ? count : -1;
    if (!below(lo)) return lo == 0 ? 0 : -1;
    // below(lo) and not below(hi): the place is in (lo, hi].
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (below(mid))
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

int Table::placeKnown(const QVariantList& key, qint64 id) {
    if (const int cached = placeAmongCached(key, id); cached >= 0) return cached;
    // New records mostly sort last (a new date, a higher number).
    const int last = recordCount() - 1;
    QVariantList lastKey;
    if (const CachedRecord* record = cachedAt(last); record && record->revision >= 0)
        lastKey = keyOf(*record);
    else if (const QVariantList* known = m_records.findKey(m_keys.idAt(last)))
        lastKey = *known;
    if (lastKey.isEmpty()) return -1;
    const int c = compareIndexKeys(lastKey, key, static_cast<int>(m_order.size()));
    return c < 0 || (c == 0 && m_keys.idAt(last) < id) ? recordCount() : -1;
}

Table::PlaceQuery Table::placeQuery() {
    PlaceQuery place;
    // The new row's id is the highest yet: the place the keys show with it
    // is its place unless the backend numbered it otherwise (checked after).
    const QVariantList key = keyOf(m_current);
    const int fields = static_cast<int>(m_order.size());
    if (!m_order.isEmpty()) place.known = placeKnown(key, std::numeric_limits<qint64>::max());
    place.key = key;
    const QString newId = m_connection->insertedRowIdSql(m_storedName);
    if (newId.isEmpty()) return place;
    QStringList parts;
    bool seekable = !m_order.isEmpty() && place.known < 0 && rangePaging() && m_keys.placeable() &&
                    m_connection->dialect().seeksRowValues();
    for (int i = 0; seekable && i < fields; ++i) seekable = !key.value(i).isNull();
    if (seekable) {
        // The seek of the record after the key and the new row's id, which
        // stands for the statement's last mark.
        QString seek = tablequery::seek(queryTable(), kRowIdSql, fields, true);
        seek.replace(seek.lastIndexOf(u'?'), 1, newId);
        parts << u'(' + seek + u')';
        for (int i = 0; i < fields; ++i)
            place.params << m_connection->dialect().toStorage(field(m_order[i].field).type(),
                                                              key[i]);
        place.seeks = true;
    }
    QVariantList whereParams;
    const QString where = whereClause(&whereParams);
    if (!where.isEmpty()) {
        QString test = tablequery::matches(m_storedName, where);
        test.replace(test.lastIndexOf(u'?'), 1, newId);
        parts << QStringLiteral("EXISTS (") + test + u')';
        place.params << whereParams;
        place.tests = true;
    }
    if (!parts.isEmpty()) place.sql = QStringLiteral("SELECT ") + parts.join(QStringLiteral(", "));
    return place;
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
