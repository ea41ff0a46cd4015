#pragma once

#include <QDate>
#include <QStyledItemDelegate>
#include <QVariant>
#include <functional>

namespace db {
class Table;
}

// Employees who have left: those whose end date (SLUTT) is today or before.
// They stay in the register, out of the list unless it is asked to show
// them, and then in grey.
namespace personnel {

inline constexpr const char* kEndField = "SLUTT";

// The first day on which an employment that ended on `today` is over.
QDate FirstDayGone(const QDate& today);
bool IsFormerEmployee(const QVariant& end, const QDate& today);

// Greys the rows of former employees in a grid of the table.
class FormerEmployeeShading : public QStyledItemDelegate {
  public:
    FormerEmployeeShading(db::Table* table, QObject* parent);
    void setTable(db::Table* table) { m_table = table; }

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    db::Table* m_table = nullptr;
};

// The answers to the question asked before an employee is deleted.
enum class DeleteChoice { MarkLeft, Delete, Cancel };
DeleteChoice AskLeaveOrDelete();

// Ends the current employee's employment today (edits and posts the record).
void MarkLeftToday(db::Table& table, const QDate& today);

// Puts the question before every deletion of the table. Marking leaves the
// record (and calls `marked`); a deletion goes on without the table's own
// question, which it answers; with the delete confirmation switched off the
// table's own rule decides alone.
void AskBeforeDeleting(db::Table& table, std::function<void()> marked);

}  // namespace personnel
