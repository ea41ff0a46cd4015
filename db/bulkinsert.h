#pragma once

#include <QByteArrayView>
#include <QList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

#include "db/tabledef.h"

namespace db {

class Connection;
class Field;
class PreparedInsert;
class Table;

// Many new records into one table through one prepared INSERT, each with
// the rules of a post (db/recordrules.h): the declared defaults for the
// fields a record does not set, the refusal of an empty required field in
// the post's words, the values in their stored form, and the table's write
// hook (the employees' history) with the new record. The cursor work of a
// post (the keyset, the record cache) is left out: nothing reads the table
// through it meanwhile. The records go into the transaction the caller has
// open on the table's connection, which commits or undoes them together.
//
// A record is built by setting its columns, then insert(); each insert()
// starts the next record afresh.
class BulkInsert {
  public:
    // Whether a table's records can go in this way: one that gives them no
    // numbers itself (no number field, no stored auto-increment field),
    // since a bulk insert does not number.
    static bool fits(const TableDef& def);

    // The table open, on the connection the caller's transaction is on;
    // `columns` are fields of the table that the records set, by their
    // place in the list.
    BulkInsert(Table& table, const QList<Field*>& columns);
    ~BulkInsert();
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    // A column's value as Field::setValue takes it, so coerced and refused
    // as in a post; null leaves the field empty.
    void setValue(int column, const QVariant& value);
    // A column's value given straight in its stored form, never empty
    // (UTF-8 text, an integer, a real, a picture's bytes); the write hook
    // gets it as the field reads it back from there.
    void setText(int column, QByteArrayView utf8);
    void setInteger(int column, qint64 value);
    void setReal(int column, double value);
    void setBlob(int column, QByteArrayView bytes);

    // Writes the record built so far; gives its row id. Throws db::Error,
    // and writes nothing, for an empty required field.
    qint64 insert();
    // Writes a whole record as the table's fields hold it, in their order
    // (Table::postThrough), whatever columns were given; the same checks
    // and the write hook with `values`.
    qint64 insertRecord(const QVariantList& values);

  private:
    struct Column {
        Field* field = nullptr;
        QVariant value;      // the default, as the field holds it
        QVariant stored;     // and as it is stored
        bool set = false;    // by the caller in this record
        bool empty = false;  // and left empty
    };
    Column& column(int at);
    Column& plain(int at);
    void keepForHook(const Column& c, const QVariant& stored);

    Table* m_table;
    std::shared_ptr<Connection> m_connection;
    std::vector<int> m_storedOf;   // per column given, its place in m_stored
    std::vector<Column> m_stored;  // the stored fields, in the table's order
    std::unique_ptr<PreparedInsert> m_insert;
    bool m_hook = false;
    QVariantList m_after;  // the new record's values, for the hook
};

}  // namespace db
