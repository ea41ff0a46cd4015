#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

#include "db/bulkinsert.h"
#include "tools/csv.h"

namespace db {
class Field;
class Table;
}  // namespace db

// The fields of a CSV file on their way into a table.
namespace tools {

// A field's value from its CSV text, as Field::setValue takes it, refusing
// what the table layer would store otherwise than written: a text it would
// cut (at the size, or at a NUL on the server), a picture that is not
// base64. An empty text is an empty value (null), as the layer stores an
// empty field.
QVariant CsvFieldValue(const db::Field& field, const QString& text);

// The rows of a file straight into a table that numbers nothing itself
// (db::BulkInsert::fits), each with the rules of a post. A field in its usual
// written form is given from the file's bytes (the write hook gets it as
// read back from them); any other form goes the way of a post
// (CsvFieldValue, Field::coerce), which also words the refusals: the stored
// values and the messages are those of a post.
class CsvBulkWriter {
  public:
    // The table open; columns: the file's fields, in its order.
    CsvBulkWriter(db::Table& table, const QList<db::Field*>& columns);
    void insert(const CsvBytesRecord& record);

  private:
    struct Column {
        db::Field* field = nullptr;
        db::FieldType type = db::FieldType::Text;
        int size = 0;
        QByteArray trueWord;
        QByteArray falseWord;
    };
    bool setPlain(int at, const Column& column, QByteArrayView bytes);

    db::BulkInsert m_insert;
    std::vector<Column> m_columns;  // the file's
};

}  // namespace tools
