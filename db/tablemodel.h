#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include "db/datasource.h"

namespace db {

// The records of a data source's table for a grid: one row per record in the
// table's order, one column per visible field, the display texts of the
// fields. Rows are read through the table's page cache without moving its
// cursor.
class TableModel : public QAbstractTableModel {
  public:
    explicit TableModel(DataSource* source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The table's field index of a column, or -1.
    int fieldOfColumn(int column) const;

  private:
    void rebuild();
    QPointer<DataSource> m_source;
    QList<int> m_columns;  // field indexes of the visible fields
    int m_rows = 0;
};

}  // namespace db
