#pragma once

#include <QList>

class QWidget;

namespace db {
class DataSource;
}

namespace ui {

// Binds a whole form at once: every data-aware control in the widget tree
// (the root included) that names a field in its dataField gets the data
// source, and so does every control bound to a source as a whole (grid,
// navigator: a dataSource and no dataField). A control with an empty
// dataField is left as it is. nullptr unbinds them all. Returns the
// controls bound, in tree order.
QList<QWidget*> BindPage(QWidget* root, db::DataSource* source);

// The controls BindPage would bind, without binding them.
QList<QWidget*> BindableControls(QWidget* root);

}  // namespace ui
