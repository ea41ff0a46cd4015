#pragma once

#include <QLineEdit>

#include "db/datasource.h"
#include "ui/editmask.h"

namespace db {
class Field;
}

namespace ui {

class FieldLink;

// A line edit bound to a field of the current record. It shows the field's
// display text, and while it has the focus on a writable table the text to
// edit (numbers without grouping or currency). Typing puts the table into
// edit state; the typed text goes into the field on Return, when the edit
// loses the focus and when the table asks its controls before a post or a
// move. A value the field refuses is shown in the error box, the typed text
// stays and the focus stays in the edit; Esc gives back the field's text.
// Read-only while the table is closed or read-only or the field calculated.
class DBEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(db::DataSource* dataSource READ dataSource WRITE setDataSource)
    // The field the control shows; a page binder binds every control that names one.
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
  public:
    explicit DBEdit(QWidget* parent = nullptr);
    ~DBEdit() override;

    db::DataSource* dataSource() const;
    void setDataSource(db::DataSource* source);
    QString dataField() const;
    void setDataField(const QString& name);

    // Typed text waits to be written to the field.
    bool pending() const { return m_pending; }
    // Writes the pending text now; false when it was refused (the user has
    // been told).
    bool writeField();

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void edited();
    void reload();
    void updateReadOnly();
    void applyMask();
    QString typedText() const;
    bool refuse(const QString& text);
    void keepFocus();

    FieldLink* m_link;
    QString m_appliedMask;
    EditMask m_mask;
    bool m_pending = false;
    bool m_writing = false;
};

// The text a field is edited in: numbers plainly, without grouping or a
// currency word, so that it reads back; other types as they are shown.
QString editTextOf(const db::Field& field);

}  // namespace ui
