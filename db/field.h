#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include "db/tabledef.h"

namespace db {

class Table;

// A field of an open table: its declared properties, the ones the program
// may change (label, visibility, width), and typed access to the value of
// the current record.
class Field {
  public:
    Field(Table& table, const FieldDef& def, int index);

    const FieldDef& def() const { return *m_def; }
    QString name() const { return QString::fromUtf8(m_def->name); }
    FieldType type() const { return m_def->type; }
    int size() const { return m_def->size; }
    int index() const { return m_index; }
    bool calculated() const { return m_def->calculated; }
    bool required() const { return m_def->required; }
    bool currency() const { return m_def->currency; }
    // Set at opening: the role may not read the stored column, so the
    // field reads as empty and cannot be changed.
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    QString displayFormat() const;
    QString editMask() const;

    QString displayLabel() const { return m_label; }
    void setDisplayLabel(const QString& label) { m_label = label; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    // In characters: the declared width, else the text size, else a width
    // that suits the type.
    int displayWidth() const { return m_displayWidth; }
    void setDisplayWidth(int width) { m_displayWidth = width; }
    // The words shown for true and false.
    QString trueWord() const;
    QString falseWord() const;

    // The value of the current record (of the record being edited).
    QVariant value() const;
    bool isNull() const;
    QString asString() const;
    qint64 asInteger() const;
    double asFloat() const;
    bool asBoolean() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    // Sets the value of the record being edited or inserted (or, in the
    // calculated-fields event, of a calculated field). Throws db::Error when
    // the table is not in edit or insert state or the value does not fit the
    // field (a number out of range, a date that is not a date); a text
    // longer than the size is cut.
    void setValue(const QVariant& value);
    void clear();
    // Sets the value from the display form: Norwegian numbers and dates,
    // the boolean words.
    void setAsString(const QString& text);

    // The value in the Norwegian display form.
    QString displayText() const;
    // The same for any value of a field so declared.
    static QString displayTextOf(const FieldDef& def, const QVariant& value);
    static QString trueWordOf(const FieldDef& def);
    static QString falseWordOf(const FieldDef& def);

    // Checks and converts a value to the field's stored form (a QVariant of
    // the type the field keeps); throws db::Error when it does not fit.
    QVariant coerce(const QVariant& value) const;

  private:
    Table* m_table;
    const FieldDef* m_def;
    int m_index;
    QString m_label;
    bool m_visible;
    int m_displayWidth;
    bool m_readOnly = false;
};

}  // namespace db
