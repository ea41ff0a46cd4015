// The project rules: the part list following the project, the totals of a
// part and of a whole project, and the mileage amount.

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include "data/Tableuni.h"
#include "data/projectrules.h"
#include "env/catalogue.h"
#include "tests/data/rulesfixture.h"

namespace {

QVariant s(const char* text) {
    return QString::fromUtf8(text);
}
QDateTime at(int year, int month, int day) {
    return QDateTime(QDate(year, month, day), QTime(0, 0));
}

// The tests fill the tables with small round numbers, run the totals and compare with sums worked
// out by hand. A part gets no project number from its helper: it joins the project that is
// current, so addProject or findKey must come before addPart. Time, goods, postings, trips and
// travel carry both numbers themselves and can therefore belong to another project, or to a part
// that does not exist.
class ProjectRulesTest : public testsupport::RulesTest {
  protected:
    void SetUp() override {
        RulesTest::SetUp();
        using env::value::SetText;
        // Typed with a decimal comma, as 3,5 for 3.5. The four rates differ, so one used in place
        // of another changes the amount.
        SetText(env::Key::ArbeidKmSumBil, QStringLiteral("3,5"));
        SetText(env::Key::ArbeidKmSumHenger, QStringLiteral("1"));
        SetText(env::Key::ArbeidKmSumPassasjer, QStringLiteral("0,5"));
        SetText(env::Key::ArbeidKmSumUtstyr, QStringLiteral("2"));
    }
    void add(db::Table& t, std::initializer_list<std::pair<const char*, QVariant>> values) {
        QList<QPair<QString, QVariant>> named;
        for (const auto& [name, value] : values) named.append({QString::fromLatin1(name), value});
        addRecord(t, named);
    }
    db::Table& projects() { return table("ProsjektTable"); }
    db::Table& parts() { return table("SystemTable"); }
    double value(db::Table& t, const char* field) {
        return t.fieldByName(QString::fromLatin1(field)).asFloat();
    }
    QDate date(db::Table& t, const char* field) {
        return t.fieldByName(QString::fromLatin1(field)).asDateTime().date();
    }

    // The two hourly prices differ to keep worked and calculated hours apart: 6 worked hours give
    // 6 x 500 = 3000, 18 calculated ones 18 x 400 = 7200. REST is counted as income in FORTJENEST.
    void addProject(double number) {
        add(projects(), {{"PROSJEKTNR", number},
                         {"PROSNAVN", s("Bygg")},
                         {"TIMEPRIS", 500},
                         {"CALTIMEPRI", 400},
                         {"REST", 1000}});
    }
    // The calculated figures are the same for every part, so a project of three parts must sum to
    // 30, 60 and 90.
    void addPart(double number, double calcHours = 0) {
        add(parts(), {{"SYSTEMNR", number},
                      {"CALARBEID", calcHours},
                      {"CALVARER", 10},
                      {"CALINNFAKT", 20},
                      {"CALUTFAKT", 30}});
    }
    // Typed hours: the split leaves them as they are.
    void addHours(double project, double part, const QDateTime& when, double ordinary,
                  double fifty = 0, double hundred = 0) {
        add(table("TidTable"), {{"DATO", when},
                                {"PROSJEKTNR", project},
                                {"SYSTEMNR", part},
                                {"TIMER", ordinary},
                                {"OVERTID_50", fifty},
                                {"OVERTID_10", hundred}});
    }
    // TOTAL is filled in here as price times quantity: 50 x 2 gives 100.
    void addGoods(double project, double part, double price, double quantity) {
        add(table("VareTable"), {{"PROSJEKTNR", project},
                                 {"SYSTEMNR", part},
                                 {"SUM", price},
                                 {"ANTALL", quantity},
                                 {"TOTAL", price * quantity}});
    }
    void addPosting(double project, double part, int type, double sum) {
        add(table("PosteringTable"),
            {{"PROSJEKTNR", project}, {"SYSTEMNR", part}, {"POSTTYPE", type}, {"POSTSUM", sum}});
    }
    // The distance is stored both as a start and end reading and as the total, with the start at 0
    // so that they agree.
    void addTrip(double project, double part, double km, int passengers, bool trailer,
                 bool forestRoad, bool freight) {
        add(table("KmTable"), {{"PROSJEKTNR", project},
                               {"SYSTEMNR", part},
                               {"KMSTART", 0},
                               {"KMSLUTT", km},
                               {"KMTOTAL", km},
                               {"PASSASJERE", passengers},
                               {"HENGER", trailer},
                               {"SKOGSVEI", forestRoad},
                               {"UTSTYRFRAK", freight}});
    }
    void addTravel(double project, double part, double expenses) {
        add(table("ReiseTable"),
            {{"PROSJEKTNR", project}, {"SYSTEMNR", part}, {"SUMUTGIFT", expenses}});
    }
    // Goes to the part of the current project with that number.
    void goToPart(double number) {
        // Only parts of the current project can be reached, since the list is filtered. Without a
        // match the loop stops at the end and the check below fails.
        parts().first();
        while (!parts().eof() && value(parts(), "SYSTEMNR") != number) parts().next();
        // A failing ASSERT leaves only this helper, not the test that called it, which goes on
        // after the failure is noted.
        ASSERT_DOUBLE_EQ(value(parts(), "SYSTEMNR"), number);
    }
    // Keeps the order of the calls and drops other dialogs. The first prefix takes both
    // progressText and progressPosition.
    QStringList progressCalls() const {
        QStringList calls;
        for (const QString& c : m_dialogs->calls) {
            if (c.startsWith(QStringLiteral("progress")) ||
                c.startsWith(QStringLiteral("showProgress")) ||
                c == QStringLiteral("closeProgress"))
                calls << c;
        }
        return calls;
    }
};

TEST_F(ProjectRulesTest, MileageAmountAtTheRatesOfTheSettings) {
    addTrip(1, 1, 100, 2, true, false, true);
    addTrip(1, 1, 40, 0, false, true, false);
    ASSERT_TRUE(data::FirstRecord(table("KmTable")));
    const data::MileageKm km = data::MileageKmOf(table("KmTable"));
    EXPECT_DOUBLE_EQ(km.total, 140);
    EXPECT_DOUBLE_EQ(km.trailer, 100);
    // Passenger kilometres are the distance times the passengers, 100 x 2; the second trip carries
    // none and adds nothing.
    EXPECT_DOUBLE_EQ(km.passenger, 200);
    EXPECT_DOUBLE_EQ(km.forestRoad, 40);
    EXPECT_DOUBLE_EQ(km.equipmentFreight, 100);
    // car 3.5 x 140 + trailer 1 x (100 + 100) + passenger 0.5 x 200 + road 2 x 40
    EXPECT_DOUBLE_EQ(data::MileageAmount(km), 490 + 200 + 100 + 80);
}

TEST_F(ProjectRulesTest, PartListFollowsTheProject) {
    addProject(7);
    addPart(1);
    addPart(2);
    addProject(8);
    addPart(1);
    // The project added last is the current one, so its single part is listed and the two of
    // project 7 are not.
    EXPECT_EQ(parts().filterText(), QStringLiteral("PROSJEKTNR=8"));
    EXPECT_EQ(parts().recordCount(), 1);
    ASSERT_TRUE(projects().findKey({7}));
    EXPECT_EQ(parts().filterText(), QStringLiteral("PROSJEKTNR=7"));
    EXPECT_EQ(parts().recordCount(), 2);
    projects().append();
    // A project being added has no number yet; filtering on 0 keeps the previous project's parts
    // from showing under it.
    EXPECT_EQ(parts().filterText(), QStringLiteral("PROSJEKTNR=0"));
    projects().cancel();
    // A number with decimals is written with a point.
    addProject(9.5);
    EXPECT_EQ(parts().filterText(), QStringLiteral("PROSJEKTNR=9.5"));
    EXPECT_TRUE(m_dialogs->errorWindows.isEmpty());
}

TEST_F(ProjectRulesTest, OpeningGoesToTheLastProject) {
    addProject(3);
    addProject(5);
    // Moves away from the last project first, so that ending on 5 shows that the refresh moved
    // there.
    projects().first();
    data::CloseTable(parts());
    data::RefreshTable(projects());
    EXPECT_DOUBLE_EQ(value(projects(), "PROSJEKTNR"), 5);
    // The closed part list is not opened early; it opens filtered.
    EXPECT_FALSE(parts().active());
    data::OpenTable(parts());
    EXPECT_EQ(parts().filterText(), QStringLiteral("PROSJEKTNR=5"));
    EXPECT_TRUE(parts().filtered());
}

TEST_F(ProjectRulesTest, NewPartBelongsToTheCurrentProject) {
    addProject(12);
    parts().append();
    // The number is set as soon as the part is appended, before anything is posted.
    EXPECT_DOUBLE_EQ(value(parts(), "PROSJEKTNR"), 12);
    parts().cancel();
}

TEST_F(ProjectRulesTest, DeletionsAreConfirmed) {
    addProject(1);
    addPart(1);
    addTravel(1, 1, 10);
    // The project goes last, because the part list follows it: with the project gone, its part
    // would no longer be in the list to delete.
    for (const char* name : {"SystemTable", "ReiseTable", "ProsjektTable"}) {
        SCOPED_TRACE(name);
        db::Table& t = table(name);
        const int before = t.recordCount();
        // One answer is queued for each remove(). A no must end in db::Abort with the record still
        // there, a yes in its removal.
        m_dialogs->deleteAnswers.enqueue(false);
        EXPECT_THROW(t.remove(), db::Abort);
        EXPECT_EQ(t.recordCount(), before);
        m_dialogs->deleteAnswers.enqueue(true);
        t.remove();
        EXPECT_EQ(t.recordCount(), before - 1);
    }
}

TEST_F(ProjectRulesTest, PartTotals) {
    addProject(7);
    addPart(1);
    addPart(2);
    // Overtime counts hour for hour: 2 + 1 + 0.5 here, then 4 and 1, give the 8.5 expected below.
    // The entries are not in date order, and those of part 2 and project 8 are older, so a missing
    // filter would show in the start date as well.
    addHours(7, 1, at(2010, 5, 3), 2, 1, 0.5);
    addHours(7, 1, at(2011, 6, 17), 4);
    addHours(7, 1, at(2010, 12, 1), 1);
    addHours(7, 2, at(2009, 1, 1), 10);
    addHours(8, 1, at(2008, 1, 1), 20);
    addGoods(7, 1, 50, 2);
    addGoods(7, 1, 25, 2);
    addGoods(7, 2, 999, 1);
    // The posting types end up in different sums: 1 is added to UTFAKT and 10 subtracted, 1000 -
    // 150 = 850; 2 and 4 make INNFAKT, 200 + 30 = 230; 6 is the payments, 400. Type 3 counts in
    // none of them, so its 77 must not appear.
    addPosting(7, 1, 1, 1000);
    addPosting(7, 1, 2, 200);
    addPosting(7, 1, 4, 30);
    addPosting(7, 1, 6, 400);
    addPosting(7, 1, 10, 150);
    addPosting(7, 1, 3, 77);
    addPosting(7, 2, 1, 5000);
    addTrip(7, 1, 100, 2, true, false, true);
    addTrip(7, 2, 1000, 0, false, false, false);
    addTravel(7, 1, 120);
    addTravel(8, 1, 9999);

    goToPart(1);
    const data::PartTotals totals = data::SummerProsjektDel(*m_module);
    EXPECT_TRUE(totals.summed);
    EXPECT_TRUE(totals.hasEntries);
    EXPECT_DOUBLE_EQ(totals.payments, 400);
    // Browse means that the totals have been posted and the part is not left in edit.
    EXPECT_EQ(parts().state(), db::TableState::Browse);
    EXPECT_DOUBLE_EQ(value(parts(), "ARBEID"), 8.5);
    EXPECT_EQ(date(parts(), "STARTDATO"), QDate(2010, 5, 3));
    EXPECT_EQ(date(parts(), "SLUTTDATO"), QDate(2011, 6, 17));
    EXPECT_DOUBLE_EQ(value(parts(), "VARER"), 150);
    EXPECT_DOUBLE_EQ(value(parts(), "UTFAKT"), 850);
    EXPECT_DOUBLE_EQ(value(parts(), "INNFAKT"), 230);
    // 3.5 x 100 + 1 x 200 + 0.5 x 200, and the travel
    EXPECT_DOUBLE_EQ(value(parts(), "DIVERSE"), 350 + 200 + 100 + 120);

    // What the totals leave filtered, and what not.
    EXPECT_EQ(table("TidTable").filterText(), QStringLiteral("PROSJEKTNR=7 AND SYSTEMNR=1"));
    EXPECT_TRUE(table("TidTable").filtered());
    EXPECT_TRUE(table("VareTable").filtered());
    EXPECT_TRUE(table("PosteringTable").filtered());
    EXPECT_FALSE(table("KmTable").filtered());
    EXPECT_FALSE(table("ReiseTable").filtered());

    // Stored, not just in the buffer.
    parts().refresh();
    // The position is found again, as the refresh need not keep it.
    goToPart(1);
    EXPECT_DOUBLE_EQ(value(parts(), "ARBEID"), 8.5);
}

TEST_F(ProjectRulesTest, PartWithoutEntries) {
    addProject(7);
    addPart(1);
    addHours(7, 2, at(2010, 5, 3), 2);  // another part's
    goToPart(1);
    const data::PartTotals totals = data::SummerProsjektDel(*m_module);
    EXPECT_TRUE(totals.summed);
    // The two flags differ: the part was summed and its zeros stored, but it had no time entries
    // of its own.
    EXPECT_FALSE(totals.hasEntries);
    EXPECT_DOUBLE_EQ(value(parts(), "ARBEID"), 0);
    // Without time entries the part gets these two fixed dates, a start later than its end, and
    // not empty fields.
    EXPECT_EQ(date(parts(), "STARTDATO"), QDate(1999, 12, 31));
    EXPECT_EQ(date(parts(), "SLUTTDATO"), QDate(1980, 1, 1));
    EXPECT_DOUBLE_EQ(value(parts(), "VARER"), 0);
    EXPECT_DOUBLE_EQ(value(parts(), "DIVERSE"), 0);
}

TEST_F(ProjectRulesTest, EmptyPartListIsNotSummed) {
    addProject(7);
    // With no part to stand on the summing must stop before it edits anything.
    EXPECT_FALSE(data::SummerProsjektDel(*m_module).summed);
    EXPECT_EQ(parts().recordCount(), 0);  // editing an empty list would add a part
}

TEST_F(ProjectRulesTest, WholeProject) {
    addProject(7);
    addPart(1, 5);
    addPart(2, 6);
    addPart(3, 7);  // no time entries: its dates do not count
    addProject(8);
    addPart(1, 100);  // another project's
    // Back to project 7, since adding project 8 made that the current one and the summing works on
    // the current project.
    ASSERT_TRUE(projects().findKey({7}));
    addHours(7, 1, at(2010, 5, 3), 2);
    addHours(7, 2, at(2012, 1, 9), 3, 1);
    addHours(8, 1, at(2001, 1, 1), 50);
    addGoods(7, 1, 100, 1);
    addGoods(7, 3, 40, 1);
    addPosting(7, 1, 1, 1000);
    addPosting(7, 2, 10, 100);
    addPosting(7, 2, 2, 300);
    addPosting(7, 3, 6, 250);
    addTrip(7, 1, 10, 0, false, false, false);   // 35
    addTrip(7, 99, 20, 0, false, false, false);  // no part: only the project's sundries, 70
    addTravel(7, 2, 45);

    data::SummerHeleProsjektet(*m_module);
    EXPECT_EQ(projects().state(), db::TableState::Browse);
    EXPECT_DOUBLE_EQ(value(projects(), "PROSJEKTNR"), 7);
    // Part 3 has no time entries and so gets 31 December 1999 as its start. Were it counted, that
    // date would come before 2010 and become the project's start.
    EXPECT_EQ(date(projects(), "DATOSTART"), QDate(2010, 5, 3));
    EXPECT_EQ(date(projects(), "DATOSLUTT"), QDate(2012, 1, 9));
    EXPECT_DOUBLE_EQ(value(projects(), "SUMTIMER"), 6);
    EXPECT_DOUBLE_EQ(value(projects(), "SUMARBEID"), 3000);
    EXPECT_DOUBLE_EQ(value(projects(), "CALTIMER"), 18);
    EXPECT_DOUBLE_EQ(value(projects(), "CALARBEID"), 7200);
    EXPECT_DOUBLE_EQ(value(projects(), "SUMVARER"), 140);
    EXPECT_DOUBLE_EQ(value(projects(), "CALVARER"), 30);
    // The credit of type 10 is subtracted across parts too: 1000 from part 1 less 100 from part 2.
    EXPECT_DOUBLE_EQ(value(projects(), "UTFAKTURER"), 900);
    EXPECT_DOUBLE_EQ(value(projects(), "SUMFAKTURA"), 300);
    EXPECT_DOUBLE_EQ(value(projects(), "INNBETALT"), 250);
    EXPECT_DOUBLE_EQ(value(projects(), "CALFAKTURA"), 60);
    EXPECT_DOUBLE_EQ(value(projects(), "CALFORTJEN"), 90);
    // The 70 comes from the trip on part 99, which is in no part's DIVERSE; adding up the parts
    // would give only 80.
    EXPECT_DOUBLE_EQ(value(projects(), "SUMDIVERSE"), 35 + 70 + 45);
    // Incoming invoices, sundries, goods and work: 3590. With 1000 from REST and 900 invoiced, the
    // result below is a loss of 1690.
    EXPECT_DOUBLE_EQ(value(projects(), "KOSTPRIS"), 300 + 150 + 140 + 3000);
    EXPECT_DOUBLE_EQ(value(projects(), "FORTJENEST"), 1000 + 900 - 3590);
    EXPECT_EQ(
        progressCalls(),
        (QStringList{QStringLiteral("showProgress: 7, Bygg"),
                     QStringLiteral("progressText: summerer prosjekt ...."),
                     QStringLiteral("progressPosition: 0"), QStringLiteral("progressPosition: 33"),
                     QStringLiteral("progressPosition: 66"), QStringLiteral("progressPosition: 99"),
                     QStringLiteral("closeProgress")}));
    // The other project's part is untouched.
    ASSERT_TRUE(projects().findKey({8}));
    parts().first();
    // Project 8 has 50 hours registered on this part; the 0 shows that summing project 7 did not
    // reach it.
    EXPECT_DOUBLE_EQ(value(parts(), "ARBEID"), 0);
}

TEST_F(ProjectRulesTest, ProjectWithoutParts) {
    addProject(7);
    // Part number 0 matches no part, yet the trip, 10 x 3.5 = 35, and the travel, 5, still count
    // as the project's sundries.
    addTrip(7, 0, 10, 0, false, false, false);
    addTravel(7, 0, 5);
    data::SummerHeleProsjektet(*m_module);
    EXPECT_EQ(date(projects(), "DATOSTART"), QDate(1999, 12, 31));
    EXPECT_EQ(date(projects(), "DATOSLUTT"), QDate(1980, 1, 1));
    for (const char* field : {"SUMTIMER", "SUMARBEID", "SUMVARER", "UTFAKTURER", "SUMFAKTURA",
                              "INNBETALT", "CALTIMER", "CALARBEID"}) {
        SCOPED_TRACE(field);
        EXPECT_DOUBLE_EQ(value(projects(), field), 0);
    }
    EXPECT_DOUBLE_EQ(value(projects(), "KOSTPRIS"), 40);
    // REST is the only income: 1000 less the cost of 40.
    EXPECT_DOUBLE_EQ(value(projects(), "FORTJENEST"), 960);
    EXPECT_EQ(progressCalls().size(), 4);  // shown, text, 0, closed
}

TEST_F(ProjectRulesTest, ProgressStepOfManyParts) {
    addProject(7);
    for (int i = 1; i <= 101; ++i) addPart(i);
    data::SummerHeleProsjektet(*m_module);
    const QStringList calls = progressCalls();
    // From 101 parts on the whole-number step is 0, so the bar never moves: one call at the start
    // and one for each part, 102 in all. The summing must still run through and close the window.
    EXPECT_EQ(calls.count(QStringLiteral("progressPosition: 0")), 102);
    EXPECT_EQ(calls.last(), QStringLiteral("closeProgress"));
}

}  // namespace
