#pragma once

#include <QLabel>

namespace db {
class DataSource;
}

namespace ui {

class FieldLink;

// The display text of a field of the current record, read-only, as plain
// text (a field's value is never taken for markup).
class DBText : public QLabel {
    Q_OBJECT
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
