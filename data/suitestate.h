#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

// The values the suite's rules keep for the whole run: what the next record
// is filled from and the numbers the next records get. They live in the
// data module, one set per program.
namespace data {

// The values of the last time entry posted (and of the last document), used
// to fill the next new entry.
struct RememberedEntry {
    // The date value 0 of the suite's clients.
    QDateTime date{QDate(1899, 12, 30), QTime(0, 0)};
    QString initials;  // at most 6 characters
    qint64 project = 0;
    qint64 orderPart = 0;  // "SYSTEMNR"
    qint64 equipment = 0;
    qint64 equipmentPart = 0;
    double job = 0;
    bool read = false;  // "AVLEST"
    bool routine = false;
    int type = 0;
    int department = 0;  // "TIMETYPE2"
    QString start = QStringLiteral("08:00");
    QString end = QStringLiteral("16:00");
    bool done = true;  // "UTFORT"
    bool prioritised = false;
    bool away = true;  // "EKSTERN"
    bool calendarOnly = false;
    // The document rules' company.
    qint64 documentCompany = 0;
    QString documentCompanyName;  // at most 63 characters
};

// Numbers the rules hand out; each area keeps its own.
struct SalesNumbers {
    // The number each document table's before-insert rule took for the
    // record it is inserting, by table object name.
    QHash<QString, qint64> kept;
};

struct AccountNumbers {
    qint64 postingCounter = 0;  // the number the next new posting gets
    // Built once at creation from that day's year.
    QString currentYearFilter;
};

// The numbers the company, complaint and element being inserted get (after
// a renumber because another user took one: the number it got).
struct RegisterNumbers {
    qint64 nextCompany = 0;
    qint64 nextComplaint = 0;
    qint64 nextElement = 0;
    qint64 shopTransaction = 0;  // 0 unless a sales window sets it
};

struct TravelNumbers {
    qint64 nextTravel = 0;
};

struct SuiteState {
    RememberedEntry remembered;
    SalesNumbers sales;
    AccountNumbers accounts;
    RegisterNumbers registers;
    TravelNumbers travel;
};

}  // namespace data
