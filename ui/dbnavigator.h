#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "db/datasource.h"

class QToolButton;

namespace ui {

// The record buttons of a data source's table, flat, in this order: first,
// prior, next, last, insert, delete, edit, post, cancel, refresh. Each is
// enabled only where it can act: moves not past the ends, insert, delete and
// edit not on a read-only table, post and cancel only while a record is
// edited. The buttons take no focus, so a bound edit keeps its typed text
// until the table asks for it. Deleting asks nothing here (the table's own
// rule asks). A silent cancel by the table's events stays silent; any other
// failure is shown in the error box.
class DBNavigator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(db::DataSource* dataSource READ dataSource WRITE setDataSource)
  public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

    explicit DBNavigator(QWidget* parent = nullptr);
    ~DBNavigator() override;

    db::DataSource* dataSource() const { return m_source; }
    void setDataSource(db::DataSource* source);

    QToolButton* button(Button which) const { return m_buttons.value(which); }
    // What a click on the button does.
    void act(Button which);

  private:
    void updateButtons();

    QPointer<db::DataSource> m_source;
    QList<QToolButton*> m_buttons;
    QList<QMetaObject::Connection> m_connections;
};

}  // namespace ui
