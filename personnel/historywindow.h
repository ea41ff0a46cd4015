#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "db/datasource.h"
#include "db/table.h"

namespace Ui {
class HistoryWindow;
}

namespace personnel {

// The change history of the current employee: newest first, one row per
// changed field (time, user, field, old and new value) and one "opprettet"
// for the new record, filterable by field.
// Ctrl+P prints the rows as a table listing, Ctrl+F8 writes them as HTML.
// Covered values are shown only when the window opens in administrator mode.
class HistoryWindow : public QDialog {
    Q_OBJECT
  public:
    // Reads the history of the personnel table's current record; throws
    // db::Error when the history table cannot be read.
    HistoryWindow(db::Table& personTable, bool administratorMode, QWidget* parent = nullptr);
    ~HistoryWindow() override;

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

    std::unique_ptr<Ui::HistoryWindow> m_ui;
    std::unique_ptr<db::Table> m_history;
    db::DataSource m_source;
    QString m_recordFilter;
    QString m_title;
};

// The window for the current employee, modal, released when it closes.
void ShowEndringslogg(db::Table& personTable, bool administratorMode, QWidget* parent);
}  // namespace personnel
