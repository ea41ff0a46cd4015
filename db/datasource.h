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
    // For a bound control in its updateRecord slot: the record cannot take
    // what the control holds (the control has told the user). The operation
    // that asked for the update stops with db::Abort.
    void refuseUpdate() { m_updateRefused = true; }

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
    // Before a post: bound controls write what they hold into the record.
    void updateRecord();

  private:
    friend class Table;
    Table* m_table = nullptr;
    bool m_enabled = true;
    bool m_updateRefused = false;
};

}  // namespace db
