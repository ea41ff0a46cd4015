#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "db/connection.h"
#include "db/datasource.h"
#include "db/field.h"
#include "db/keyset.h"
#include "db/recordcache.h"
#include "db/tabledef.h"
#include "db/tableevent.h"
#include "db/tableopening.h"
#include "db/tablequery.h"
#include "db/types.h"

namespace db {

class BulkInsert;
class DataSource;
class Session;

// A record as post() or remove() has just written it, values in the
// program's field order: `before` as read (null for a new record), `after` as
// stored (null for a deleted one).
struct RecordWrite {
    Connection& connection;
    qint64 id;
    const QVariantList* before;
    const QVariantList* after;
};

// The events of a table, one handler each (a second is refused). A handler
// cancels the operation silently by throwing db::Abort.
struct TableEvents {
    TableEvent<void(Table&)> onNewRecord{"onNewRecord"};
    TableEvent<void(Table&)> beforeInsert{"beforeInsert"};
    TableEvent<void(Table&)> afterInsert{"afterInsert"};
    TableEvent<void(Table&)> beforePost{"beforePost"};
    TableEvent<void(Table&)> afterPost{"afterPost"};
    TableEvent<void(Table&)> beforeDelete{"beforeDelete"};
    TableEvent<void(Table&)> afterDelete{"afterDelete"};
    TableEvent<void(Table&)> afterOpen{"afterOpen"};
    TableEvent<void(Table&)> afterScroll{"afterScroll"};
    TableEvent<void(Table&)> beforeCancel{"beforeCancel"};
    TableEvent<void(Table&)> onCalcFields{"onCalcFields"};
    TableEvent<void(Table&, Field&)> onFieldChange{"onFieldChange"};
    // The number field (TableDef::numberField) of a record being inserted
    // holds a number another record already has: the handler gives the
    // record a higher number and returns true to try again.
    TableEvent<bool(Table&)> onNumberTaken{"onNumberTaken"};
    // Runs right after the write, inside a transaction the table opens for
    // it (a savepoint within one already open): what the handler writes
    // stands or falls with the record, and a throw undoes both.
    TableEvent<void(Table&, const RecordWrite&)> afterWrite{"afterWrite"};
};

// A table of a session's database, in the manner of the suite's client: a
// cursor over the records in the order of the current index, filtered by the
// filter text and the master link, with one record buffer for editing.
//
// Opening, filtering and changing the index read the ordered ids of the
// matching rows only (the keyset); records are fetched in pages (by key
// range when read in order, else by id) carrying the fields read so far, and
// cached, so a large table never sits in memory whole. Every post writes
// only the revision it read: a record another user changed or deleted in
// between fails the post with ConflictError and nothing is written.
//
// Its parts: the keyset (KeySet), the records read so far (RecordCache),
// the statements (tablequery) and the hold on the stored table while open
// (TableOpening). The table ties them together: the cursor, editing and
// posting, the events and the notices to its data sources.
class Table {
  public:
    Table(Session& session, const TableDef& def);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const TableDef& def() const { return *m_def; }
    Session& session() { return *m_session; }
    QString objectName() const { return QString::fromUtf8(m_def->objectName); }
    QString tableName() const { return QString::fromUtf8(m_def->tableName); }

    // Properties that can change only while the table is closed.
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& name);
    bool exclusive() const { return m_exclusive; }
    void setExclusive(bool exclusive);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // The current index; empty: insertion order. Setting a name the table
    // does not have throws db::Error (when open).
    QString indexName() const { return m_indexName; }
    void setIndexName(const QString& name);
    // The logical index names the stored table has.
    QStringList indexNames();
    // Adds an index over the fields (";"-separated); requires an exclusive
    // opening. Options: "unique", "descending" (comma-separated).
    void addIndex(const QString& name, const QString& fields, const QString& options = QString());

    QString filterText() const { return m_filterText; }
    // Parses the text at once; throws db::Error when it does not parse or
    // names an unknown field (the old filter stays).
    void setFilterText(const QString& text);
    bool filtered() const { return m_filtered; }
    void setFiltered(bool filtered);

    // Follows the current record of the master's data source: only records
    // whose detail fields equal the master's fields are in the table.
    void setMasterSource(DataSource* master, const QString& masterFields,
                         const QString& detailFields);
    DataSource* masterSource() const { return m_master; }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    bool active() const { return m_state != TableState::Inactive; }
    TableState state() const { return m_state; }
    void open();
    void close();
    void setActive(bool active) { active ? open() : close(); }
    // Reads the keyset again, keeping the current record where it still is.
    void refresh();

    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return m_keys.empty(); }
    int recordCount() const { return m_keys.size(); }
    // The current position, 0-based; -1 without a current record.
    int recNo() const { return m_position; }
    void setRecNo(int position);

    void edit();
    // A field of the record being edited or inserted was given another value
    // since the edit began (what the new-record rule set does not count).
    bool modified() const { return m_modified; }
    void insert();
    void append();
    void post();
    // A new record (after insert() or append()) written through the bulk
    // insert, with the rules of post(): the beforePost and afterPost events,
    // the required fields, the write hook. It is not placed among the
    // records nor cached: for many records in one open transaction, the
    // table read again before anyone browses it (db/tablebulkpost.cpp).
    void postThrough(BulkInsert& insert);
    void cancel();
    void remove();

    // Key search on the current index: an exact match makes that record
    // current and gives true; the nearest search goes to the first record at
    // or after the key.
    bool findKey(const QVariantList& values);
    void findNearest(const QVariantList& values);

    QList<Field*> fields();
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    Field& field(int index) { return *m_fields[static_cast<std::size_t>(index)]; }
    const Field& field(int index) const { return *m_fields[static_cast<std::size_t>(index)]; }
    Field* findField(const QString& name);
    // Throws db::Error for a field the table does not have.
    Field& fieldByName(const QString& name);

    TableEvents& events() { return m_events; }

    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

    // The highest value of a field over every stored row, whatever the
    // filter and the master link; null for an empty table.
    QVariant storedMaximum(const QString& fieldName);

    // A value of the record at a position, without moving the cursor (grids).
    QVariant valueAt(int position, int fieldIndex);

    // For the fields: the value of the current record buffer.
    QVariant bufferValue(int fieldIndex) const;
    void setBufferValue(int fieldIndex, const QVariant& value);

  private:
    friend class DataSource;

    // table.cpp: properties, opening, the cursor, observers.
    void requireInactive(const char* what) const;
    void requireActive() const;
    // A write changes the keyset in place: it is read whole first.
    void requireWritable();
    void checkBrowse();
    void updateRecordFromControls();
    Connection& connection();
    void buildFields();
    void resolveColumns();
    // With the stored tables known (at the opening), they are not read again.
    QList<OrderColumn> orderColumns(const QString& index, const QStringList* tables = nullptr);
    // The one place the cursor is put: the position and both flags, then
    // the record there is made current (with loadRecord; else only the
    // flags changed and the current record stays).
    void placeCursor(int position, bool bof, bool eof, bool loadRecord = true);
    // At the first record (none in an empty table), BOF set.
    void placeAtFirst();
    void clearRecords();
    void notify(void (DataSource::*signal)());
    void notifyData();
    void notifyRecord();
    void notifyState();
    void attach(DataSource* source);
    void detach(DataSource* source);
    void followMaster() noexcept;
    void masterMoved();
    bool masterHasNoRecord() const;
    void afterScrollEvent();

    // tablepages.cpp: the keyset and the records read by pages.
    QueryTable queryTable() const;
    QString whereClause(QVariantList* params);
    std::shared_ptr<const Projection> makeProjection(bool whole) const;
    std::shared_ptr<const Projection> projection();
    std::shared_ptr<const RowSet> queryByIds(const std::vector<qint64>& ids,
                                             const Projection& projection) const;
    void readWhole(RecordPage& page) const;
    void loadKeyset();
    bool readFirstPage(const QString& where, const QVariantList& params, const QString& keysetSql,
                       const QString& wholeTable);
    void readRestOfKeyset(const QString& sql, const QVariantList& params, const QString& wholeTable,
                          int count);
    // A condition leaving at least this many pages of rows has its first
    // page found by walking the index (reading rows until the page is full)
    // sooner than by testing every row.
    static constexpr int kWalkIndexFrom = 4;
    void loadSamples();
    void reloadKeyset(qint64 keepId);
    const CachedRecord& recordAtPosition(int position);
    void fetchPage(int position);
    bool rangePaging() const;
    bool rangeBound(int position, QVariantList* params);
    bool pageBound(int start, bool orBefore, QVariantList* params);
    void readAhead(int from, const Projection& selected);
    // The forward pages a sequential read asks for ahead at most.
    static constexpr int kReadAhead = 4;
    const QString& pageSql(tablequery::PageQuery kind, int equal, const Projection& projection);
    std::shared_ptr<const RowSet> queryRange(tablequery::PageQuery kind, const QVariantList& bound,
                                             const Projection& projection);
    std::shared_ptr<const RowSet> queryKeyLevels(tablequery::PageQuery kind,
                                                 const QVariantList& bound,
                                                 const Projection& projection, int limit);
    bool fetchRange(int position);
    void fetchByIds(int start, int end);
    CachedRecord readRecord(const QVariantList& row) const;
    CachedRecord blankRecord(qint64 id, qint64 revision) const;
    void storePage(const std::shared_ptr<const RowSet>& rows,
                   const std::shared_ptr<const Projection>& projection, int count);
    // The rows of a forward range page as the records of the positions from
    // `start` on.
    void storeRun(int start, const std::shared_ptr<const RowSet>& rows,
                  const std::shared_ptr<const Projection>& projection, int count);
    // The cached record of the keyset's position, or null.
    const CachedRecord* cachedAt(int position) const;
    QVariant valueOf(const CachedRecord& record, int fieldIndex) const;
    void materialize(CachedRecord& record) const;
    void loadCurrent();
    void clearCache();
    void calcFields();
    void storeInCache(CachedRecord record);
    CachedRecord fetchOne(qint64 id);

    // tablesearch.cpp: key search on the current index.
    KeyAccess keyAccess();
    QVariantList keyAt(int position);
    void loadKeys(const std::vector<int>& positions);
    QVariantList searchKey(const QVariantList& values);
    int compareIndexKeys(const QVariantList& a, const QVariantList& b, int fields) const;
    QVariantList keyOf(const CachedRecord& record) const;
    const QString& seekSql(const std::shared_ptr<const Projection>& selected, int keyFields,
                           bool withId);
    int seekPosition(const QVariantList& key, int keyFields, qint64 id);
    int lowerBound(const QVariantList& key, int keyFields, qint64 id);
    int positionFor(qint64 id, const CachedRecord& record);
    int placeAmongCached(const QVariantList& key, qint64 id);
    // The place of a key and id that the keys read so far show (the cached
    // page around the cursor, the last key), without a read; -1 when it
    // takes a search.
    int placeKnown(const QVariantList& key, qint64 id);
    // The query sent behind a new record's insert, in the same round trip,
    // where the backend can name the new row in it: the record after the
    // new one's place when the keys read so far do not show it, and whether
    // the new one meets the filter and master link. Empty when the insert
    // needs nothing behind it (or the backend cannot).
    struct PlaceQuery {
        QString sql;
        QVariantList params;
        bool seeks = false;
        bool tests = false;
        QVariantList key;  // the new record's key before the insert
        int known = -1;    // the place the keys showed for it then
    };
    PlaceQuery placeQuery();
    static int compareValues(const QVariant& a, const QVariant& b, FieldType type);

    // tablepost.cpp: editing and posting.
    void setState(TableState state);
    // The position a posted record takes in the keyset (where the cursor
    // goes), or near the cursor when it no longer meets the conditions.
    int placeId(qint64 id, bool isNew);
    // The position of a new record, from the answer to its PlaceQuery.
    int placeNew(qint64 id, const PlaceQuery& query, const Rows& answer);
    // The position of an edited record whose index fields kept their values.
    int keepPlace(qint64 id);
    void eraseFromKeyset(int position);
    bool indexFieldsChanged() const;
    bool matchesConditions(qint64 id);
    // The stored columns and values of the record buffer; with onlySet, the
    // empty ones are left out (a new record's columns are empty unless set).
    void writeValues(QStringList* columns, QVariantList* values, bool onlySet = false) const;
    // Inserts the record buffer's values, with its PlaceQuery behind; the
    // number the backend gave the auto-increment column in *autoNumber.
    qint64 insertNumbered(QStringList columns, QVariantList values, const QString& autoColumn,
                          PlaceQuery* place, Rows* placeAnswer, qint64* autoNumber);
    // The refusal of a record whose number another record has: one wording
    // for every numbered table, whichever way the database said it.
    Error numberTaken();

    Session* m_session;
    const TableDef* m_def;
    QString m_databaseName;
    bool m_exclusive = false;
    bool m_readOnly = false;
    int m_timeoutMs;
    QString m_indexName;
    QString m_filterText;
    bool m_filtered = false;
    QString m_filterSql;
    QVariantList m_filterParams;
    QPointer<DataSource> m_master;
    QStringList m_masterFields;
    QStringList m_detailFields;
    int m_tag = 0;

    TableState m_state = TableState::Inactive;
    std::shared_ptr<Connection> m_connection;
    std::unique_ptr<TableOpening> m_opening;  // while open
    QString m_storedName;
    QStringList m_columns;  // stored column per field; empty for calculated ones
    std::shared_ptr<const Projection> m_wholeProjection;  // every stored field
    std::shared_ptr<const Projection> m_projection;       // of the fields read; null until rebuilt
    // The fields read since the table opened: pages select only those.
    mutable std::vector<char> m_read;
    mutable bool m_anyRead = false;
    mutable bool m_readGrew = false;
    QList<OrderColumn> m_order;  // of the current index

    std::vector<std::unique_ptr<Field>> m_fields;
    KeySet m_keys;
    int m_position = -1;
    bool m_eof = true;
    bool m_bof = true;
    CachedRecord m_current;   // the current record, or the one being edited
    CachedRecord m_original;  // as read, while editing
    int m_insertPosition = -1;
    bool m_inCalcFields = false;

    int m_nextPage = 0;  // the position a sequential read asks for next
    int m_pageStart =
        -1;  // the first position of the page read last; reading back asks for the one before
    // By PageQuery, then key level + 1, for the current index; empty until used.
    std::vector<QString> m_pageSql[4];
    // The seek's text, kept with what it was made from, so a change of
    // index, columns or table makes it again.
    struct KeptSeek {
        std::shared_ptr<const Projection> projection;
        QList<OrderColumn> order;
        QString storedName;
        int keyFields = -1;
        bool withId = false;
        QString sql;
    };
    KeptSeek m_seekSql;
    RecordCache m_records;
    bool m_modified = false;
    std::unique_ptr<QObject> m_masterContext;

    TableEvents m_events;
    QList<DataSource*> m_sources;
    int m_disabled = 0;
    bool m_changedWhileDisabled = false;
};

}  // namespace db
