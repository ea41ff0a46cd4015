#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTableView>

#include "db/datasource.h"

namespace db {
class TableModel;
}

namespace ui {

// The records of a data source's table, one row each, the visible fields in
// table order as columns with the fields' display labels as titles. The grid
// is read-only; its selection is the whole row of the table's current
// record, kept visible when the grid loses the focus, and choosing a row
// (mouse or keys) moves the table there. Column widths start from each
// field's display width in characters of the grid's font and can be
// changed by the user. Tab leaves the grid, as it leaves any other control.
class DBGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(db::DataSource* dataSource READ dataSource WRITE setDataSource)
  public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    db::DataSource* dataSource() const { return m_source; }
    void setDataSource(db::DataSource* source);

    // The title row.
    void setShowHeader(bool show);
    bool showHeader() const;
    void setShowGridLines(bool show) { setShowGrid(show); }
    // The indicator column at the left of the rows.
    void setShowRowIndicator(bool show);

    // The width of a column for a field shown `characters` wide under the
    // title (the title counts only while the title row is shown).
    int columnWidthFor(int characters, const QString& title) const;

    // The row is what is chosen: the grid scrolls to a row, never sideways
    // to a cell; only the user scrolls the columns.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  protected:
    void changeEvent(QEvent* event) override;
    // A click that took the focus from a control whose value was refused
    // does not choose a row: the record stays, and the refusal is told once.
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void modelReset();
    void followTable();
    void rowChosen(int row);
    void fitColumns(bool always);
    void keepSelectionColours();
    void fitRowHeight();

    QPointer<db::DataSource> m_source;
    db::TableModel* m_model = nullptr;
    QList<QMetaObject::Connection> m_connections;
    QList<int> m_fittedFields;
    bool m_following = false;
};

}  // namespace ui
