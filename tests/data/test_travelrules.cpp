/*
 * Checks the rules that run when travel claims, expense lines, mileage, cables, documents and
 * pictures are inserted, posted or deleted on a live data module. In most tests
 * data::InsertRecord() starts a record and lets the rules fill it, the test changes some fields,
 * and data::PostRecord() numbers, totals or refuses it. The remembered values of the module link
 * one record to the next: new records start from them and posting writes some of them back. An
 * expense line belongs to the claim that is current when the line is made, so the claims table has
 * to be positioned first.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>

#include "data/Tableuni.h"
#include "data/travelrules.h"
#include "env/catalogue.h"
#include "tests/data/rulesfixture.h"

namespace {

using testsupport::RulesTest;

using testsupport::StoreRaw;
using testsupport::Values;

class TravelRulesTest : public RulesTest {
  protected:
    void SetUp() override {
        RulesTest::SetUp();
        // Set after the base SetUp, so that the tests do not depend on the default of this
        // setting.
        env::value::SetTicked(env::Key::LagreNyPost, false);
    }
    db::Table& claims() { return table("ReiseTable"); }
    db::Table& lines() { return table("UtleggTable"); }
    static double value(db::Table& t, const char* field) {
        return t.fieldByName(QString::fromLatin1(field)).asFloat();
    }
    // Adds a line to the current claim. It returns void because ASSERT_TRUE needs that, and a
    // failure there leaves only this helper, not the test that called it.
    void addLine(double sum) {
        lines().append();
        // Works only while a line is being inserted, so it must stand between append() and post().
        ASSERT_TRUE(data::UtleggTableNewRecord(*m_module));
        lines().fieldByName(QStringLiteral("SUM")).setValue(sum);
        lines().post();
    }
    QList<qint64> storedClaimNumbers() { return testsupport::StoredNumbers(claims(), "REGNR"); }
};

// ---- travel claims ----

TEST_F(TravelRulesTest, ClaimsAreNumberedFromTheLastOne) {
    ASSERT_TRUE(data::InsertRecord(claims()));
    EXPECT_EQ(claims().fieldByName(QStringLiteral("REGNR")).asInteger(), 1) << "the first claim";
    // Checked for null too, to tell a false that the rule stored from a field left unset.
    EXPECT_FALSE(claims().fieldByName(QStringLiteral("UTBETALT")).isNull());
    EXPECT_FALSE(claims().fieldByName(QStringLiteral("UTBETALT")).asBoolean());
    ASSERT_TRUE(data::PostRecord(claims()));
    ASSERT_TRUE(data::InsertRecord(claims()));
    EXPECT_EQ(claims().fieldByName(QStringLiteral("REGNR")).asInteger(), 2);
    claims().cancel();
    ASSERT_TRUE(data::InsertRecord(claims()));
    // Still 2: a cancelled claim uses up no number.
    EXPECT_EQ(claims().fieldByName(QStringLiteral("REGNR")).asInteger(), 2);
    claims().cancel();
}

TEST_F(TravelRulesTest, AClaimsTotalsFromItsExpenseLines) {
    addRecord(claims(), Values({{"INITIALER", QStringLiteral("KN")},
                                {"PROSJEKTNR", 40},
                                {"SYSTEMNR", 2},
                                {"SUMUTGIFT", 7.0},
                                {"TILGODE", 3.0}}));
    // Another claim's lines do not count.
    addRecord(claims(), Values({}));
    // Goes to claim 2, the one just added. If it leaked into claim 1, the total below would be
    // 1199 instead of 200.
    addLine(999);
    // Back to claim 1, since the lines added from here on take their values from the current
    // claim.
    claims().first();
    ASSERT_EQ(claims().fieldByName(QStringLiteral("REGNR")).asInteger(), 1);

    // A claim without lines keeps what it had.
    claims().edit();
    // Posting is what recomputes the totals, so an unchanged claim is posted to show that 7 and 3
    // survive.
    claims().post();
    EXPECT_DOUBLE_EQ(value(claims(), "SUMUTGIFT"), 7);
    EXPECT_DOUBLE_EQ(value(claims(), "TILGODE"), 3);

    addLine(120);
    addLine(80);
    EXPECT_EQ(lines().fieldByName(QStringLiteral("REGNR")).asInteger(), 1);
    EXPECT_EQ(lines().fieldByName(QStringLiteral("INITIALER")).asString(), QStringLiteral("KN"));
    EXPECT_DOUBLE_EQ(value(lines(), "PROSJEKTNR"), 40);
    EXPECT_DOUBLE_EQ(value(lines(), "SYSTEMNR"), 2);
    EXPECT_FALSE(lines().fieldByName(QStringLiteral("AVLEST")).asBoolean());
    EXPECT_FALSE(lines().fieldByName(QStringLiteral("UTBETALT")).isNull());

    claims().edit();
    claims().fieldByName(QStringLiteral("PREBETALT")).setValue(50.0);
    claims().fieldByName(QStringLiteral("FORSKUDD")).setValue(100.0);
    ASSERT_TRUE(data::PostRecord(claims()));
    EXPECT_DOUBLE_EQ(value(claims(), "SUMUTGIFT"), 200);
    // Expenses of 120 + 80 = 200, less 50 prepaid and 100 advanced.
    EXPECT_DOUBLE_EQ(value(claims(), "TILGODE"), 50);

    // The last line has been posted, so there is no new record to fill and the call reports false.
    EXPECT_FALSE(data::UtleggTableNewRecord(*m_module)) << "no line is being inserted";
}

// Expense lines stored before their claims (imported, or left from a deleted
// claim) count for each claim, the first in an empty table too.
TEST_F(TravelRulesTest, EveryClaimTotalsTheLinesStoredBeforeIt) {
    for (int claim = 1; claim <= 3; ++claim) {
        // Not added with addLine(), which takes the number from the current claim: there is none
        // yet, and the numbers must be chosen here.
        for (double sum : {120.0, 80.0})
            StoreRaw(lines(), Values({{"REGNR", claim}, {"SUM", sum}}));
    }
    ASSERT_TRUE(claims().isEmpty());
    for (int claim = 1; claim <= 3; ++claim) {
        SCOPED_TRACE(claim);
        ASSERT_TRUE(data::InsertRecord(claims()));
        // The claims get 1, 2 and 3 in turn, the numbers the lines were stored under; otherwise
        // the totals would have nothing to count.
        ASSERT_EQ(claims().fieldByName(QStringLiteral("REGNR")).asInteger(), claim);
        claims().fieldByName(QStringLiteral("PREBETALT")).setValue(50.0);
        claims().fieldByName(QStringLiteral("FORSKUDD")).setValue(100.0);
        ASSERT_TRUE(data::PostRecord(claims()));
        EXPECT_DOUBLE_EQ(value(claims(), "SUMUTGIFT"), 200);
        EXPECT_DOUBLE_EQ(value(claims(), "TILGODE"), 50);
        // Six lines are stored in all, so 2 shows that the lines follow the claim just posted.
        EXPECT_EQ(lines().recordCount(), 2) << "the stored claim's lines";
    }
    EXPECT_EQ(m_dialogs->errorWindows.size(), 0);
}

// Two users on one database who both read the same last claim: the second
// claim is renumbered, not stored twice.
TEST_F(TravelRulesTest, TwoUsersNeverStoreTheSameClaimNumber) {
    addRecord(claims(), Values({}));
    // A second module on the same database stands in for the other user.
    data::TDataFiler other;
    other.DataFilerCreate({QStringLiteral("-autologon")}, nullptr);
    db::Table& theirs = other.table(QStringLiteral("ReiseTable"));
    ASSERT_TRUE(theirs.active());

    ASSERT_TRUE(data::InsertRecord(claims()));
    // Both claims are begun before either is posted, so both hold number 2.
    ASSERT_TRUE(data::InsertRecord(theirs));
    EXPECT_EQ(theirs.fieldByName(QStringLiteral("REGNR")).asInteger(), 2);
    ASSERT_TRUE(data::PostRecord(claims()));
    // Number 2 was stored a line earlier, so this post has to move on to 3, and it does so without
    // an error window.
    ASSERT_TRUE(data::PostRecord(theirs));
    EXPECT_EQ(theirs.fieldByName(QStringLiteral("REGNR")).asInteger(), 3);
    EXPECT_EQ(storedClaimNumbers(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(m_dialogs->errorWindows.size(), 0);

    // The next claim follows the renumbered one; a taken number the user
    // typed is refused rather than replaced.
    ASSERT_TRUE(data::InsertRecord(theirs));
    EXPECT_EQ(theirs.fieldByName(QStringLiteral("REGNR")).asInteger(), 4);
    // Typed over the proposed 4. Number 2 is taken, and the refused post leaves the stored numbers
    // as they were.
    theirs.fieldByName(QStringLiteral("REGNR")).setValue(2);
    EXPECT_FALSE(data::PostRecord(theirs));
    // The refused record is still being edited and must be dropped before the module is shut down.
    theirs.cancel();
    EXPECT_EQ(storedClaimNumbers(), (QList<qint64>{1, 2, 3}));
    other.DataFilerDestroy();
}

// ---- mileage ----

TEST_F(TravelRulesTest, ATripIsFilledAndItsKilometresCounted) {
    // Set before the insert, which copies them into PROSJEKTNR and TIMETYPE2.
    state().remembered.project = 8;
    state().remembered.department = 3;
    db::Table& t = table("KmTable");
    ASSERT_TRUE(data::InsertRecord(t));
    for (const char* flag : {"UTSTYRFRAK", "HENGER", "SKOGSVEI", "BELASTKUND", "AVLEST"}) {
        EXPECT_FALSE(t.fieldByName(QString::fromLatin1(flag)).isNull()) << flag;
        EXPECT_FALSE(t.fieldByName(QString::fromLatin1(flag)).asBoolean()) << flag;
    }
    EXPECT_EQ(t.fieldByName(QStringLiteral("DATO")).asDateTime().date(), QDate::currentDate());
    EXPECT_DOUBLE_EQ(value(t, "TYPEBIL"), 0);
    EXPECT_DOUBLE_EQ(value(t, "PASSASJERE"), 0);
    EXPECT_DOUBLE_EQ(value(t, "PROSJEKTNR"), 8);
    EXPECT_DOUBLE_EQ(value(t, "TIMETYPE2"), 3);
    EXPECT_FALSE(t.fieldByName(QStringLiteral("NR")).isNull());

    t.fieldByName(QStringLiteral("KMSTART")).setValue(250);
    t.fieldByName(QStringLiteral("KMSLUTT")).setValue(310);
    // Remembered as a whole number, so 12.4 comes back as 12 below.
    t.fieldByName(QStringLiteral("PROSJEKTNR")).setValue(12.4);
    t.fieldByName(QStringLiteral("SYSTEMNR")).setValue(6);
    t.fieldByName(QStringLiteral("TIMETYPE2")).setValue(2);
    ASSERT_TRUE(data::PostRecord(t));
    // 310 - 250; the total itself is never typed.
    EXPECT_DOUBLE_EQ(value(t, "KMTOTAL"), 60);
    EXPECT_EQ(state().remembered.project, 12);
    EXPECT_EQ(state().remembered.orderPart, 6);
    EXPECT_EQ(state().remembered.department, 2);
}

// ---- cables ----

TEST_F(TravelRulesTest, TheSortKeyOfACableConnection) {
    db::Table& t = table("KabelTable");
    ASSERT_EQ(t.fieldByName(QStringLiteral("SORTERING")).size(), 20) << "the stored size stays";
    struct Case {
        const char* cabinet;
        const char* component;
        // Left out of the record when null, which gives 000 in the key and 0 as the stored number.
        QVariant number;  // null: empty
        const char* key;  // as stored
        double storedNumber;
    };
    // The key is cabinet, component and number joined by points, the number padded to three
    // characters, so 5 becomes 005 and 2.5, with a decimal comma, is already long enough. A
    // component "#" gives the cabinet and three spaces instead, and -1 as the number.
    const Case cases[] = {
        {"A1", "K3", 5, "A1.K3.005", 5},
        {"A1", "K3", 1234, "A1.K3.1234", 1234},
        {"A1", "#", 5, "A1   ", -1},
        {"A1", "K3", QVariant(), "A1.K3.000", 0},
        {"A1", "K3", 2.5, "A1.K3.2,5", 2.5},
        {"", "", 7, "..007", 7},
        // 16 characters before the number: four of it fit.
        {"SKAP1234", "KOMP567", 5, "SKAP1234.KOMP567.005", 5},
        {"SKAP1234", "KOMP567", 1234, "SKAP1234.KOMP567.123", 1234},
        // 17: two digits of the number fit.
        {"SKAP1234", "KOMP5678", 5, "SKAP1234.KOMP5678.00", 5},
        {"SKAP1234", "KOMP5678", 9, "SKAP1234.KOMP5678.00", 9},
        {"SKAP1234", "KOMP5678", 42, "SKAP1234.KOMP5678.04", 42},
        {"SKAP1234", "#", 42, "SKAP1234   ", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cabinet) + "/" + c.component);
        QList<QPair<QString, QVariant>> values =
            Values({{"SKAPNR", QString::fromLatin1(c.cabinet)},
                    {"KOMPNR", QString::fromLatin1(c.component)}});
        if (!c.number.isNull()) values.append({QStringLiteral("SORTERNR"), c.number});
        addRecord(t, values);
        // The field holds 20 characters. "SKAP1234.KOMP567." takes 17 of them, so 1234 is stored
        // as 123; "SKAP1234.KOMP5678." takes 18, so 005 and 009 both end as 00 and share one key.
        EXPECT_EQ(t.fieldByName(QStringLiteral("SORTERING")).asString(),
                  QString::fromLatin1(c.key));
        // Only the key is cut; the number field keeps its full value.
        EXPECT_DOUBLE_EQ(value(t, "SORTERNR"), c.storedNumber);
    }
    // The key as the rule builds it, before the field cuts it.
    EXPECT_EQ(data::CableSortKey(QStringLiteral("SKAP1234"), QStringLiteral("KOMP5678"),
                                 QStringLiteral("1234567890")),
              QStringLiteral("SKAP1234.KOMP5678.1234567890"));
    // The rule has a limit of its own: of 30 digits it keeps 20.
    EXPECT_EQ(data::CableSortKey(QStringLiteral("A"), QStringLiteral("B"), QString(30, u'9')),
              QStringLiteral("A.B.") + QString(20, u'9'));
}

// ---- documents and pictures ----

TEST_F(TravelRulesTest, DocumentsCarryTheirValuesToTheNext) {
    // A reference to the live values, so the checks after the post see what it wrote back.
    data::RememberedEntry& r = state().remembered;
    r.project = 5;
    r.equipment = 6;
    r.equipmentPart = 7;
    r.documentCompany = 8;
    r.documentCompanyName = QStringLiteral("Verkstedet");
    r.initials = QStringLiteral("ABCDEF");
    db::Table& t = table("DokumentTable");
    ASSERT_TRUE(data::InsertRecord(t));
    EXPECT_DOUBLE_EQ(value(t, "PROSJEKTNR"), 5);
    EXPECT_DOUBLE_EQ(value(t, "UTSTYRNR"), 6);
    EXPECT_DOUBLE_EQ(value(t, "UTSTYRDEL"), 7);
    EXPECT_DOUBLE_EQ(value(t, "NR"), 8);
    EXPECT_EQ(t.fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("Verkstedet"));
    // Six letters were remembered, and four arrive in the field.
    EXPECT_EQ(t.fieldByName(QStringLiteral("INITIALER")).asString(), QStringLiteral("ABCD"));
    EXPECT_EQ(t.fieldByName(QStringLiteral("DATO")).asDateTime().date(), QDate::currentDate());

    t.fieldByName(QStringLiteral("PROSJEKTNR")).setValue(50);
    t.fieldByName(QStringLiteral("UTSTYRNR")).setValue(60);
    t.fieldByName(QStringLiteral("UTSTYRDEL")).setValue(70);
    t.fieldByName(QStringLiteral("NR")).setValue(80);
    t.fieldByName(QStringLiteral("NAVN")).setValue(QString(40, u'n'));
    t.fieldByName(QStringLiteral("INITIALER")).setValue(QStringLiteral("XY"));
    ASSERT_TRUE(data::PostRecord(t));
    EXPECT_EQ(r.project, 50);
    EXPECT_EQ(r.equipment, 60);
    // 70 was posted, but the 7 from before stays remembered.
    EXPECT_EQ(r.equipmentPart, 7) << "the part is not taken back";
    EXPECT_EQ(r.documentCompany, 80);
    EXPECT_EQ(r.documentCompanyName, QString(40, u'n'));
    EXPECT_EQ(r.initials, QStringLiteral("XY"));
}

TEST_F(TravelRulesTest, APictureTakesItsNumbersFromWhatItsFilterNames) {
    StoreRaw(table("FirmaTable"), Values({{"Nr", 31}, {"Navn", QStringLiteral("Firma")}}));
    StoreRaw(table("PosteringTable"), Values({{"REGNR", 42}, {"NR", 19}}));
    // Makes posting 42 the current one; its NR of 19 is what the picture takes when the filter
    // names REGNR.
    table("PosteringTable").last();
    db::Table& t = table("BildeTable");
    struct Case {
        const char* filter;  // nullptr: not filtered
        QVariant nr;
        QVariant regnr;
    };
    // The filter text decides which numbers are filled. NR= in capitals brings the company number
    // 31; REGNR= brings both numbers of the current posting, 42 and 19, and wins when both are
    // named.
    const Case cases[] = {
        {nullptr, QVariant(), QVariant()},
        {"prosjektnr=3", QVariant(), QVariant()},
        {"NR=31", 31.0, QVariant()},
        {"nr=31", QVariant(), QVariant()},  // the rule looks for the capitals
        {"REGNR=42", 19.0, 42.0},
        {"NR=31 OR REGNR=42", 19.0, 42.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter ? c.filter : "not filtered");
        // Clears the filter of the case before, so that a case without one really runs unfiltered.
        t.setFiltered(false);
        if (c.filter) {
            t.setFilterText(QString::fromLatin1(c.filter));
            t.setFiltered(true);
        }
        ASSERT_TRUE(data::InsertRecord(t));
        // Compared as variants, so that an unset number is not mistaken for 0.
        EXPECT_EQ(t.fieldByName(QStringLiteral("nr")).value(), c.nr);
        EXPECT_EQ(t.fieldByName(QStringLiteral("regnr")).value(), c.regnr);
        EXPECT_FALSE(t.fieldByName(QStringLiteral("strekk")).isNull());
        EXPECT_FALSE(t.fieldByName(QStringLiteral("strekk")).asBoolean());
        // Nothing is stored, so each case starts from the same empty table.
        t.cancel();
    }
}

TEST_F(TravelRulesTest, DeletionsAreConfirmed) {
    const char* names[] = {"KmTable", "KabelTable", "DokumentTable", "BildeTable"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        db::Table& t = table(name);
        addRecord(t, Values({}));
        m_dialogs->deleteAnswers.enqueue(false);
        // Refusing has to abort the deletion with an exception, so that the record is still there
        // afterwards.
        EXPECT_THROW(t.remove(), db::Abort);
        EXPECT_EQ(t.recordCount(), 1);
        EXPECT_EQ(m_dialogs->calls.last(), QStringLiteral("confirmDelete: slette denne posten ?"));
        m_dialogs->deleteAnswers.enqueue(true);
        t.remove();
        EXPECT_TRUE(t.isEmpty());
    }
}

}  // namespace
