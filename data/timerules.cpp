/*
 * Splits the working time of an entry into ordinary, 50 % and 100 % hours, and runs the rules for
 * creating, posting and finishing time entries and standard jobs. Posting an entry normalises its
 * times, remembers its values in the module's state and, when no hours were given, computes them
 * with SplitHours. The next new entry starts from those remembered values. Finishing an entry
 * posts it as done, finds its job and inserts the follow-up, whose date and equipment come from
 * what that post remembered, so the post has to come first.
 */
#include "data/timerules.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>
#include <vector>

#include "data/Tableuni.h"
#include "data/datafile.h"
#include "data/suiterules.h"
#include "env/helpers.h"

namespace data {
namespace {

const QString kNine = QStringLiteral("21:00");
const QString kNoon = QStringLiteral("12:00");

// The date value 0 of the suite's clients: what an entry without a date
// counts as.
const QDate kDateZero(1899, 12, 30);

// Two characters that are both digits, else 0.
int twoDigits(const QString& text, qsizetype from) {
    // Past the end of the text this gives nothing, which counts as 0; a single digit left there
    // counts by itself, so "08:5" gives 5 minutes.
    const QString part = text.mid(from, 2);
    if (part.isEmpty()) return 0;
    for (const QChar c : part) {
        if (c < u'0' || c > u'9') return 0;
    }
    return part.toInt();
}

// Hours from the first two characters, minutes from the fourth and fifth;
// worked in whole minutes so that 8 hours is exactly 8 hours.
int minutesOf(const QString& time) {
    return twoDigits(time, 0) * 60 + twoDigits(time, 3);
}

// Times compare as texts, character by character; the empty text is below
// every time.
bool after(const QString& a, const QString& b) {
    // This is the order of the clock only while hours have two digits: "09:00" is below "10:00",
    // but "9:00" would be above it. TidTableBeforePost therefore normalises the texts first.
    return QString::compare(a, b, Qt::CaseSensitive) > 0;
}
// Like earlier below, this returns a reference to one of its arguments, so the result must not
// outlive them.
const QString& later(const QString& a, const QString& b) {
    return after(a, b) ? a : b;
}
const QString& earlier(const QString& a, const QString& b) {
    return after(a, b) ? b : a;
}
bool strictlyBetween(const QString& t, const QString& low, const QString& high) {
    return after(t, low) && after(high, t);
}
bool within(const QString& t, const QString& low, const QString& high) {
    return !after(low, t) && !after(t, high);
}

enum class Part { None, Ordinary, Fifty, Hundred };

// Whole minutes of each kind while an entry is being split. A count may drop below zero when
// breaks exceed it; SplitHours settles that at the end.
struct Minutes {
    int ordinary = 0;
    int fifty = 0;
    int hundred = 0;
    void deduct(Part part, int length) {
        if (part == Part::Ordinary) ordinary -= length;
        if (part == Part::Fifty) fifty -= length;
        if (part == Part::Hundred) hundred -= length;
    }
};

// Divides the minutes by length first, then takes each break from the part its clock time falls
// in. With day.end at 16:00, 08:00 to 18:00 is 600 minutes: 480 ordinary and 120 at 50 %. A
// 30-minute break at 11:30 leaves 450 ordinary, so the result is 7.5 and 2 hours.
void splitWeekday(const QString& start, const QString& end, const WorkingDay& day, Minutes& m) {
    // A start at 21:00 or later makes the whole entry 100 %. No ordinary minutes remain then, so
    // the steps before the breaks move nothing more.
    if (!after(kNine, start)) {
        m.hundred = m.ordinary;
        m.ordinary = 0;
        m.fifty = 0;
    }
    if (!after(day.end, start)) {
        m.fifty += m.ordinary;
        m.ordinary = 0;
    }
    if (m.ordinary > 8 * 60) {
        m.fifty += m.ordinary - 8 * 60;
        m.ordinary = 8 * 60;
    }
    // Comes after the eight-hour limit because it must also see what that one passed on: 07:00 to
    // 22:00 with day.end at 16:00 is 900 minutes, giving 480 ordinary, then 420 cut to 300, and
    // 120 at 100 %.
    if (m.fifty > 5 * 60) {
        m.hundred += m.fifty - 5 * 60;
        m.fifty = 5 * 60;
    }
    const bool evening = after(end, day.end);
    const bool night = after(end, kNine);
    const QString& ordinaryEnd = evening ? day.end : end;
    for (std::size_t i = 0; i < day.breakStarts.size(); ++i) {
        const QString& at = day.breakStarts[i];
        if (at.isEmpty()) continue;
        // A break that two passes would take goes to the later one only.
        Part part = Part::None;
        if (strictlyBetween(at, start, ordinaryEnd)) part = Part::Ordinary;
        if (evening && within(at, later(start, day.end), earlier(end, kNine))) part = Part::Fifty;
        if (night && within(at, later(start, kNine), end)) part = Part::Hundred;
        m.deduct(part, day.breakLengths[i]);
    }
}

void splitSunday(const QString& start, const QString& end, const WorkingDay& day, Minutes& m) {
    for (std::size_t i = 0; i < day.breakStarts.size(); ++i) {
        const QString& at = day.breakStarts[i];
        if (!at.isEmpty() && strictlyBetween(at, start, end)) m.ordinary -= day.breakLengths[i];
    }
    m.hundred = m.ordinary;
    m.ordinary = 0;
    m.fifty = 0;
}

// The first four hours go to 50 % and the rest to 100 %. 08:00 to 14:00 is 360 minutes: 240 and
// 120. A 30-minute break at 11:30 leaves 210 at 50 %; one at 12:00 leaves 90 at 100 %.
void splitSaturday(const QString& start, const QString& end, const WorkingDay& day, Minutes& m) {
    m.fifty = m.ordinary;
    m.ordinary = 0;
    const bool split = m.fifty > 4 * 60;
    if (split) {
        m.hundred = m.fifty - 4 * 60;
        m.fifty = 4 * 60;
    }
    std::vector<int> noonBreaks;
    for (std::size_t i = 0; i < day.breakStarts.size(); ++i) {
        const QString& at = day.breakStarts[i];
        if (at.isEmpty()) continue;
        Part part = Part::None;
        if (!split) {
            if (strictlyBetween(at, start, end)) part = Part::Fifty;
        } else if (strictlyBetween(at, start, kNoon)) {
            part = Part::Fifty;
        } else if (at == kNoon) {
            // Only collected here, since a break later in the list can still lower the 100 %
            // minutes.
            if (after(end, kNoon) && after(kNoon, start)) noonBreaks.push_back(day.breakLengths[i]);
        } else if (strictlyBetween(at, kNoon, end)) {
            part = Part::Hundred;
        }
        m.deduct(part, day.breakLengths[i]);
    }
    // A break at noon itself lies in the afternoon, so it comes off the
    // 100 % hours, but only what they hold after the other breaks: more
    // would end as negative ordinary hours, paid less than worked.
    for (const int length : noonBreaks) {
        if (m.hundred >= length) m.hundred -= length;
    }
}

QDateTime dateOf(const db::Field& field) {
    // 30 December 1899 was a Saturday, so TidTableBeforePost splits the hours of an entry without
    // a date by the Saturday rules.
    const QDateTime when = field.asDateTime();
    return when.isValid() ? when : QDateTime(kDateZero, QTime(0, 0));
}

// A number of a filter text: digits with "." as the decimal mark.
std::optional<QString> filterNumber(const QString& text) {
    // Anchored at both ends, so the whole text has to be a number: "12,5" passes and becomes
    // "12.5", while "12 a" gives no value.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("0");
    if (!number.match(trimmed).hasMatch()) return std::nullopt;
    return QString(trimmed).replace(u',', u'.');
}

}  // namespace

// The whole span starts as ordinary minutes, breaks included, and the rule for the day then moves
// and reduces them. A weekday other than 6 or 7 takes the working-day rule.
HourSplit SplitHours(const QString& start, const QString& end, int weekday, const WorkingDay& day) {
    Minutes m;
    m.ordinary = minutesOf(end) - minutesOf(start);
    if (weekday == Qt::Sunday)
        splitSunday(start, end, day, m);
    else if (weekday == Qt::Saturday)
        splitSaturday(start, end, day, m);
    else
        splitWeekday(start, end, day, m);
    // When breaks take more than a part holds, the shortage comes off the ordinary minutes, so the
    // sum stays the same. With day.end at 16:00, 08:00 to 16:20 gives 480 and 20; a 30-minute
    // break at 16:00 makes that 480 and -10, which ends as 470 and 0.
    if (m.fifty < 0) {
        m.ordinary += m.fifty;
        m.fifty = 0;
    }
    if (m.hundred < 0) {
        m.ordinary += m.hundred;
        m.hundred = 0;
    }
    return {m.ordinary / 60.0, m.fifty / 60.0, m.hundred / 60.0};
}

void TidTableNewRecord(TDataFiler& module, db::Table& t) {
    const RememberedEntry& r = module.State().remembered;
    t.fieldByName(QStringLiteral("DATO")).setValue(r.date);
    t.fieldByName(QStringLiteral("INITIALER")).setValue(r.initials);
    t.fieldByName(QStringLiteral("PROSJEKTNR")).setValue(r.project);
    t.fieldByName(QStringLiteral("SYSTEMNR")).setValue(r.orderPart);
    t.fieldByName(QStringLiteral("UTSTYRNR")).setValue(r.equipment);
    t.fieldByName(QStringLiteral("UTSTYRDEL")).setValue(r.equipmentPart);
    t.fieldByName(QStringLiteral("AVLEST")).setValue(r.read);
    t.fieldByName(QStringLiteral("RUTINE")).setValue(r.routine);
    t.fieldByName(QStringLiteral("TYPE")).setValue(r.type);
    t.fieldByName(QStringLiteral("KunKalender")).setValue(r.calendarOnly);
    t.fieldByName(QStringLiteral("TIMETYPE2")).setValue(r.department);
    t.fieldByName(QStringLiteral("FRA")).setValue(r.start);
    t.fieldByName(QStringLiteral("TIL")).setValue(r.end);
    t.fieldByName(QStringLiteral("UTFORT")).setValue(r.done);
    t.fieldByName(QStringLiteral("PRIORITERT")).setValue(r.prioritised);
    t.fieldByName(QStringLiteral("EKSTERN")).setValue(r.away);
    // The remembered job is not carried over; LagJobb writes the job number of a follow-up entry
    // afterwards.
    t.fieldByName(QStringLiteral("JOBB")).setValue(0);
}

void TidTableBeforePost(TDataFiler& module, db::Table& t) {
    db::Field& from = t.fieldByName(QStringLiteral("FRA"));
    db::Field& to = t.fieldByName(QStringLiteral("TIL"));
    from.setValue(env::NormaliseTimeText(from.asString()));
    to.setValue(env::NormaliseTimeText(to.asString()));

    // Remembered before the hours are looked at, so an entry with typed hours also serves as the
    // pattern for the next one.
    RememberedEntry& r = module.State().remembered;
    const QDateTime date = dateOf(t.fieldByName(QStringLiteral("DATO")));
    r.date = date;
    r.initials = t.fieldByName(QStringLiteral("INITIALER")).asString().left(6);
    r.project = t.fieldByName(QStringLiteral("PROSJEKTNR")).asInteger();
    r.orderPart = t.fieldByName(QStringLiteral("SYSTEMNR")).asInteger();
    r.equipment = t.fieldByName(QStringLiteral("UTSTYRNR")).asInteger();
    r.equipmentPart = t.fieldByName(QStringLiteral("UTSTYRDEL")).asInteger();
    r.job = t.fieldByName(QStringLiteral("JOBB")).asFloat();
    r.read = t.fieldByName(QStringLiteral("AVLEST")).asBoolean();
    r.routine = t.fieldByName(QStringLiteral("RUTINE")).asBoolean();
    r.type = static_cast<int>(t.fieldByName(QStringLiteral("TYPE")).asInteger());
    r.department = static_cast<int>(t.fieldByName(QStringLiteral("TIMETYPE2")).asInteger());
    r.start = from.asString().left(5);
    r.end = to.asString().left(5);
    r.done = t.fieldByName(QStringLiteral("UTFORT")).asBoolean();
    r.prioritised = t.fieldByName(QStringLiteral("PRIORITERT")).asBoolean();
    r.away = t.fieldByName(QStringLiteral("EKSTERN")).asBoolean();
    r.calendarOnly = t.fieldByName(QStringLiteral("KunKalender")).asBoolean();

    db::Field& ordinary = t.fieldByName(QStringLiteral("TIMER"));
    db::Field& fifty = t.fieldByName(QStringLiteral("OVERTID_50"));
    db::Field& hundred = t.fieldByName(QStringLiteral("OVERTID_10"));
    // Hours the user typed stay as they are.
    if (ordinary.asFloat() != 0 || fifty.asFloat() != 0 || hundred.asFloat() != 0) return;
    // A follow-up entry from LagJobb brings the hours of its job in TIMER, so it gets this far
    // only when those are zero.
    const HourSplit split =
        SplitHours(from.asString(), to.asString(), date.date().dayOfWeek(), module.Workday);
    ordinary.setValue(split.ordinary);
    fifty.setValue(split.overtime50);
    hundred.setValue(split.overtime100);
}

void TidTableCalcFields(db::Table& t) {
    const bool prioritised = t.fieldByName(QStringLiteral("PRIORITERT")).asBoolean();
    t.fieldByName(QStringLiteral("KODE")).setValue(prioritised ? QStringLiteral("!") : QString());
}

void JobbTableNewRecord(TDataFiler& module, db::Table& t) {
    db::Table& equipment = module.table(QStringLiteral("Utstyrtable"));
    if (!equipment.active() || equipment.isEmpty()) return;
    t.fieldByName(QStringLiteral("UTSTYRNR"))
        .setValue(equipment.fieldByName(QStringLiteral("UTSTYRNR")).value());
}

bool SettJobbNummer(TDataFiler& module, const QString& equipmentNumber) {
    // Only a number reaches the filter text: anything else would change
    // which jobs the filter shows.
    const std::optional<QString> number = filterNumber(equipmentNumber);
    // A refused text leaves the filter that JobbTable already has in place.
    if (!number) return false;
    return ApplyTableFilter(module.table(QStringLiteral("JobbTable")),
                            QStringLiteral("UTSTYRNR=") + *number);
}

// An entry still being inserted is accepted even if the table counts as empty, and is stored
// together with the mark. The post runs TidTableBeforePost, which makes this entry the remembered
// one.
bool SetTidUtfort(TDataFiler& module) {
    db::Table& t = module.table(QStringLiteral("TidTable"));
    // Editing an empty table would insert a record.
    if (!t.active() || (t.isEmpty() && t.state() == db::TableState::Browse)) return false;
    if (!EditRecord(t)) return false;
    t.fieldByName(QStringLiteral("UTFORT")).setValue(true);
    return PostRecord(t);
}

void MerkUtfortExecute(TDataFiler& module) {
    SetTidUtfort(module);
}

// Expects TidTable in an insert and JobbTable on the wanted job. The equipment number is not
// copied: it comes from the remembered values that TidTableNewRecord filled in.
void LagJobb(TDataFiler& module) {
    db::Table& t = module.table(QStringLiteral("TidTable"));
    db::Table& job = module.table(QStringLiteral("JobbTable"));
    auto copy = [&](const char* name) {
        const QString field = QString::fromLatin1(name);
        t.fieldByName(field).setValue(job.fieldByName(field).value());
    };
    for (const char* name :
         {"TEKST", "UTSTYRDEL", "TIL", "FRA", "TIMER", "INITIALER", "PRIORITERT"})
        copy(name);
    t.fieldByName(QStringLiteral("UTFORT")).setValue(false);
    copy("JOBB");
    const qint64 interval = job.fieldByName(QStringLiteral("REG_NR")).asInteger();
    // Counted in days from the remembered date, which in SetNesteJObb is the date of the entry
    // just posted as done.
    QDateTime date = module.State().remembered.date.addDays(interval);
    // Routine work falls on working days.
    if (date.date().dayOfWeek() == Qt::Sunday) date = date.addDays(1);
    // A Sunday has become a Monday by now, so this moves only true Saturdays. From a Thursday, 10
    // days lead to a Sunday and so to Monday; 9 days lead to a Saturday and so to Friday.
    if (date.date().dayOfWeek() == Qt::Saturday) date = date.addDays(-1);
    t.fieldByName(QStringLiteral("DATO")).setValue(date);
    for (const char* name : {"JOBB", "FRA", "TIL", "INITIALER", "NOTAT"}) copy(name);
    t.fieldByName(QStringLiteral("RUTINE")).setValue(true);
    copy("PRIORITERT");
}

void SetNesteJObb(TDataFiler& module) {
    db::Table& t = module.table(QStringLiteral("TidTable"));
    if (!t.active() || t.isEmpty()) return;
    // Stops at an entry already done, so that its follow-up is not added again.
    if (t.fieldByName(QStringLiteral("UTFORT")).asBoolean()) return;
    // Without the equipment's own jobs the scan below could find another
    // equipment's job of the same number.
    const bool jobsFiltered =
        SettJobbNummer(module, t.fieldByName(QStringLiteral("UTSTYRNR")).asString());
    const double jobNumber = t.fieldByName(QStringLiteral("JOBB")).asFloat();
    // The entry is marked done even when the jobs could not be filtered; only the follow-up is
    // left out then.
    if (!SetTidUtfort(module) || !jobsFiltered) return;

    db::Table& jobs = module.table(QStringLiteral("JobbTable"));
    if (!FirstRecord(jobs) || jobs.isEmpty()) return;
    db::Field& jobField = jobs.fieldByName(QStringLiteral("JOBB"));
    // jobField reads the current record, so its value changes with each step. The loop ends on a
    // match or at the end of the table, and the test after it tells which.
    while (jobField.asFloat() != jobNumber && !jobs.eof()) {
        jobs.next();
    }
    if (jobField.asFloat() != jobNumber) return;
    // LagJobb writes into the current record, so without a fresh insert it would overwrite the
    // entry just marked done.
    if (!InsertRecord(t) || t.state() != db::TableState::Insert) return;
    LagJobb(module);
    PostRecord(t);
}

void MerkUtfortogNyExecute(TDataFiler& module) {
    SetNesteJObb(module);
}

void NullSisteVerdier(TDataFiler& module) {
    RememberedEntry& r = module.State().remembered;
    const QDateTime date = r.date;
    r = RememberedEntry{};
    r.date = date;
}

// The handlers hold the module by reference, so it must live as long as the tables can call them.
void ArmTimeRules(TDataFiler& module) {
    db::Table& time = module.table(QStringLiteral("TidTable"));
    time.events().onNewRecord = [&module](db::Table& t) { TidTableNewRecord(module, t); };
    time.events().beforePost = [&module](db::Table& t) { TidTableBeforePost(module, t); };
    time.events().beforeDelete = ConfirmRecordDeleteOrAbort;
    time.events().onCalcFields = TidTableCalcFields;

    db::Table& jobs = module.table(QStringLiteral("JobbTable"));
    jobs.events().onNewRecord = [&module](db::Table& t) { JobbTableNewRecord(module, t); };
    jobs.events().beforeDelete = ConfirmRecordDeleteOrAbort;
}

}  // namespace data
