#pragma once

#include <QLabel>

#include "db/datasource.h"

namespace ui {

class FieldLink;

// The display text of a field of the current record, read-only, as plain
// text (a field's value is never taken for markup).
class DBText : public QLabel {
    Q_OBJECT
    Q_PROPERTY(db::DataSource* dataSource READ dataSource WRITE setDataSource)
    // The field the control shows; a page binder binds every control that names one.
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
  public:
    explicit DBText(QWidget* parent = nullptr);
    ~DBText() override;

    db::DataSource* dataSource() const;
    void setDataSource(db::DataSource* source);
    QString dataField() const;
    void setDataField(const QString& name);

  private:
    void reload();
    FieldLink* m_link;
};

}  // namespace ui
