#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <random>
#include <string>
#include <vector>

#include "db/tabledef.h"

// Generated rows for the benchmarks: plausible values for the suite's tables,
// in a form either backend's raw API can write.
namespace bench {

// A table of the suite by its name; std::runtime_error when there is none.
const db::TableDef& suiteTable(const char* name);
// An identifier in double quotes, for statements written by hand.
QString q(const char* identifier);

// One generated value. Dates and times keep the calendar day and the time of
// day; each backend writes them in its stored form.
struct Cell {
    enum class Kind { Null, Integer, Real, Boolean, Text, DateTime };
    Kind kind = Kind::Null;
    qint64 integer = 0;  // Integer, Boolean (0 or 1)
    double real = 0;     // Real
    std::string text;    // Text, UTF-8
    QDate date;          // DateTime
    int msecs = 0;       // DateTime: time of day

    static Cell null() { return Cell{}; }
    static Cell ofInteger(qint64 v);
    static Cell ofReal(double v);
    static Cell ofBoolean(bool v);
    static Cell ofText(std::string v);
    static Cell ofDate(const QDate& d, int msecsOfDay = 0);
};

// The first and last day of the generated dates: ten whole years.
inline const QDate kFirstDay(2017, 1, 1);
inline const QDate kLastDay(2026, 12, 31);

// The rows of one table, in its stored field order. Rows are numbered from 0
// to count-1; dates advance with the row number, with a few days of jitter,
// as entries arrive roughly by date. Text is cut to the field's size.
class RowMaker {
  public:
    RowMaker(const db::TableDef& def, qint64 count, quint64 seed);

    const QList<const db::FieldDef*>& fields() const { return m_fields; }
    qint64 count() const { return m_count; }
    // Fills cells (resized to the field count) with row number row.
    void make(qint64 row, std::vector<Cell>& cells);

    // Initials of four capital letters (unique-ish over 456,976 choices).
    static std::string randomInitials(std::mt19937_64& rng);

  private:
    Cell value(const db::FieldDef& field, qint64 row);
    std::string text(int size);
    QDate dateOfRow(qint64 row);

    QList<const db::FieldDef*> m_fields;
    qint64 m_count;
    std::mt19937_64 m_rng;
    std::vector<std::string> m_staff;  // the initials of the staff writing hours and postings
    bool m_personnel;                  // the table of employees: unique-ish initials
};

}  // namespace bench
