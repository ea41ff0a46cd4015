#pragma once

#include <QPlainTextEdit>

#include "db/datasource.h"

namespace ui {

class FieldLink;

// A multi-line text bound to a memo (or text) field. Typing puts the table
// into edit state; the text goes into the field when the memo loses the
// focus and when the table asks its controls before a post or a move. Esc
// gives back the field's text. Read-only while the table is closed or
// read-only or the field calculated.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(db::DataSource* dataSource READ dataSource WRITE setDataSource)
    // The field the control shows; a page binder binds every control that names one.
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
  public:
    explicit DBMemo(QWidget* parent = nullptr);
    ~DBMemo() override;

    db::DataSource* dataSource() const;
    void setDataSource(db::DataSource* source);
    QString dataField() const;
    void setDataField(const QString& name);

    bool pending() const { return m_pending; }
    // Writes the pending text now; false when it was refused (the user has
    // been told).
    bool writeField();

  protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void edited();
    void reload();
    void updateReadOnly();

    FieldLink* m_link;
    bool m_pending = false;
    bool m_loading = false;
    bool m_writing = false;
    bool m_crlf = false;  // the stored text ends its lines with CR LF
};

}  // namespace ui
