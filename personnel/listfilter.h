#pragma once

#include <QDate>
#include <QString>

namespace db {
class Table;
}

namespace personnel {

// The filter of the employee list: the one the table came with, a find over
// initials, name, e-mail and telephones, and the employees who have left
// (hidden unless asked for), joined with AND into the table's own filter,
// so the database does the choosing on either backend.
class ListFilter {
  public:
    // Takes the table's present filter as the one every other part joins.
    void adopt(const db::Table& table);
    void setFindText(const QString& text) { m_find = text; }
    QString findText() const { return m_find; }
    void setShowFormer(bool show) { m_showFormer = show; }
    bool showFormer() const { return m_showFormer; }

    // The table's filter text for the parts as they stand; empty: none.
    QString text(const QDate& today) const;
    // Gives the table that filter; the current employee stays current when
    // it is still among the rows (on the initials index), else the first
    // row is.
    void apply(db::Table& table, const QDate& today);

    // The find's condition for what was typed; empty for blank text.
    static QString findCondition(const QString& typed);
    // The condition that keeps the employees still employed on `today`.
    static QString employedCondition(const QDate& today);

  private:
    QString m_base;
    QString m_applied;
    QString m_find;
    bool m_showFormer = false;
};

}  // namespace personnel
