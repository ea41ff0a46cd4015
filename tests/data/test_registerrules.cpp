/*
 * Covers the company register with its contacts, the confirmation before a deletion, and the
 * equipment register with the jobs that follow it. Dialogs are answered from queues, so a test
 * queues the answer before the insert or delete that asks for it, and m_dialogs->calls keeps what
 * was asked. A new company number is looked for in the open record, among the stored rows and in
 * state().registers, since the three have to agree. Tests with two users open a second table on
 * the same register through OtherUser and insert into both in turn.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "data/Tableuni.h"
#include "env/settings.h"
#include "tests/data/registerrulesfixture.h"
#include "tests/data/rulesfixture.h"

namespace registertest {
namespace {

// --- companies ---------------------------------------------------------------

struct Company {
    int nr;
    // True seeds the company as a customer, false as a supplier; the tests set the two flags as
    // opposites.
    bool customer;
};

TEST_F(RegisterRulesTest, ANewCompanyIsNumberedByItsKind) {
    struct Case {
        const char* what;
        QList<Company> register_;
        CompanyChoice choice;
        qint64 expected;
    };
    // The same register gives 12004 to a customer, who ignores the higher supplier numbers, and
    // 20003 to a supplier.
    const QList<Company> numbered = {
        {12001, true}, {12002, true}, {12003, true}, {20001, false}, {20002, false}};
    // A customer gets the highest customer number plus one, but at least 12001; a supplier gets
    // the highest number of any company plus one, but at least 20001. With customer 25000 stored,
    // the next supplier is therefore 25001, and with customer 100 the next customer is 12001, not
    // 101.
    const Case cases[] = {
        {"empty, customer", {}, CompanyChoice::Customer, 12001},
        {"empty, supplier", {}, CompanyChoice::Supplier, 20001},
        {"customer after the highest customer", numbered, CompanyChoice::Customer, 12004},
        {"supplier after the highest company", numbered, CompanyChoice::Supplier, 20003},
        {"a customer above every supplier counts for a supplier",
         {{12001, true}, {25000, true}, {20001, false}},
         CompanyChoice::Supplier,
         25001},
        {"suppliers do not count for a customer",
         {{30000, false}, {12001, true}},
         CompanyChoice::Customer,
         12002},
        {"numbers below the start", {{100, true}, {200, false}}, CompanyChoice::Customer, 12001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so the rows and the recorded dialog calls of the previous
        // case are removed before the next register is built.
        clear(firma());
        m_dialogs->calls.clear();
        for (const Company& k : c.register_)
            seed(firma(), {{s("Navn"), QStringLiteral("Firma %1").arg(k.nr)},
                           {s("Nr"), k.nr},
                           {s("Kunde"), k.customer},
                           {s("Leverandor"), !k.customer}});
        // The insert asks for the kind of company while it runs, so the answer must already be
        // waiting.
        m_dialogs->companyAnswers.enqueue(c.choice);
        ASSERT_TRUE(data::InsertRecord(firma()));
        const bool customer = c.choice == CompanyChoice::Customer;
        EXPECT_EQ(number(firma(), "Nr"), c.expected);
        EXPECT_EQ(flag(firma(), "Kunde"), customer);
        EXPECT_EQ(flag(firma(), "Leverandor"), !customer);
        for (const char* f : {"Avtale", "Kreditt", "Fastkunde", "Utstyr"})
            EXPECT_FALSE(flag(firma(), f)) << f;
        EXPECT_TRUE(flag(firma(), "Mva"));
        // Stored at once and open for the user to fill in.
        EXPECT_EQ(firma().state(), db::TableState::Edit);
        EXPECT_TRUE(stored("FirmaTable", "Nr").contains(c.expected));
        // After the insert this field holds the number just given out, not the one to follow.
        EXPECT_EQ(state().registers.nextCompany, c.expected);
        EXPECT_FALSE(firma().controlsDisabled());
        EXPECT_TRUE(m_dialogs->calls.contains(s("chooseCompany: |")));
    }
}

TEST_F(RegisterRulesTest, ACancelledChoiceNumbersNothing) {
    seed(firma(), {{s("Navn"), s("A")}, {s("Nr"), 12001}, {s("Kunde"), true}});
    // 777 is a number the rule would not arrive at here, so any write to the field during the
    // cancelled insert would show.
    state().registers.nextCompany = 777;
    m_dialogs->companyAnswers.enqueue(CompanyChoice::Cancelled);
    data::InsertRecord(firma());
    // The insert is given up entirely: the table is back in browse state on company A, with no
    // half-made record left open.
    EXPECT_EQ(firma().state(), db::TableState::Browse);
    EXPECT_EQ(state().registers.nextCompany, 777);
    EXPECT_EQ(stored("FirmaTable", "Nr"), (QList<qint64>{12001}));
    EXPECT_EQ(text(firma(), "Navn"), s("A"));
}

TEST_F(RegisterRulesTest, WithoutSaveNewTheCompanyWaitsForTheUser) {
    // With this setting at "Nei" the new record gets its number but stays in insert state. It
    // reaches the register when PostRecord is called.
    env::WriteSettingString(s("LagreNyPost"), s("Nei"));
    m_dialogs->companyAnswers.enqueue(CompanyChoice::Customer);
    ASSERT_TRUE(data::InsertRecord(firma()));
    EXPECT_EQ(firma().state(), db::TableState::Insert);
    EXPECT_EQ(number(firma(), "Nr"), 12001);
    EXPECT_TRUE(stored("FirmaTable", "Nr").isEmpty());
    firma().fieldByName(s("Navn")).setValue(s("Ny"));
    ASSERT_TRUE(data::PostRecord(firma()));
    EXPECT_EQ(stored("FirmaTable", "Nr"), (QList<qint64>{12001}));
}

// The field holds 32-bit numbers: past the highest one the insert is
// refused with a report, not wrapped round to a negative number.
TEST_F(RegisterRulesTest, ACompanyNumberPastTheRangeIsRefused) {
    // The full number belongs to a supplier and the new company must be a supplier too. A customer
    // would pass over it and simply get 12001.
    seed(firma(), {{s("Navn"), s("Siste")}, {s("Nr"), 2147483647}, {s("Leverandor"), true}});
    m_dialogs->companyAnswers.enqueue(CompanyChoice::Supplier);
    EXPECT_FALSE(data::InsertRecord(firma()));
    // A refused insert leaves no open record behind, and the stored numbers are as they were.
    EXPECT_EQ(firma().state(), db::TableState::Browse);
    EXPECT_EQ(errorLines(), QStringList{s("Kan ikke sette inn ny post/Lever")});
    EXPECT_EQ(stored("FirmaTable", "Nr"), (QList<qint64>{2147483647}));
}

// Two users who both read the register before either stored: the second
// company gets the next number in its own kind's sense.
TEST_F(RegisterRulesTest, CompanyNumbersStayUniqueForTwoUsers) {
    struct Case {
        const char* what;
        QList<Company> register_;
        CompanyChoice first;
        CompanyChoice second;
        qint64 firstNr;
        qint64 secondNr;
    };
    // In the last case both users arrive at 20006: the customer because 20005 is the highest
    // customer, the supplier because it is the highest company. The customer is stored first, so
    // the supplier moves on to 20007.
    const Case cases[] = {
        {"two customers", {}, CompanyChoice::Customer, CompanyChoice::Customer, 12001, 12002},
        {"two suppliers", {}, CompanyChoice::Supplier, CompanyChoice::Supplier, 20001, 20002},
        // The customer's renumber stays among the customers, below the
        // suppliers.
        {"a customer among suppliers",
         {{20001, false}, {20002, false}, {20003, false}},
         CompanyChoice::Customer,
         CompanyChoice::Customer,
         12001,
         12002},
        // A supplier's renumber goes past every company stored, the other
        // user's customer included.
        {"a supplier after the other's customer",
         {{20001, false}, {20005, true}},
         CompanyChoice::Customer,
         CompanyChoice::Supplier,
         20006,
         20007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear(firma());
        m_dialogs->calls.clear();
        for (const Company& k : c.register_)
            seed(firma(), {{s("Navn"), QStringLiteral("Firma %1").arg(k.nr)},
                           {s("Nr"), k.nr},
                           {s("Kunde"), k.customer},
                           {s("Leverandor"), !k.customer}});
        // The second table is opened after the seeding and before the first insert, so both users
        // start from the same rows.
        OtherUser other;
        db::Table& theirs = other.open(firma());
        m_dialogs->companyAnswers.enqueue(c.first);
        ASSERT_TRUE(data::InsertRecord(firma()));
        EXPECT_EQ(number(firma(), "Nr"), c.firstNr);
        m_dialogs->companyAnswers.enqueue(c.second);
        ASSERT_TRUE(data::InsertRecord(theirs));
        // The renumbered company is stored at once and left open for editing, just like one that
        // met no clash.
        EXPECT_EQ(theirs.state(), db::TableState::Edit);
        EXPECT_EQ(number(theirs, "Nr"), c.secondNr);
        EXPECT_EQ(state().registers.nextCompany, c.secondNr);
        QList<qint64> expected;
        for (const Company& k : c.register_) expected << k.nr;
        expected << c.firstNr << c.secondNr;
        // The numbers are compared in ascending order. A new customer 12001 is added to the list
        // after the suppliers, so the list has to be sorted first.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(stored("FirmaTable", "Nr"), expected);
        EXPECT_TRUE(m_dialogs->errorWindows.isEmpty());
        // The other user's record is still open for editing, and it is closed before that user
        // goes out of scope at the end of the pass.
        theirs.cancel();
    }
}

TEST_F(RegisterRulesTest, DeletingACompanyAlwaysAsksByName) {
    struct Case {
        const char* setting;  // nullptr: absent
        bool answer;
    };
    // The two cases without a setting come first. A setting written by a later case stays in
    // place, and nothing in the loop removes it.
    const Case cases[] = {{nullptr, false}, {nullptr, true}, {"Nei", false},
                          {"Nei", true},    {"Ja", false},   {"Ja", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "absent");
        if (c.setting) env::WriteSettingString(s("Bekreft_Slett"), s(c.setting));
        seed(firma(), {{s("Navn"), s("Bygg & Rør AS")}, {s("Nr"), 12001}});
        m_dialogs->calls.clear();
        m_dialogs->deleteAnswers.enqueue(c.answer);
        // A refused deletion leaves remove() by way of db::Abort and an accepted one returns
        // normally. Both continue here, and the row itself shows which of them happened.
        try {
            firma().remove();
        } catch (const db::Abort&) {
        }
        // Exactly one question is asked whatever the setting says, and the name appears in it
        // unchanged, including the ampersand.
        EXPECT_EQ(m_dialogs->calls, QStringList{s("confirmDelete: vil du slette Bygg & Rør AS ?")});
        EXPECT_EQ(firma().isEmpty(), c.answer);
        clear(firma());
    }
}

TEST_F(RegisterRulesTest, ANewContactBelongsToTheCurrentCompany) {
    seed(firma(), {{s("Navn"), s("A")}, {s("Nr"), 12001}});
    seed(firma(), {{s("Navn"), s("B")}, {s("Nr"), 20004}});
    // The company seeded last is current, so the contact must get 20004 and not the 12001 of the
    // first company.
    ASSERT_EQ(number(firma(), "Nr"), 20004);
    db::Table& kontakt = table("KontaktTable");
    ASSERT_TRUE(data::InsertRecord(kontakt));
    EXPECT_EQ(number(kontakt, "Nr"), 20004);
    kontakt.fieldByName(s("Kontakt")).setValue(s("Kari"));
    ASSERT_TRUE(data::PostRecord(kontakt));
    EXPECT_EQ(stored("KontaktTable", "Nr"), (QList<qint64>{20004}));
}

// --- the shared delete rule ------------------------------------------------

TEST_F(RegisterRulesTest, TheRegistersAskBeforeADeletion) {
    // The masters of the detail tables, current.
    seed(firma(), {{s("Navn"), s("F")}, {s("Nr"), 1}});
    seed(table("VareRegister"), {{s("Varenr"), s("A")}});
    seed(table("KalkulerTable"), {{s("Nummer"), 1}});
    struct Case {
        const char* object;
        Values values;
    };
    // The detail tables stand before their masters on purpose. Seeding item B or element 2 makes
    // it the current master, and the detail rows belonging to A or 1 would then no longer be the
    // ones in view.
    const Case cases[] = {
        {"KontaktTable", {{s("Nr"), 1}, {s("Kontakt"), s("K")}}},
        {"VareTable2", {{s("Varenr"), s("A")}, {s("Vekt"), 2.0}}},
        {"KalkulerVaretable", {{s("Nummer"), 1}, {s("Varenr"), s("X")}}},
        {"Utstyrtable", {{s("UTSTYRNR"), 5}}},
        {"VareRegister", {{s("Varenr"), s("B")}}},
        {"VareTable", {{s("VARENR"), s("A")}}},
        {"ButikkTable",
         {{s("Transnr"), 1}, {s("Dato"), today()}, {s("Pris"), 1.0}, {s("Antall"), 1.0}}},
        {"KalkulerTable", {{s("Nummer"), 2}}},
        {"ReklamasjonTable", {{s("id"), 1}, {s("aktiv"), 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        db::Table& t = table(c.object);
        seed(t, c.values);
        // Counted after the seeding, because the masters already hold a row: VareRegister has A
        // and B here, and 1 is left after the deletion.
        const int count = t.recordCount();
        m_dialogs->calls.clear();
        m_dialogs->deleteAnswers.enqueue(false);
        // A refusal is passed on as db::Abort, so a caller can't mistake it for a completed
        // deletion.
        EXPECT_THROW(t.remove(), db::Abort);
        EXPECT_EQ(t.recordCount(), count);
        EXPECT_EQ(m_dialogs->calls, QStringList{s("confirmDelete: slette denne posten ?")});
        // Each deletion uses up one queued answer, so the second attempt needs its own.
        m_dialogs->deleteAnswers.enqueue(true);
        t.remove();
        EXPECT_EQ(t.recordCount(), count - 1);
    }
}

// --- equipment ---------------------------------------------------------------

TEST_F(RegisterRulesTest, NewEquipmentStartsCleared) {
    db::Table& utstyr = table("Utstyrtable");
    ASSERT_TRUE(data::InsertRecord(utstyr));
    for (const char* f : {"ARB_ELTROC", "ARB_AUTOM", "ARB_HYDRAU", "ARB_MEK", "ARB_ROR", "ARB_ELEK",
                          "UTENDORS", "SERVICEAVT"}) {
        // Checked apart from the value, so that a flag left null does not pass for one that was
        // cleared.
        EXPECT_FALSE(utstyr.fieldByName(s(f)).isNull()) << f;
        EXPECT_FALSE(flag(utstyr, f)) << f;
    }
    for (const char* f : {"DATOINST", "DATOKJOPT", "DATORATE"})
        EXPECT_EQ(utstyr.fieldByName(s(f)).asDateTime(), today()) << f;
    // The equipment number starts as a real 0 for the user to replace; unlike a company, equipment
    // is not numbered automatically.
    EXPECT_FALSE(utstyr.fieldByName(s("UTSTYRNR")).isNull());
    EXPECT_EQ(number(utstyr, "UTSTYRNR"), 0);
}

TEST_F(RegisterRulesTest, TheStandardJobsFollowTheEquipment) {
    db::Table& jobs = table("JobbTable");
    // Equipment 5 has two jobs, and 7 and 7.5 have one each. Job 4 belongs to number 0, which is
    // what the filter falls back to when there is no equipment.
    for (const auto& [equipment, job] : {std::pair{5.0, 1}, {5.0, 2}, {7.0, 3}, {0.0, 4}, {7.5, 5}})
        seed(jobs, {{s("UTSTYRNR"), equipment}, {s("JOBB"), job}});
    db::Table& utstyr = table("Utstyrtable");
    seed(utstyr, {{s("UTSTYRNR"), 5}});
    seed(utstyr, {{s("UTSTYRNR"), 7}});

    // Moving the cursor in the equipment table is enough to set the filter on the jobs; no other
    // call is needed.
    utstyr.first();
    EXPECT_EQ(jobs.filterText(), s("UTSTYRNR=5"));
    EXPECT_TRUE(jobs.filtered());
    EXPECT_EQ(jobs.recordCount(), 2);
    utstyr.next();
    EXPECT_EQ(jobs.filterText(), s("UTSTYRNR=7"));
    EXPECT_EQ(number(jobs, "JOBB"), 3);

    // After a deletion the jobs are those of the equipment now current.
    m_dialogs->deleteAnswers.enqueue(true);
    // Equipment 7 is the last record, so the cursor drops back to 5 and the filter has to follow
    // it.
    utstyr.remove();
    ASSERT_EQ(number(utstyr, "UTSTYRNR"), 5);
    EXPECT_EQ(jobs.filterText(), s("UTSTYRNR=5"));
    EXPECT_EQ(jobs.recordCount(), 2);
    m_dialogs->deleteAnswers.enqueue(true);
    utstyr.remove();
    EXPECT_TRUE(utstyr.isEmpty());
    // With no equipment left the filter becomes 0 instead of being removed, so job 4 is shown and
    // not the whole job table.
    EXPECT_EQ(jobs.filterText(), s("UTSTYRNR=0"));
    EXPECT_EQ(number(jobs, "JOBB"), 4);

    // A number with decimals is written as a filter takes it.
    seed(utstyr, {{s("UTSTYRNR"), 7.5}});
    utstyr.first();
    // The number is written with a decimal point and is not rounded. UTSTYRNR=7 or UTSTYRNR=8
    // would miss job 5.
    EXPECT_EQ(jobs.filterText(), s("UTSTYRNR=7.5"));
    EXPECT_EQ(jobs.recordCount(), 1);
    EXPECT_EQ(number(jobs, "JOBB"), 5);
}

}  // namespace
}  // namespace registertest
