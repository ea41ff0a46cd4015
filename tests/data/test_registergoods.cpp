/*
 * Exercises the rules behind the item register VareRegister, the withdrawal table VareTable and
 * the extra item data in VareTable2. Tests put rows in the tables through the fixture, call a
 * function of the data namespace and read the outcome back from the table itself: current record,
 * state, index and stored values. The functions work on whichever record is current, so the order
 * in which rows are seeded and the cursor is moved decides what gets looked up or changed. The
 * second half drives the search FinnVare over an empty table, one, two and many records, and
 * checks where the cursor ends and whether the display is on again.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <optional>

#include "data/Tableuni.h"
#include "data/registerrules.h"
#include "tests/data/registerrulesfixture.h"

namespace registertest {
namespace {

// --- goods -------------------------------------------------------------------

TEST_F(RegisterRulesTest, ANewItemGetsItsDefaults) {
    db::Table& varer = table("VareRegister");
    ASSERT_TRUE(data::InsertRecord(varer));
    for (const char* f : {"Arbeid", "IBestilling", "ToEnheter", "Egenproduksjon"}) {
        // The null check tells a flag that was set to false from one that was left unset.
        EXPECT_FALSE(varer.fieldByName(s(f)).isNull()) << f;
        EXPECT_FALSE(flag(varer, f)) << f;
    }
    EXPECT_EQ(varer.fieldByName(s("Variabel")).value(), QVariant(0.0));
    EXPECT_EQ(varer.fieldByName(s("Flagg")).value(), QVariant(0));
    EXPECT_TRUE(flag(varer, "PaasPros"));
    EXPECT_TRUE(flag(varer, "PaaslagProsent"));
}

// Adds three items with B2 ahead of A1, so the order of insertion differs from the order by
// number. The third item has no cost price, and its number fills all 20 characters of the field.
class ItemLookupTest : public RegisterRulesTest {
  protected:
    void SetUp() override {
        // The base fixture has to be set up first, because the seeding below goes through its
        // tables.
        RegisterRulesTest::SetUp();
        db::Table& varer = table("VareRegister");
        seed(varer, {{s("Varenr"), s("B2")}, {s("Utpris"), 20.0}, {s("Kostpris"), 12.0}});
        seed(varer, {{s("Varenr"), s("A1")}, {s("Utpris"), 10.0}, {s("Kostpris"), 6.5}});
        seed(varer, {{s("Varenr"), s("12345678901234567890")}, {s("Utpris"), 5.0}});
        varer.setIndexName(QString());  // insertion order, until a lookup needs the number
    }
};

TEST_F(ItemLookupTest, FindsItemsByNumberExactly) {
    struct Case {
        const char* number;
        bool found;
        double price;
    };
    const Case cases[] = {
        {"A1", true, 10.0},
        {"B2", true, 20.0},
        {"12345678901234567890", true, 5.0},
        {"a1", false, 0},
        {"A", false, 0},
        {"A10", false, 0},
        {"", false, 0},
        // Cut to the field's 20 characters it would be the item above.
        {"12345678901234567890X", false, 0},
    };
    // The cases share one table without a reset, so each lookup starts from the index and cursor
    // the previous one left behind.
    db::Table& varer = table("VareRegister");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(data::FinnVareNr(*m_module, s(c.number)), c.found);
        // The number index is expected after a miss as well as after a hit. Comparing in upper
        // case keeps the spelling of the index name out of the test.
        EXPECT_EQ(varer.indexName().toUpper(), s("VARENR"));
        if (c.found) {
            EXPECT_EQ(text(varer, "Varenr"), s(c.number));
        }
        // The price of an unknown number is 0: "A10" gives 0 although "A1" costs 10.
        EXPECT_DOUBLE_EQ(data::FinnVareUtPris(*m_module, s(c.number)), c.price);
    }
}

TEST_F(ItemLookupTest, AWithdrawalTakesTheItemsCostPrice) {
    db::Table& vare = table("VareTable");
    seed(vare, {{s("VARENR"), s("C3")}, {s("SUM"), 1.0}});
    seed(vare, {{s("VARENR"), s("A1")}, {s("SUM"), 1.0}});
    // The record seeded last is the current one, so the first update below concerns A1 and not C3.
    ASSERT_EQ(text(vare, "VARENR"), s("A1"));
    EXPECT_TRUE(data::OppdaterKostPris(*m_module));
    EXPECT_EQ(vare.state(), db::TableState::Browse);
    EXPECT_DOUBLE_EQ(vare.fieldByName(s("SUM")).asFloat(), 6.5);
    // Reading the table again and going back to A1, the last record, shows that 6.5 was stored and
    // did not just sit in the open record.
    vare.refresh();
    vare.last();
    EXPECT_DOUBLE_EQ(vare.fieldByName(s("SUM")).asFloat(), 6.5);

    vare.first();
    ASSERT_EQ(text(vare, "VARENR"), s("C3"));
    // No item is numbered C3, so the call reports false and the sum keeps the 1.0 it was seeded
    // with.
    EXPECT_FALSE(data::OppdaterKostPris(*m_module));
    EXPECT_EQ(vare.state(), db::TableState::Browse);
    EXPECT_DOUBLE_EQ(vare.fieldByName(s("SUM")).asFloat(), 1.0);
}

// Editing an empty table would insert a record: no withdrawal or item is
// made up.
TEST_F(RegisterRulesTest, NothingToUpdateOnEmptyTables) {
    // An item with an empty number is the trap here: a withdrawal number read from the empty table
    // could match it and bring in the price 3.0.
    seed(table("VareRegister"), {{s("Varenr"), s("")}, {s("Kostpris"), 3.0}});
    EXPECT_FALSE(data::OppdaterKostPris(*m_module));
    EXPECT_TRUE(table("VareTable").isEmpty());
    EXPECT_EQ(table("VareTable").state(), db::TableState::Browse);

    // Deleting an item asks for confirmation, so the answer has to be queued before remove() is
    // called.
    m_dialogs->deleteAnswers.enqueue(true);
    table("VareRegister").remove();
    EXPECT_FALSE(data::TrekkFraLager(*m_module, 1));
    EXPECT_TRUE(table("VareRegister").isEmpty());
    EXPECT_EQ(table("VareRegister").state(), db::TableState::Browse);
}

TEST_F(RegisterRulesTest, TakingFromStock) {
    db::Table& varer = table("VareRegister");
    seed(varer, {{s("Varenr"), s("A")},
                 {s("PaaLager"), 10.0},
                 {s("SistUt"), QDateTime(QDate(2020, 1, 2), QTime(0, 0))}});
    // 10 in stock less 2.5 leaves 7.5, and the date of the last withdrawal moves from 2020 to
    // today.
    EXPECT_TRUE(data::TrekkFraLager(*m_module, 2.5));
    EXPECT_EQ(varer.state(), db::TableState::Browse);
    varer.refresh();
    varer.first();
    EXPECT_DOUBLE_EQ(varer.fieldByName(s("PaaLager")).asFloat(), 7.5);
    EXPECT_EQ(varer.fieldByName(s("SistUt")).asDateTime(), today());
    // A negative quantity puts goods back: 7.5 - (-0.5) = 8.0.
    EXPECT_TRUE(data::TrekkFraLager(*m_module, -0.5));
    EXPECT_DOUBLE_EQ(varer.fieldByName(s("PaaLager")).asFloat(), 8.0);
}

TEST_F(RegisterRulesTest, AWithdrawalIsFilledFromAndRemembersTheEntry) {
    // This is a reference to the shared state, so the checks after the post see what the post
    // wrote into it.
    data::RememberedEntry& r = state().remembered;
    r.project = 41;
    r.orderPart = 2;
    r.equipment = 17;
    r.equipmentPart = 3;
    r.department = 6;
    db::Table& vare = table("VareTable");
    ASSERT_TRUE(data::InsertRecord(vare));
    EXPECT_EQ(vare.fieldByName(s("DATO")).asDateTime(), today());
    EXPECT_EQ(number(vare, "PROSJEKTNR"), 41);
    EXPECT_EQ(number(vare, "SYSTEMNR"), 2);
    EXPECT_EQ(number(vare, "UTSTYRNR"), 17);
    EXPECT_EQ(number(vare, "UTSTYRDEL"), 3);
    EXPECT_EQ(number(vare, "TIMETYPE2"), 6);
    for (const char* f : {"AVLEST", "TILLEGG"}) {
        EXPECT_FALSE(vare.fieldByName(s(f)).isNull()) << f;
        EXPECT_FALSE(flag(vare, f)) << f;
    }

    // All the remembered fields except UTSTYRDEL get new values, so the post has to replace four
    // of them while the equipment part stays 3.
    vare.fieldByName(s("SUM")).setValue(12.5);
    vare.fieldByName(s("ANTALL")).setValue(4.0);
    vare.fieldByName(s("PROSJEKTNR")).setValue(77.0);
    vare.fieldByName(s("SYSTEMNR")).setValue(3.6);
    vare.fieldByName(s("UTSTYRNR")).setValue(9.0);
    vare.fieldByName(s("TIMETYPE2")).setValue(2);
    ASSERT_TRUE(data::PostRecord(vare));
    // The total is price times quantity, 12.5 * 4 = 50.
    EXPECT_DOUBLE_EQ(vare.fieldByName(s("TOTAL")).asFloat(), 50.0);
    EXPECT_EQ(r.project, 77);
    // The part number is remembered as a whole number, rounded and not cut: 3.6 becomes 4.
    EXPECT_EQ(r.orderPart, 4);
    EXPECT_EQ(r.equipment, 9);
    EXPECT_EQ(r.equipmentPart, 3);
    EXPECT_EQ(r.department, 2);

    // Without a price or quantity the total is 0.
    ASSERT_TRUE(data::InsertRecord(vare));
    vare.fieldByName(s("ANTALL")).setValue(3.0);
    ASSERT_TRUE(data::PostRecord(vare));
    EXPECT_DOUBLE_EQ(vare.fieldByName(s("TOTAL")).asFloat(), 0.0);
}

// The additional item data has none of the withdrawal's fields: its records
// are stored as typed.
TEST_F(RegisterRulesTest, AdditionalItemDataIsStoredAsTyped) {
    // VareTable2 holds details of an item, so item A is made the current master before the insert.
    seed(table("VareRegister"), {{s("Varenr"), s("A")}});
    db::Table& varer2 = table("VareTable2");
    ASSERT_TRUE(data::InsertRecord(varer2));
    varer2.fieldByName(s("Varenr")).setValue(s("A"));
    varer2.fieldByName(s("Vekt")).setValue(2.5);
    EXPECT_TRUE(data::PostRecord(varer2));
    EXPECT_TRUE(m_dialogs->errorWindows.isEmpty());
    EXPECT_EQ(varer2.recordCount(), 1);
    EXPECT_DOUBLE_EQ(varer2.fieldByName(s("Vekt")).asFloat(), 2.5);
}

// --- the withdrawal search ---------------------------------------------------

class FinnVareTest : public RegisterRulesTest {
  protected:
    db::Table& vare() { return table("VareTable"); }
    // A missing value is stored as a null number, which is a different thing from an empty string.
    void fill(const QList<std::optional<QString>>& numbers) {
        for (const auto& n : numbers)
            seed(vare(), {{s("VARENR"), n ? QVariant(*n) : QVariant()}, {s("TEKST1"), s("x")}});
    }
    // Every move of the search happens with the display off.
    void watchDisplay() {
        // The handler runs after every move of the cursor on the table, whoever makes it, so it
        // should be attached just before the moves that are to be counted.
        vare().events().afterScroll = [this](db::Table& t) {
            ++m_moves;
            if (!t.controlsDisabled()) ++m_shownMoves;
        };
    }
    // Counts all moves, to prove that the handler ran at all; without it, zero moves with the
    // display on would also be the result of a handler that was not called.
    int m_moves = 0;
    int m_shownMoves = 0;
};

TEST_F(FinnVareTest, AnEmptyTableHoldsNothing) {
    for (const char* n : {"1", "", "A"}) {
        EXPECT_FALSE(data::FinnVare(*m_module, s(n))) << n;
        // The index is chosen even when there is nothing to search, and the display is on again
        // after the early end.
        EXPECT_EQ(vare().indexName(), s("VARENR"));
        EXPECT_FALSE(vare().controlsDisabled());
    }
}

TEST_F(FinnVareTest, ASingleRecord) {
    fill({s("A")});
    struct Case {
        const char* number;
        bool found;
    };
    // Case and a trailing blank both make a different number. With one record the cursor has
    // nowhere else to go, so it stays on A after a miss too.
    for (const Case& c : {Case{"A", true}, Case{"B", false}, Case{"a", false}, Case{"", false},
                          Case{"A ", false}}) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(data::FinnVare(*m_module, s(c.number)), c.found);
        EXPECT_EQ(text(vare(), "VARENR"), s("A"));
    }
}

// The halving search as once written stayed on B when A was wanted.
TEST_F(FinnVareTest, TwoRecordsAreBothFound) {
    fill({s("B"), s("A")});
    // Asking for A, then B, then A again makes the search start once from each record, so the
    // result can't depend on where the cursor stood.
    for (const char* n : {"A", "B", "A"}) {
        EXPECT_TRUE(data::FinnVare(*m_module, s(n))) << n;
        EXPECT_EQ(text(vare(), "VARENR"), s(n));
    }
}

TEST_F(FinnVareTest, EveryRecordOfAManyRecordTableIsFound) {
    // The list mixes a null number, a duplicate "20", letters differing in case, Norwegian letters
    // and a number that fills the field's 12 characters. Numbers sort as text, so "100" comes
    // before "2".
    const QList<std::optional<QString>> numbers = {
        s("20"), s("B1"), s("æ"), std::nullopt, s("100"), s("9"),           s("a"),
        s("2"),  s("Ø1"), s("A"), s("10"),      s("20"),  s("123456789012")};
    fill(numbers);
    // M000 to M199 bring the table to 213 records, enough for a search of many steps. The zero
    // padding makes their text order the same as their counting order.
    for (int i = 0; i < 200; ++i) fill({QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'))});
    // The index is chosen before the search starts.
    data::FinnVare(*m_module, s("9"));
    EXPECT_EQ(vare().indexName(), s("VARENR"));
    watchDisplay();
    for (const auto& n : numbers) {
        // The record with the null number is searched for with an empty string, and its field
        // reads back as empty text.
        const QString wanted = n.value_or(QString());
        SCOPED_TRACE(wanted.toStdString());
        EXPECT_TRUE(data::FinnVare(*m_module, wanted));
        EXPECT_EQ(text(vare(), "VARENR"), wanted);
        EXPECT_FALSE(vare().controlsDisabled());
    }
    // Every seventh number from M000 to M196 is tried, which spreads the targets over the whole
    // block.
    for (int i = 0; i < 200; i += 7) {
        const QString wanted = QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'));
        EXPECT_TRUE(data::FinnVare(*m_module, wanted)) << wanted.toStdString();
        EXPECT_EQ(text(vare(), "VARENR"), wanted);
    }
    EXPECT_GT(m_moves, 0);
    EXPECT_EQ(m_shownMoves, 0);
}

// Not found, the cursor stands where the number would be: on the first
// record after it, or on the last record.
TEST_F(FinnVareTest, NumbersThatAreNotThere) {
    fill({s("20"), s("B1"), s("æ"), s("100"), s("9"), s("a"), s("2"), s("Ø1"), s("A"), s("10"),
          s("123456789012")});
    struct Case {
        const char* number;
        const char* cursor;
    };
    const Case cases[] = {
        {"", "10"},                         // nothing is empty: the first record
        {"0", "10"},                        // before every record
        {"15", "2"},                        // between
        {"20x", "9"},                       //
        {"b1", "B1"},                       // letter case counts: b1 is not B1
        {"A ", "B1"},                       //
        {"zz", "æ"},                        // Norwegian order: z, æ, ø, å
        {"øø", "Ø1"},                       // after every record: the last
        {"1234567890123", "123456789012"},  // as far as the field holds it
    };
    // Positions follow text order: "15" sorts after "123456789012" and before "2", so the cursor
    // stops on 2, and "20x" lies between "20" and "9". The 13-character number is placed by its
    // first 12 characters, yet it still counts as not found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_FALSE(data::FinnVare(*m_module, s(c.number)));
        EXPECT_EQ(text(vare(), "VARENR"), s(c.cursor));
        EXPECT_FALSE(vare().controlsDisabled());
    }
}

}  // namespace
}  // namespace registertest
