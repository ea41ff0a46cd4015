#pragma once

#include <QCheckBox>

#include "db/datasource.h"

namespace ui {

class FieldLink;

// A check box bound to a boolean field: checked when the field is true.
// A click on a writable table puts it into edit state and sets the field to
// true or false at once; on a closed or read-only table a click changes
// nothing.
class DBCheckBox : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(db::DataSource* dataSource READ dataSource WRITE setDataSource)
    // The field the control shows; a page binder binds every control that names one.
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
  public:
    explicit DBCheckBox(QWidget* parent = nullptr);
    explicit DBCheckBox(const QString& text, QWidget* parent = nullptr);
    ~DBCheckBox() override;

    db::DataSource* dataSource() const;
    void setDataSource(db::DataSource* source);
    QString dataField() const;
    void setDataField(const QString& name);

  protected:
    void nextCheckState() override;

  private:
    void reload();
    FieldLink* m_link;
};

}  // namespace ui
