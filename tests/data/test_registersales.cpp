/*
 * Follows records that are numbered, dated or calculated for the user: shop sales, calculation
 * elements with their lines, and complaints. It then checks the functions that switch a list
 * between its equipment and project views. New records take their values from shared state, from a
 * dialog or from the numbers already stored, and the tests compare the open record with the stored
 * rows and with state().registers. The view tests depend on which equipment, project and part are
 * current, because those are copied into state().remembered for the next entry.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include "data/Tableuni.h"
#include "data/registerrules.h"
#include "db/session.h"
#include "db/tablemodel.h"
#include "env/settings.h"
#include "tests/data/registerrulesfixture.h"

namespace registertest {
namespace {

// --- shop sales --------------------------------------------------------------

TEST_F(RegisterRulesTest, AShopSale) {
    // The sale keeps the first four letters of the user name, so OLANORD is stored as OLAN.
    env::SetCurrentUserName(s("OLANORD"));
    state().registers.shopTransaction = 42;
    db::Table& butikk = table("ButikkTable");
    // One second of slack on both sides allows for a stored time that is less precise than the
    // clock.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(data::InsertRecord(butikk));
    EXPECT_EQ(number(butikk, "Transnr"), 42);
    const QDateTime when = butikk.fieldByName(s("Dato")).asDateTime();
    EXPECT_GE(when, before);
    EXPECT_LE(when, QDateTime::currentDateTime().addSecs(1));
    EXPECT_DOUBLE_EQ(butikk.fieldByName(s("Antall")).asFloat(), 1.0);
    EXPECT_EQ(text(butikk, "INITIALER"), s("OLAN"));
    // The department is a stored 0, not a field left empty.
    EXPECT_FALSE(butikk.fieldByName(s("Avdeling")).isNull());
    EXPECT_EQ(number(butikk, "Avdeling"), 0);
    butikk.fieldByName(s("Pris")).setValue(12.5);
    butikk.fieldByName(s("Antall")).setValue(3.0);
    ASSERT_TRUE(data::PostRecord(butikk));
    // The sum is price times quantity, 12.5 * 3 = 37.5; the default quantity of 1 was replaced
    // before the post.
    EXPECT_DOUBLE_EQ(butikk.fieldByName(s("Sum")).asFloat(), 37.5);
}

// --- calculation elements ------------------------------------------------------

TEST_F(RegisterRulesTest, ElementsAreNumberedAndStoredAtOnce) {
    db::Table& kalk = table("KalkulerTable");
    // The answer is an accepted form with the text 100. The table is empty, so the insert has no
    // earlier number to go on and asks where to start.
    m_dialogs->formAnswers.enqueue({true, s("100")});
    ASSERT_TRUE(data::InsertRecord(kalk));
    // Filtering on the form's name leaves any other dialog calls out of the comparison while still
    // showing that the question came once.
    EXPECT_EQ(m_dialogs->calls.filter(s("messageForm")),
              QStringList{s("messageForm 2: Angi nummeret du vil starte på:||")});
    EXPECT_EQ(number(kalk, "Nummer"), 100);
    EXPECT_EQ(number(kalk, "Metode"), 1);
    EXPECT_DOUBLE_EQ(kalk.fieldByName(s("Antall")).asFloat(), 1.0);
    EXPECT_EQ(kalk.fieldByName(s("Exporttype")).value(), QVariant(0));
    EXPECT_EQ(kalk.fieldByName(s("MomsType")).value(), QVariant(0));
    EXPECT_EQ(kalk.state(), db::TableState::Edit);

    // "LagreNyPost" does not hold an element back.
    kalk.cancel();
    env::WriteSettingString(s("LagreNyPost"), s("Nei"));
    // No new form answer is queued: with element 100 stored, the next number follows from it. The
    // cancel before this closed the edit and left element 100 in the table.
    ASSERT_TRUE(data::InsertRecord(kalk));
    EXPECT_EQ(number(kalk, "Nummer"), 101);
    EXPECT_EQ(stored("KalkulerTable", "Nummer"), (QList<qint64>{100, 101}));

    // The filter stays: the number after the last one shown is taken, and
    // the element gets the one after every stored element.
    kalk.cancel();
    // Element 101 is hidden by the filter, so the last one shown is 100 and the first candidate,
    // 101, is already taken. The insert ends on 102 without an error window.
    ASSERT_TRUE(data::ApplyTableFilter(kalk, s("Nummer<>101")));
    ASSERT_TRUE(data::InsertRecord(kalk));
    EXPECT_EQ(kalk.filterText(), s("Nummer<>101"));
    EXPECT_EQ(number(kalk, "Nummer"), 102);
    EXPECT_EQ(state().registers.nextElement, 102);
    EXPECT_EQ(stored("KalkulerTable", "Nummer"), (QList<qint64>{100, 101, 102}));
    EXPECT_TRUE(m_dialogs->errorWindows.isEmpty());
}

TEST_F(RegisterRulesTest, ElementNumbersStayUniqueForTwoUsers) {
    // With one element already stored, neither insert has to ask for a starting number.
    seed(table("KalkulerTable"), {{s("Nummer"), 1}});
    OtherUser other;
    // Opened before the first insert, so the other user also counts from element 1. Their
    // candidate 2 is taken by then, and they end up with 3.
    db::Table& theirs = other.open(table("KalkulerTable"));
    ASSERT_TRUE(data::InsertRecord(table("KalkulerTable")));
    EXPECT_EQ(number(table("KalkulerTable"), "Nummer"), 2);
    ASSERT_TRUE(data::InsertRecord(theirs));
    EXPECT_EQ(number(theirs, "Nummer"), 3);
    EXPECT_EQ(stored("KalkulerTable", "Nummer"), (QList<qint64>{1, 2, 3}));
    // Both elements are already stored and still open for editing. Cancelling closes the edits and
    // keeps the rows.
    table("KalkulerTable").cancel();
    theirs.cancel();
}

TEST_F(RegisterRulesTest, ElementLinesAreRecalculated) {
    // The lines belong to an element, so element 1 is made current before any line is inserted.
    seed(table("KalkulerTable"), {{s("Nummer"), 1}});
    db::Table& lines = table("KalkulerVaretable");
    struct Case {
        double price, quantity, discount, cost;
        double totalCost, total, profit;
    };
    // The discount lowers the cost, not the price. In the first case the cost is 3 * 100 less 10
    // percent = 270, the total is 200 * 3 = 600 and the profit is 600 - 270 = 330. A full discount
    // brings the cost to 0, and a negative quantity turns all three results negative.
    const Case cases[] = {
        {200, 3, 10, 100, 270, 600, 330}, {0, 0, 0, 0, 0, 0, 0},
        {50, 2, 100, 40, 0, 100, 100},    {10, -1, 0, 5, -5, -10, -5},
        {99.5, 2, 50, 10, 10, 199, 189},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        ASSERT_TRUE(data::InsertRecord(lines));
        EXPECT_FALSE(lines.fieldByName(s("Fast")).isNull());
        EXPECT_FALSE(flag(lines, "Fast"));
        lines.fieldByName(s("Nummer")).setValue(1);
        lines.fieldByName(s("Pris")).setValue(c.price);
        lines.fieldByName(s("Antall")).setValue(c.quantity);
        lines.fieldByName(s("Rabatt")).setValue(c.discount);
        lines.fieldByName(s("Kostpris")).setValue(c.cost);
        // Read before the post: the totals follow the fields as they are set, so the user sees
        // them while typing.
        EXPECT_DOUBLE_EQ(lines.fieldByName(s("TotalKostpris")).asFloat(), c.totalCost);
        EXPECT_DOUBLE_EQ(lines.fieldByName(s("TotalPris")).asFloat(), c.total);
        EXPECT_DOUBLE_EQ(lines.fieldByName(s("Fortjeneste")).asFloat(), c.profit);
        ASSERT_TRUE(data::PostRecord(lines));
    }
    // A tag on the line table holds the totals still while it fills lines.
    lines.setTag(1);
    ASSERT_TRUE(data::EditRecord(lines));
    lines.fieldByName(s("Antall")).setValue(4.0);
    EXPECT_DOUBLE_EQ(lines.fieldByName(s("TotalPris")).asFloat(), 199);
    // Clearing the tag does not recalculate by itself. The next change does, and it also takes in
    // the quantity entered meanwhile: 100 * 4 = 400, cost 4 * 10 less 50 percent = 20, profit 380.
    lines.setTag(0);
    lines.fieldByName(s("Pris")).setValue(100.0);
    EXPECT_DOUBLE_EQ(lines.fieldByName(s("TotalPris")).asFloat(), 400);
    EXPECT_DOUBLE_EQ(lines.fieldByName(s("TotalKostpris")).asFloat(), 20);
    EXPECT_DOUBLE_EQ(lines.fieldByName(s("Fortjeneste")).asFloat(), 380);
}

// --- complaints -------------------------------------------------------------

TEST_F(RegisterRulesTest, AComplaintGetsTheNextIdOverAllComplaints) {
    db::Table& rek = table("ReklamasjonTable");
    ASSERT_TRUE(rek.filtered());
    ASSERT_EQ(rek.filterText(), s("aktiv<10"));
    seed(rek, {{s("id"), 1}, {s("aktiv"), 1}});
    seed(rek, {{s("id"), 2}, {s("aktiv"), 10}});
    seed(rek, {{s("id"), 3}, {s("aktiv"), 12}});
    // Complaints 2 and 3 fall outside aktiv<10, so the list shows a single row although three are
    // stored.
    ASSERT_EQ(rek.recordCount(), 1);

    ASSERT_TRUE(data::InsertRecord(rek));
    // The highest id in view is 1, but the new complaint gets 4. Counting from the visible rows
    // would give 2, which is already in use.
    EXPECT_EQ(number(rek, "id"), 4);
    EXPECT_EQ(number(rek, "aktiv"), 1);
    EXPECT_EQ(rek.fieldByName(s("varseldato")).asDateTime(), today());
    EXPECT_EQ(rek.state(), db::TableState::Edit);
    // Numbering has to look past the filter, so the filter and the index must be back as they were
    // afterwards.
    EXPECT_TRUE(rek.filtered());
    EXPECT_EQ(rek.filterText(), s("aktiv<10"));
    EXPECT_EQ(rek.indexName(), QString());
    // The new complaint has aktiv 1 and passes the filter, so it joins complaint 1 in the list.
    EXPECT_EQ(rek.recordCount(), 2);
    EXPECT_EQ(stored("ReklamasjonTable", "id"), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(state().registers.nextComplaint, 4);

    // Without "LagreNyPost" the complaint waits for the user.
    rek.cancel();
    env::WriteSettingString(s("LagreNyPost"), s("Nei"));
    ASSERT_TRUE(data::InsertRecord(rek));
    EXPECT_EQ(rek.state(), db::TableState::Insert);
    // The id is already set on the waiting record, but the stored ids stay at 1 to 4 because
    // nothing has been posted.
    EXPECT_EQ(number(rek, "id"), 5);
    EXPECT_EQ(stored("ReklamasjonTable", "id"), (QList<qint64>{1, 2, 3, 4}));
    rek.cancel();

    // Opening the list shows the last complaint.
    data::RefreshTable(rek);
    // Record numbers count from 0, so the last row is the count less one.
    EXPECT_EQ(rek.recNo(), rek.recordCount() - 1);
    EXPECT_EQ(number(rek, "id"), 4);
}

TEST_F(RegisterRulesTest, ComplaintIdsStayUniqueForTwoUsers) {
    db::Table& rek = table("ReklamasjonTable");
    seed(rek, {{s("id"), 1}, {s("aktiv"), 1}});
    // The second table is opened while id 1 is the only one stored. Id 2 is taken by the time the
    // other user inserts, so that complaint becomes 3.
    OtherUser other;
    db::Table& theirs = other.open(rek);
    ASSERT_TRUE(data::InsertRecord(rek));
    EXPECT_EQ(number(rek, "id"), 2);
    ASSERT_TRUE(data::InsertRecord(theirs));
    EXPECT_EQ(number(theirs, "id"), 3);
    EXPECT_EQ(state().registers.nextComplaint, 3);
    EXPECT_EQ(stored("ReklamasjonTable", "id"), (QList<qint64>{1, 2, 3}));
    rek.cancel();
    theirs.cancel();
}

// --- list views --------------------------------------------------------------

TEST_F(RegisterRulesTest, ListViews) {
    // These rows become the current equipment 5 with part 2, the current project 77 and its part
    // 3, which are the numbers the views are expected to remember.
    seed(table("Utstyrtable"), {{s("UTSTYRNR"), 5}, {s("LINKDEL"), 2}});
    seed(table("ProsjektTable"), {{s("PROSJEKTNR"), 77}});
    seed(table("SystemTable"), {{s("SYSTEMNR"), 3}, {s("PROSJEKTNR"), 77}});
    // The part list follows the current project, as the project's rules keep it.
    ASSERT_TRUE(data::ApplyTableFilter(table("SystemTable"), s("PROSJEKTNR=77")));
    // Any day other than today will do: it shows whether a view sets the remembered date or leaves
    // it alone.
    const QDateTime oldDate(QDate(2001, 1, 1), QTime(0, 0));

    using Operation = void (*)(data::TDataFiler&);
    // Shown and hidden are the columns a view must switch on and off. The four numbers are the
    // remembered entry after the call, and dated says whether its date becomes today.
    struct Case {
        const char* name;
        Operation operation;
        const char* list;
        QList<const char*> shown;
        QList<const char*> hidden;
        qint64 equipment, part, project, orderPart;
        bool dated;
    };
    const QList<const char*> projectView = {"PROSJEKTNR", "SYSTEMNR", "TIMETYPE2", "TILLEGG",
                                            "AVLEST"};
    const QList<const char*> equipmentView = {"UTSTYRNR", "UTSTYRDEL", "JOBB"};
    // In the expected numbers, 91 to 94 mean the value was left alone, 0 means it was cleared, and
    // the others come from the current records. SetTimeListeProsjekt, for example, clears the
    // equipment but keeps project 93 and part 94.
    const Case cases[] = {
        {"SetVareListeUtstyr", data::SetVareListeUtstyr, "VareTable", equipmentView, projectView, 5,
         2, 0, 0, false},
        {"SetVareListeProsjekt", data::SetVareListeProsjekt, "VareTable", projectView,
         equipmentView, 0, 0, 77, 3, false},
        {"SetVareListeNormal",
         data::SetVareListeNormal,
         "VareTable",
         projectView + equipmentView,
         {},
         91,
         92,
         93,
         94,
         false},
        {"SetPosteringListeUtstyr",
         data::SetPosteringListeUtstyr,
         "PosteringTable",
         equipmentView,
         {"PROSJEKTNR", "SYSTEMNR"},
         5,
         2,
         0,
         0,
         true},
        {"SetPosteringListeProsjekt",
         data::SetPosteringListeProsjekt,
         "PosteringTable",
         {"PROSJEKTNR", "SYSTEMNR"},
         equipmentView,
         91,
         92,
         93,
         94,
         false},
        {"SetTimeListeUtstyr",
         data::SetTimeListeUtstyr,
         "TidTable",
         {"UTSTYRNR", "UTSTYRDEL", "JOBB", "UTFORT", "PRIORITERT", "RUTINE"},
         {"PROSJEKTNR", "SYSTEMNR", "TIMETYPE2"},
         5,
         2,
         0,
         0,
         true},
        {"SetTimeListeProsjekt",
         data::SetTimeListeProsjekt,
         "TidTable",
         {"PROSJEKTNR", "SYSTEMNR", "TIMETYPE2"},
         {"UTSTYRNR", "UTSTYRDEL", "JOBB", "UTFORT", "PRIORITERT", "RUTINE"},
         0,
         0,
         93,
         94,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data::RememberedEntry& r = state().remembered;
        // Four different numbers that match no seeded record, so a value that was kept can be told
        // from one that was copied or swapped.
        r.equipment = 91;
        r.equipmentPart = 92;
        r.project = 93;
        r.orderPart = 94;
        r.date = oldDate;
        db::Table& list = table(c.list);
        // Each column starts out opposite to what is expected, so a view that does nothing would
        // fail.
        for (const char* f : c.shown) list.fieldByName(s(f)).setVisible(false);
        for (const char* f : c.hidden) list.fieldByName(s(f)).setVisible(true);
        // The grid is attached before the switch, so its column count can be right afterwards only
        // if it noticed the change.
        db::TableModel grid(&m_module->dataSource(s(c.list)));

        c.operation(*m_module);

        for (const char* f : c.shown) EXPECT_TRUE(list.fieldByName(s(f)).visible()) << f;
        for (const char* f : c.hidden) EXPECT_FALSE(list.fieldByName(s(f)).visible()) << f;
        int visible = 0;
        // All fields are counted, not just those named in the case, because the grid also shows
        // columns the view does not touch.
        for (const db::Field* f : list.fields()) visible += f->visible() ? 1 : 0;
        EXPECT_EQ(grid.columnCount(), visible) << "the grid lays out its columns again";
        EXPECT_FALSE(list.controlsDisabled());
        EXPECT_EQ(r.equipment, c.equipment);
        EXPECT_EQ(r.equipmentPart, c.part);
        EXPECT_EQ(r.project, c.project);
        EXPECT_EQ(r.orderPart, c.orderPart);
        EXPECT_EQ(r.date, c.dated ? today() : oldDate);
    }
}

TEST_F(RegisterRulesTest, TheTimeListKeepsItsColumnsWhileClosed) {
    seed(table("Utstyrtable"), {{s("UTSTYRNR"), 5}, {s("LINKDEL"), 2}});
    db::Table& tid = table("TidTable");
    data::CloseTable(tid);
    // Set opposite to what the equipment view would choose, so any change to the columns of the
    // closed table would show.
    tid.fieldByName(s("UTSTYRNR")).setVisible(false);
    tid.fieldByName(s("PROSJEKTNR")).setVisible(true);
    data::SetTimeListeUtstyr(*m_module);
    EXPECT_FALSE(tid.fieldByName(s("UTSTYRNR")).visible());
    EXPECT_TRUE(tid.fieldByName(s("PROSJEKTNR")).visible());
    // The remembered entry is updated even so: the current equipment, its part and today's date
    // are taken over whether or not the list is open.
    EXPECT_EQ(state().remembered.equipment, 5);
    EXPECT_EQ(state().remembered.equipmentPart, 2);
    EXPECT_EQ(state().remembered.date, today());
}

}  // namespace
}  // namespace registertest
