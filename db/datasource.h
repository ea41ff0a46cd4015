#pragma once

#include <QObject>

namespace db {

class Table;
class Field;

// What bound controls and grids observe of a table: its data (the record
// set changed), the current record (moved or reloaded), a field's value and
// the state. While the table's controls are disabled nothing is signalled;
// enabling them signals one dataChanged.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    ~DataSource() override;

    Table* table() const { return m_table; }
    void setTable(Table* table);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

signals:
    // The record set changed (opened, closed, filtered, reordered, refreshed).
    void dataChanged();
    // Another record became current, or the current one was reloaded.
    void recordChanged();
    // A field of the current record got a new value.
    void fieldChanged(int fieldIndex);
    void stateChanged();
    // The record of the position was written, inserted or removed.
    void rowsChanged();

private:
    friend class Table;
    Table* m_table = nullptr;
    bool m_enabled = true;
};

}  // namespace db
