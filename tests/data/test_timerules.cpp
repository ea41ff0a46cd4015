// The time-entry rules: the hour split as a table of cases, then the rules
// of the time table and the standard jobs on a live data module.

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include "data/Tableuni.h"
#include "data/timerules.h"
#include "env/catalogue.h"
#include "tests/data/rulesfixture.h"

namespace {

using data::HourSplit;
using data::SplitHours;
using data::WorkingDay;

// A list of these is shorter to write in a case than the parallel arrays of WorkingDay that
// dayOf() fills from it.
struct Break {
    const char* start;
    // Minutes, while the split counts in hours: 30 here takes 0.5 off a part.
    quint16 minutes;
};

// Builds the working day of one case. The breaks go into the slots in the order given, and a slot
// that gets none keeps the default of WorkingDay. No case lists more than four breaks, the number
// of slots the fixture below fills.
WorkingDay dayOf(const char* end, std::initializer_list<Break> breaks) {
    WorkingDay day;
    // An empty end is a case of its own: that day has no ordinary part, so 08:00 to 16:00 comes
    // out as 5 hours at 50 % and 3 at 100 %.
    day.end = QString::fromLatin1(end);
    std::size_t i = 0;
    for (const Break& b : breaks) {
        day.breakStarts[i] = QString::fromLatin1(b.start);
        day.breakLengths[i] = b.minutes;
        ++i;
    }
    return day;
}

struct SplitCase {
    const char* name;
    int weekday;  // 1 Monday .. 7 Sunday
    const char* start;
    const char* end;
    // Each case brings its own end and breaks, so the table depends neither on the settings nor on
    // a data module.
    WorkingDay day;
    // Ordinary, 50 % and 100 % hours, in that order, with the breaks taken off. A negative
    // duration is kept as negative ordinary hours: 17:00 to 08:00 gives -9, and on a Sunday 12:00
    // to 09:00 gives -3.
    HourSplit expected;
};

// On a weekday an entry begun before the end of the working day fills ordinary hours up to 8, then
// 50 % up to 5, then 100 %. So 07:00 to 22:00, 15 hours, is first 8, 5 and 2. The breaks at 09:00
// and 11:30 take 0.75 off the first part, the one at 18:00 takes 0.5 off the second and the one at
// 21:30 takes 0.25 off the third, which leaves 7.25, 4.5 and 1.75.
const SplitCase kSplitCases[] = {
    {"weekday overtime after the working day, lunch in the ordinary part",
     1,
     "07:00",
     "17:00",
     dayOf("16:00", {{"11:30", 30}}),
     {7.5, 2, 0}},
    {"evening start: 50 % capped at 5", 2, "16:00", "23:00", dayOf("16:00", {}), {0, 5, 2}},
    {"start after 21:00: all 100 %", 3, "21:30", "23:30", dayOf("16:00", {}), {0, 0, 2}},
    {"start at 21:00 exactly: all 100 %, its break once",
     1,
     "21:00",
     "23:00",
     dayOf("16:00", {{"21:00", 30}}),
     {0, 0, 1.5}},
    {"ordinary capped at 8, then 50 % at 5", 4, "06:00", "20:00", dayOf("16:00", {}), {8, 5, 1}},
    {"break at 21:00 in an entry past 21:00 is taken by the night only",
     1,
     "16:00",
     "23:00",
     dayOf("16:00", {{"21:00", 30}}),
     {0, 5, 1.5}},
    {"break at 21:00 in a working-day entry past 21:00",
     5,
     "15:00",
     "23:00",
     dayOf("16:00", {{"21:00", 30}}),
     {7.5, 0, 0}},
    {"breaks at the start and at the end are not in the ordinary part",
     1,
     "08:00",
     "16:00",
     dayOf("16:00", {{"08:00", 30}, {"16:00", 15}}),
     {8, 0, 0}},
    {"a break at the end of the working day belongs to the evening",
     1,
     "08:00",
     "18:00",
     dayOf("16:00", {{"16:00", 30}}),
     {8, 1.5, 0}},
    {"evening entry with an evening break",
     2,
     "17:00",
     "20:00",
     dayOf("16:00", {{"18:00", 30}}),
     {0, 2.5, 0}},
    {"four breaks across the parts",
     3,
     "07:00",
     "22:00",
     dayOf("16:00", {{"09:00", 15}, {"11:30", 30}, {"18:00", 30}, {"21:30", 15}}),
     {7.25, 4.5, 1.75}},
    {"no working day end: every weekday entry is overtime",
     1,
     "08:00",
     "16:00",
     dayOf("", {}),
     {0, 5, 3}},
    {"no working day end, short entry",
     1,
     "08:00",
     "12:00",
     dayOf("", {{"10:00", 30}}),
     {0, 3.5, 0}},
    {"negative duration ends as ordinary hours",
     1,
     "17:00",
     "08:00",
     dayOf("16:00", {}),
     {-9, 0, 0}},
    {"negative duration in the working day", 2, "12:00", "08:00", dayOf("16:00", {}), {-4, 0, 0}},
    {"a break bigger than the 50 % hours moves the rest to ordinary",
     1,
     "08:00",
     "16:30",
     dayOf("16:00", {{"16:15", 60}}),
     {7.5, 0, 0}},
    {"hours or minutes that are not digits count as 0",
     1,
     "08:00",
     "1a:x0",
     dayOf("16:00", {}),
     {-8, 0, 0}},
    {"empty start counts as midnight", 1, "", "16:00", dayOf("16:00", {}), {8, 5, 3}},
    {"Saturday over 4 hours splits at noon",
     6,
     "08:00",
     "14:00",
     dayOf("16:00", {{"12:30", 30}}),
     {0, 4, 1.5}},
    {"Saturday under 4 hours", 6, "10:00", "13:00", dayOf("16:00", {{"12:30", 30}}), {0, 2.5, 0}},
    {"Saturday morning break in a long entry",
     6,
     "07:00",
     "13:00",
     dayOf("16:00", {{"09:00", 15}}),
     {0, 3.75, 2}},
    {"Saturday break at noon in a long entry is deducted from the afternoon",
     6,
     "08:00",
     "14:00",
     dayOf("16:00", {{"12:00", 30}}),
     {0, 4, 1.5}},
    // A break at noon comes off the 100 % hours only when they hold it whole.
    {"Saturday break at noon larger than the 100 % hours is not deducted",
     6,
     "11:45",
     "16:00",
     dayOf("16:00", {{"12:00", 30}, {"16:00", 30}, {"21:30", 30}}),
     {0, 4, 0.25}},
    {"Saturday break at noon that the 100 % hours just hold",
     6,
     "11:30",
     "16:00",
     dayOf("16:00", {{"12:00", 30}}),
     {0, 4, 0}},
    {"Saturday break at noon after an afternoon break that leaves too little",
     6,
     "11:00",
     "16:00",
     dayOf("16:00", {{"12:00", 30}, {"13:00", 45}}),
     {0, 4, 0.25}},
    {"Saturday: of two breaks at noon only the one that fits",
     6,
     "11:15",
     "16:00",
     dayOf("16:00", {{"12:00", 30}, {"12:00", 30}}),
     {0, 4, 0.25}},
    {"Saturday break at noon in a short entry",
     6,
     "10:00",
     "13:00",
     dayOf("16:00", {{"12:00", 30}}),
     {0, 2.5, 0}},
    {"Saturday entry ending at noon keeps a break at noon",
     6,
     "06:00",
     "12:00",
     dayOf("16:00", {{"12:00", 30}}),
     {0, 4, 2}},
    {"Sunday", 7, "09:00", "12:00", dayOf("16:00", {}), {0, 0, 3}},
    {"Sunday break strictly inside",
     7,
     "09:00",
     "12:00",
     dayOf("16:00", {{"09:00", 30}, {"11:30", 30}}),
     {0, 0, 2.5}},
    {"Sunday negative", 7, "12:00", "09:00", dayOf("16:00", {}), {-3, 0, 0}},
};

// The Saturday cases give 50 % for the first 4 hours and 100 % for the rest. From 11:00 to 16:00
// that is 4 and 1; the 45 minutes at 13:00 leave 0.25, which cannot hold the 30 minutes at noon,
// so these are not deducted. On Sunday the positive hours are all at 100 %.
TEST(HourSplit, Cases) {
    for (const SplitCase& c : kSplitCases) {
        // The checks below do not stop the loop and are the same lines for each case, so a failure
        // needs the name to be traced to its row.
        SCOPED_TRACE(c.name);
        // The times go in as written, malformed ones too. In "1a:x0" neither half is a number, so
        // the end counts as 00:00 and a start at 08:00 gives -8.
        const HourSplit got =
            SplitHours(QString::fromLatin1(c.start), QString::fromLatin1(c.end), c.weekday, c.day);
        // The three parts are checked together because hours can move between them. From 08:00 to
        // 16:30 there are 8 ordinary hours and 0.5 at 50 %; 60 minutes at 16:15 would leave -0.5
        // there, so the shortfall comes off the ordinary part, giving 7.5 and 0.
        EXPECT_DOUBLE_EQ(got.ordinary, c.expected.ordinary);
        EXPECT_DOUBLE_EQ(got.overtime50, c.expected.overtime50);
        EXPECT_DOUBLE_EQ(got.overtime100, c.expected.overtime100);
    }
}

// 2024-03-04 is a Monday.
const QDate kMonday(2024, 3, 4);

// Midnight, so that the same call gives an equal key when findKey() later looks an entry up by its
// date.
QDateTime at(const QDate& date) {
    return QDateTime(date, QTime(0, 0));
}

// Read as UTF-8, so that a text such as "Første" arrives whole. Returning a QVariant lets one
// value list mix texts with numbers, dates and flags.
QVariant s(const char* text) {
    return QString::fromUtf8(text);
}

// Runs the rules on the module that the base fixture provides, with a fixed working day. Dialogs
// are answered from queues in m_dialogs, so a test that deletes must queue its answer first.
class TimeRulesTest : public testsupport::RulesTest {
  protected:
    // Adds and posts one record. A field left out keeps what the rules give a new record, which
    // for the time table includes values of the entry posted last, so a test names each field
    // whose value matters to it.
    void add(db::Table& t, std::initializer_list<std::pair<const char*, QVariant>> values) {
        QList<QPair<QString, QVariant>> named;
        for (const auto& [name, value] : values) named.append({QString::fromLatin1(name), value});
        addRecord(t, named);
    }
    void SetUp() override {
        // Must come first: the lines after it already use the module.
        RulesTest::SetUp();
        // Set on the module itself, past the settings, so the hours expected below do not depend
        // on what is stored there.
        m_module->Workday.end = QStringLiteral("16:00");
        m_module->Workday.breakStarts = {QStringLiteral("11:30"), QString(), QString(), QString()};
        // Paired with breakStarts by index: 30 minutes at 11:30, and three unused slots.
        m_module->Workday.breakLengths = {30, 0, 0, 0};
    }
    db::Table& time() { return table("TidTable"); }
    db::Table& jobs() { return table("JobbTable"); }
    // Also used for whole-number fields such as JOBB, which are then compared as doubles.
    double value(db::Table& t, const char* field) {
        return t.fieldByName(QString::fromLatin1(field)).asFloat();
    }
    QString text(db::Table& t, const char* field) {
        return t.fieldByName(QString::fromLatin1(field)).asString();
    }
    // A job of the standard-job table for an equipment.
    void addJob(double equipment, double job, int interval) {
        // REG_NR is the number of days until the next entry. TEKST holds the equipment number, so
        // that a test can see which job was copied. FRA is given without its colon, while the
        // entry made from the job reads 08:00.
        add(jobs(), {{"UTSTYRNR", equipment},
                     {"JOBB", job},
                     {"REG_NR", interval},
                     {"FRA", s("0800")},
                     {"TIL", s("12:00")},
                     {"TEKST", QStringLiteral("Smøring %1").arg(equipment)},
                     {"INITIALER", s("OLA")},
                     {"UTSTYRDEL", 2},
                     {"NOTAT", s("Sjekk oljen")},
                     {"PRIORITERT", true}});
    }
};

TEST_F(TimeRulesTest, PostingNormalisesTimesAndSplitsHours) {
    // A lone "7" is taken as a full hour and "1700" as hours and minutes. No hours are given, so
    // posting has to compute them.
    add(time(), {{"DATO", at(kMonday)}, {"FRA", s("7")}, {"TIL", s("1700")}});
    EXPECT_EQ(text(time(), "FRA"), QStringLiteral("07:00"));
    EXPECT_EQ(text(time(), "TIL"), QStringLiteral("17:00"));
    // 10 hours split into 8 ordinary and 2 at 50 %, and the 30 minutes at 11:30 come off the
    // ordinary part.
    EXPECT_DOUBLE_EQ(value(time(), "TIMER"), 7.5);
    EXPECT_DOUBLE_EQ(value(time(), "OVERTID_50"), 2);
    EXPECT_DOUBLE_EQ(value(time(), "OVERTID_10"), 0);
}

TEST_F(TimeRulesTest, WorkingDayComesFromTheSettings) {
    using namespace env;
    // Before a :: only namespaces and types are looked up, so this is env::value and not the
    // value() of the fixture, which is called further down.
    value::SetTime(Key::ArbeidArbeidstidSlutt, QStringLiteral("15:00"));
    value::SetTime(Key::ArbeidPauseTid, QStringLiteral("11:00"), 1);
    value::SetInt(Key::ArbeidPauseLengd, 30, 1);
    value::SetTime(Key::ArbeidPauseTid, QString(), 2);  // a blank field on the page
    // The length is set although the time is blank, so that a blank start wrongly taken as a break
    // would cost 0.75 hours below.
    value::SetInt(Key::ArbeidPauseLengd, 45, 2);
    // Replaces the working day that SetUp put into the module with the one from the settings.
    m_module->LoadRuleSettings();
    add(time(), {{"DATO", at(kMonday)}, {"FRA", s("08:00")}, {"TIL", s("17:00")}});
    // 9 hours are 8 and 1, less the 30 minutes at 11:00. If the 11:30 break from SetUp were still
    // there, this would be 7.
    EXPECT_DOUBLE_EQ(value(time(), "TIMER"), 7.5);
    EXPECT_DOUBLE_EQ(value(time(), "OVERTID_50"), 1);
    // The blank field ("  :  ") is no break, even for an entry from midnight.
    add(time(), {{"DATO", at(kMonday)}, {"FRA", s("")}, {"TIL", s("17:00")}});
    // FRA is posted as an empty text, as leaving it out would bring in the start of the last
    // entry. Midnight to 17:00 is 17 hours: 8, 5 and 4, with 0.5 off the first.
    EXPECT_DOUBLE_EQ(value(time(), "TIMER"), 7.5);
    EXPECT_DOUBLE_EQ(value(time(), "OVERTID_50"), 5);
    EXPECT_DOUBLE_EQ(value(time(), "OVERTID_10"), 4);
}

// Hours typed into any one of the three fields switch the computed split off for the whole entry.
TEST_F(TimeRulesTest, TypedHoursStay) {
    struct {
        const char* field;
        double hours;
    } const typed[] = {{"TIMER", 3}, {"OVERTID_50", 0.5}, {"OVERTID_10", 1.25}};
    for (const auto& c : typed) {
        SCOPED_TRACE(c.field);
        add(time(),
            {{"DATO", at(kMonday)}, {"FRA", s("07:00")}, {"TIL", s("17:00")}, {c.field, c.hours}});
        // Equal to the typed figure only if the other two fields stayed at 0; the computed split
        // of this entry would add up to 9.5.
        EXPECT_DOUBLE_EQ(
            value(time(), "TIMER") + value(time(), "OVERTID_50") + value(time(), "OVERTID_10"),
            c.hours);
        EXPECT_DOUBLE_EQ(value(time(), c.field), c.hours);
    }
}

TEST_F(TimeRulesTest, NewEntryIsFilledFromTheLastPosted) {
    time().append();
    EXPECT_EQ(text(time(), "FRA"), QStringLiteral("08:00"));
    EXPECT_EQ(text(time(), "TIL"), QStringLiteral("16:00"));
    EXPECT_TRUE(time().fieldByName(QStringLiteral("UTFORT")).asBoolean());
    EXPECT_TRUE(time().fieldByName(QStringLiteral("EKSTERN")).asBoolean());
    // With nothing posted yet, the date reads as 30 December 1899, day zero of the OLE date count.
    EXPECT_EQ(time().fieldByName(QStringLiteral("DATO")).asDateTime().date(), QDate(1899, 12, 30));
    // Dropped without posting, so that the entry below is the first one there is to remember.
    time().cancel();

    // UTFORT and EKSTERN are posted as false because a first entry has them true; only a value
    // carried over can then pass the checks below.
    add(time(), {{"DATO", at(kMonday)},
                 {"INITIALER", s("KARI")},
                 {"PROSJEKTNR", 12},
                 {"SYSTEMNR", 3},
                 {"UTSTYRNR", 40},
                 {"UTSTYRDEL", 2},
                 {"JOBB", 9},
                 {"AVLEST", true},
                 {"RUTINE", true},
                 {"TYPE", 4},
                 {"TIMETYPE2", 5},
                 {"FRA", s("0730")},
                 {"TIL", s("1530")},
                 {"UTFORT", false},
                 {"PRIORITERT", true},
                 {"EKSTERN", false},
                 {"KunKalender", true}});
    time().append();
    EXPECT_EQ(time().fieldByName(QStringLiteral("DATO")).asDateTime().date(), kMonday);
    EXPECT_EQ(text(time(), "INITIALER"), QStringLiteral("KARI"));
    EXPECT_DOUBLE_EQ(value(time(), "PROSJEKTNR"), 12);
    EXPECT_DOUBLE_EQ(value(time(), "SYSTEMNR"), 3);
    EXPECT_DOUBLE_EQ(value(time(), "UTSTYRNR"), 40);
    EXPECT_DOUBLE_EQ(value(time(), "UTSTYRDEL"), 2);
    EXPECT_DOUBLE_EQ(value(time(), "JOBB"), 0);  // never carried
    EXPECT_TRUE(time().fieldByName(QStringLiteral("AVLEST")).asBoolean());
    EXPECT_TRUE(time().fieldByName(QStringLiteral("RUTINE")).asBoolean());
    EXPECT_DOUBLE_EQ(value(time(), "TYPE"), 4);
    EXPECT_DOUBLE_EQ(value(time(), "TIMETYPE2"), 5);
    EXPECT_EQ(text(time(), "FRA"), QStringLiteral("07:30"));
    EXPECT_EQ(text(time(), "TIL"), QStringLiteral("15:30"));
    EXPECT_FALSE(time().fieldByName(QStringLiteral("UTFORT")).asBoolean());
    EXPECT_TRUE(time().fieldByName(QStringLiteral("PRIORITERT")).asBoolean());
    EXPECT_FALSE(time().fieldByName(QStringLiteral("EKSTERN")).asBoolean());
    EXPECT_TRUE(time().fieldByName(QStringLiteral("KunKalender")).asBoolean());
    // The job number is remembered all the same, it is just not put into the new record.
    EXPECT_DOUBLE_EQ(state().remembered.job, 9);
    time().cancel();
}

TEST_F(TimeRulesTest, ResetKeepsOnlyTheDate) {
    // Set by hand, as the entry below names no company, yet the reset has to clear these too.
    state().remembered.documentCompany = 77;
    state().remembered.documentCompanyName = QStringLiteral("Firma AS");
    add(time(), {{"DATO", at(kMonday)},
                 {"INITIALER", s("KARI")},
                 {"PROSJEKTNR", 12},
                 {"FRA", s("0730")},
                 {"UTFORT", false},
                 {"EKSTERN", false}});
    data::NullSisteVerdier(*m_module);
    const data::RememberedEntry& r = state().remembered;
    EXPECT_EQ(r.date.date(), kMonday);
    EXPECT_TRUE(r.initials.isEmpty());
    EXPECT_EQ(r.project, 0);
    // The reset goes back to the values of a first entry rather than to blanks: 08:00 and two true
    // flags, where 07:30 and false had been posted.
    EXPECT_EQ(r.start, QStringLiteral("08:00"));
    EXPECT_TRUE(r.done);
    EXPECT_TRUE(r.away);
    EXPECT_EQ(r.documentCompany, 0);
    EXPECT_TRUE(r.documentCompanyName.isEmpty());
}

TEST_F(TimeRulesTest, PrioritisedEntriesAreMarked) {
    add(time(), {{"DATO", at(kMonday)}, {"PRIORITERT", true}});
    EXPECT_EQ(text(time(), "KODE"), QStringLiteral("!"));
    // The flag is named here because it would otherwise be carried over as true from the entry
    // above.
    add(time(), {{"DATO", at(kMonday.addDays(1))}, {"PRIORITERT", false}});
    // A null QString equals an empty one, so this accepts either.
    EXPECT_EQ(text(time(), "KODE"), QString());
}

TEST_F(TimeRulesTest, DeletionsAreConfirmed) {
    for (const char* name : {"TidTable", "JobbTable"}) {
        SCOPED_TRACE(name);
        db::Table& t = table(name);
        add(t, {{"FRA", s("08:00")}});
        m_dialogs->deleteAnswers.enqueue(false);
        // A refusal leaves remove() by an exception, before the record is gone; the count after it
        // shows that.
        EXPECT_THROW(t.remove(), db::Abort);
        EXPECT_EQ(t.recordCount(), 1);
        // Each remove() uses up one answer, so the second attempt needs its own.
        m_dialogs->deleteAnswers.enqueue(true);
        t.remove();
        EXPECT_EQ(t.recordCount(), 0);
        EXPECT_TRUE(
            m_dialogs->calls.contains(QStringLiteral("confirmDelete: slette denne posten ?")));
    }
}

TEST_F(TimeRulesTest, NewJobTakesTheCurrentEquipment) {
    // The equipment just added stays the current record, and that is where the new job finds its
    // number.
    add(table("Utstyrtable"), {{"UTSTYRNR", 31}});
    ASSERT_DOUBLE_EQ(value(table("Utstyrtable"), "UTSTYRNR"), 31);
    jobs().append();
    EXPECT_DOUBLE_EQ(value(jobs(), "UTSTYRNR"), 31);
    jobs().cancel();
}

TEST_F(TimeRulesTest, JobFilterTakesOnlyNumbers) {
    addJob(5.5, 1, 7);
    addJob(6, 1, 7);
    // The decimal comma the user types becomes a point in the filter text.
    EXPECT_TRUE(data::SettJobbNummer(*m_module, QStringLiteral("5,5")));
    EXPECT_EQ(jobs().filterText(), QStringLiteral("UTSTYRNR=5.5"));
    EXPECT_EQ(jobs().recordCount(), 1);
    // Anything else would widen what the filter shows.
    EXPECT_FALSE(data::SettJobbNummer(*m_module, QStringLiteral("1 OR UTSTYRNR>0")));
    // A refused text leaves the former filter in force.
    EXPECT_EQ(jobs().filterText(), QStringLiteral("UTSTYRNR=5.5"));
    // An empty text is accepted as equipment 0, which here shows no jobs at all.
    EXPECT_TRUE(data::SettJobbNummer(*m_module, QString()));
    EXPECT_EQ(jobs().filterText(), QStringLiteral("UTSTYRNR=0"));
    EXPECT_EQ(jobs().recordCount(), 0);
}

TEST_F(TimeRulesTest, MarkDone) {
    EXPECT_FALSE(data::SetTidUtfort(*m_module));  // nothing to mark: no entry is made
    EXPECT_EQ(time().recordCount(), 0);
    add(time(), {{"DATO", at(kMonday)}, {"UTFORT", false}});
    data::MerkUtfortExecute(*m_module);
    EXPECT_EQ(time().state(), db::TableState::Browse);
    // Read again first, so that the check sees the stored value.
    time().refresh();
    EXPECT_TRUE(time().fieldByName(QStringLiteral("UTFORT")).asBoolean());
}

// Days after Monday 4 March 2024 -> the day the next entry gets.
struct NextCase {
    int interval;
    QDate expected;
};

TEST_F(TimeRulesTest, NextJobLandsOnAWorkingDay) {
    const NextCase cases[] = {
        {7, QDate(2024, 3, 11)},  // Monday
        {5, QDate(2024, 3, 8)},   // Saturday -> Friday
        {6, QDate(2024, 3, 11)},  // Sunday -> Monday
        {3, QDate(2024, 3, 7)},
    };
    for (const NextCase& c : cases) {
        SCOPED_TRACE(c.interval);
        // The pass before left the jobs filtered on one equipment; without this the loop would
        // miss jobs that the filter hides.
        jobs().setFiltered(false);
        while (!jobs().isEmpty()) {
            m_dialogs->deleteAnswers.enqueue(true);
            jobs().remove();
        }
        addJob(5, 3, c.interval);
        // UTFORT has to be false: an entry already done gets no successor.
        add(time(), {{"DATO", at(kMonday)}, {"UTSTYRNR", 5}, {"JOBB", 3}, {"UTFORT", false}});
        data::MerkUtfortogNyExecute(*m_module);
        // The new entry is now the current one. An interval of 5 days reaches Saturday 9 March and
        // moves back to the 8th, while 6 days reach Sunday the 10th and move on to the 11th.
        EXPECT_EQ(time().fieldByName(QStringLiteral("DATO")).asDateTime().date(), c.expected);
        EXPECT_DOUBLE_EQ(value(time(), "JOBB"), 3);
    }
}

TEST_F(TimeRulesTest, NextJobCopiesTheJobOfTheSameEquipment) {
    // Stored first, so that a search by job number alone would stop here and copy "Smøring 6".
    addJob(6, 3, 1);  // same job number, other equipment
    addJob(5, 2, 1);
    addJob(5, 3, 7);
    add(time(), {{"DATO", at(kMonday)},
                 {"UTSTYRNR", 5},
                 {"JOBB", 3},
                 {"UTFORT", false},
                 {"TEKST", s("Første")},
                 {"INITIALER", s("KARI")}});
    const int before = time().recordCount();
    data::SetNesteJObb(*m_module);
    ASSERT_EQ(time().recordCount(), before + 1);
    EXPECT_EQ(jobs().filterText(), QStringLiteral("UTSTYRNR=5"));
    EXPECT_EQ(time().fieldByName(QStringLiteral("DATO")).asDateTime().date(), QDate(2024, 3, 11));
    EXPECT_EQ(text(time(), "TEKST"), QStringLiteral("Smøring 5"));
    // From the job, not KARI from the entry before it.
    EXPECT_EQ(text(time(), "INITIALER"), QStringLiteral("OLA"));
    EXPECT_EQ(text(time(), "FRA"), QStringLiteral("08:00"));
    EXPECT_EQ(text(time(), "TIL"), QStringLiteral("12:00"));
    EXPECT_EQ(text(time(), "NOTAT"), QStringLiteral("Sjekk oljen"));
    EXPECT_DOUBLE_EQ(value(time(), "UTSTYRDEL"), 2);
    EXPECT_FALSE(time().fieldByName(QStringLiteral("UTFORT")).asBoolean());
    EXPECT_TRUE(time().fieldByName(QStringLiteral("RUTINE")).asBoolean());
    EXPECT_TRUE(time().fieldByName(QStringLiteral("PRIORITERT")).asBoolean());
    // The job holds no hours: they are computed, the lunch break deducted.
    EXPECT_DOUBLE_EQ(value(time(), "TIMER"), 3.5);
    // The entry it came from is done.
    ASSERT_TRUE(time().findKey({at(kMonday)}));
    EXPECT_TRUE(time().fieldByName(QStringLiteral("UTFORT")).asBoolean());
    EXPECT_EQ(text(time(), "TEKST"), QStringLiteral("Første"));
}

TEST_F(TimeRulesTest, NextJobNotScheduled) {
    addJob(5, 3, 7);
    struct {
        const char* name;
        double job;
        bool done;
    } const cases[] = {{"already done", 3, true}, {"no such job", 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        add(time(), {{"DATO", at(kMonday)}, {"UTSTYRNR", 5}, {"JOBB", c.job}, {"UTFORT", c.done}});
        const int before = time().recordCount();
        data::SetNesteJObb(*m_module);
        EXPECT_EQ(time().recordCount(), before);
        // The flag holds in both cases: an entry whose job does not exist is still marked done,
        // only without a successor.
        EXPECT_TRUE(time().fieldByName(QStringLiteral("UTFORT")).asBoolean());
    }
}

}  // namespace
