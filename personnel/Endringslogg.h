#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "db/datasource.h"
#include "db/table.h"

namespace Ui {
class TEndringslogg;
}

// The change history of the current employee: newest first, one row per
// changed field (time, user, field, old and new value) and one "opprettet"
// for the new record, filterable by field.
// Ctrl+P prints the rows as a table listing, Ctrl+F8 writes them as HTML.
// Covered values are shown only when the window opens in administrator mode.
class TEndringslogg : public QDialog {
    Q_OBJECT
  public:
    // Reads the history of the personnel table's current record; throws
    // db::Error when the history table cannot be read.
    TEndringslogg(db::Table& personTable, bool administratorMode, QWidget* parent = nullptr);
    ~TEndringslogg() override;

    db::Table& historyTable() { return *m_history; }
    // Shows only the rows of the field (its name); empty: every field.
    void setFieldFilter(const QString& field);
    // Whose rows are shown: a filter of the history table.
    QString recordFilter() const { return m_recordFilter; }
    void setRecordFilter(const QString& filter);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool tableKey(int key, Qt::KeyboardModifiers modifiers);

    std::unique_ptr<Ui::TEndringslogg> m_ui;
    std::unique_ptr<db::Table> m_history;
    db::DataSource m_source;
    QString m_recordFilter;
    QString m_title;
};

namespace personnel {
// The window for the current employee, modal, released when it closes.
void ShowEndringslogg(db::Table& personTable, bool administratorMode, QWidget* parent);
}  // namespace personnel
