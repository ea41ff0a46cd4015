/*
 * Checks what the register tables do when records are inserted, changed, posted and deleted, and
 * the lookups, stock changes and list views built on them. A test usually seeds records with the
 * table's rules switched off, queues the answers the dialogs will give, and then works through the
 * data functions so that the rules run. The results are read from the current record, from the
 * stored rows and from the shared state that holds the last numbers given and the remembered
 * entry. Answers must be queued before the call that asks for them, and a second user with its own
 * session stands in for simultaneous work on the same database.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <memory>
#include <optional>

#include "data/Tableuni.h"
#include "data/registerrules.h"
#include "db/engine.h"
#include "db/session.h"
#include "db/tablemodel.h"
#include "env/catalogue.h"
#include "env/settings.h"
#include "tests/data/rulesfixture.h"

namespace {

using Values = QList<QPair<QString, QVariant>>;
using env::CompanyChoice;

QString s(const char* text) {
    return QString::fromUtf8(text);
}
// Today at midnight, the form in which the rules fill date fields, so a date can be compared for
// equality.
QDateTime today() {
    return QDateTime(QDate::currentDate(), QTime(0, 0));
}

// A second user of the same database: its own engine, session and table,
// with the rules of the program's table.
class OtherUser {
  public:
    OtherUser() : m_session(m_engine) {
        m_engine.setProtocol(QString::fromLatin1(db::kSingleUser));
        m_engine.setActive(true);
        m_session.setActive(true);
    }
    // Opens the table that `mine` describes through this user's own session. The rules are copied
    // after the opening, so opening runs none of them. They are the same rules with the same
    // shared state, which is why numbers given here also show in state(). The returned table
    // belongs to this object and is replaced by the next call.
    db::Table& open(db::Table& mine) {
        m_table = std::make_unique<db::Table>(m_session, mine.def());
        m_table->setDatabaseName(mine.databaseName());
        m_table->open();
        m_table->events() = mine.events();
        return *m_table;
    }

  private:
    // The order of the members matters: the session is built on the engine, and the table on the
    // session. They are destroyed the other way round, the table first.
    db::Engine m_engine;
    db::Session m_session;
    std::unique_ptr<db::Table> m_table;
};

class RegisterRulesTest : public testsupport::RulesTest {
  protected:
    db::Table& firma() { return table("FirmaTable"); }

    // A record as stored data has it, without the rules of the table.
    void seed(db::Table& t, const Values& values) {
        // The rules are put back even when adding fails, or the rest of the test would run without
        // them. Since no rule runs here, nothing is numbered or asked, and lists that follow this
        // table do not move until a later step moves its cursor. The new record is left current.
        const db::TableEvents rules = t.events();
        t.events() = {};
        try {
            addRecord(t, values);
        } catch (...) {
            t.events() = rules;
            throw;
        }
        t.events() = rules;
    }
    // Empties the table as stored data would be removed, without its rules.
    void clear(db::Table& t) {
        const db::TableEvents rules = t.events();
        t.events() = {};
        // An open edit is dropped first, so that it is not posted by the moves and deletions that
        // follow. With the rules off no deletion asks, and no queued answer is used up.
        t.cancel();
        t.refresh();  // what other users stored too
        while (!t.isEmpty()) {
            t.first();
            t.remove();
        }
        t.events() = rules;
    }
    // The numbers stored in the table, over every row, in order.
    QList<qint64> stored(const char* object, const char* field) {
        db::Table& mine = table(object);
        // A separate, unfiltered table object is used, so the cursor, filter and open edit of the
        // tested table stay as they are. A record that has not been posted does not show up here,
        // which is how the tests tell stored from waiting. Duplicates are kept, so a number given
        // twice would be seen.
        db::Table all(m_module->Serversession(), mine.def());
        all.setDatabaseName(mine.databaseName());
        all.setFiltered(false);
        all.open();
        QList<qint64> numbers;
        for (all.first(); !all.eof(); all.next()) numbers << all.fieldByName(s(field)).asInteger();
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    QStringList errorLines() const {
        QStringList lines;
        // Joins the two lines of each report with a slash, so one comparison covers both texts.
        for (const env::ErrorReport& r : m_dialogs->errorWindows)
            lines << r.firstLine + u'/' + r.secondLine;
        return lines;
    }
    qint64 number(db::Table& t, const char* field) { return t.fieldByName(s(field)).asInteger(); }
    QString text(db::Table& t, const char* field) { return t.fieldByName(s(field)).asString(); }
    bool flag(db::Table& t, const char* field) { return t.fieldByName(s(field)).asBoolean(); }
};

// --- companies ---------------------------------------------------------------

struct Company {
    int nr;
    // The tests that seed from this store the supplier flag as the opposite, so a company is one
    // or the other.
    bool customer;
};

// A customer gets the number after the highest customer, at least 12001. A supplier gets the
// number after the highest company of either kind, at least 20001. The choice comes from a dialog
// that opens during the insert.
TEST_F(RegisterRulesTest, ANewCompanyIsNumberedByItsKind) {
    struct Case {
        const char* what;
        QList<Company> register_;
        CompanyChoice choice;
        qint64 expected;
    };
    const QList<Company> numbered = {
        {12001, true}, {12002, true}, {12003, true}, {20001, false}, {20002, false}};
    // With customers up to 12003 and suppliers up to 20002, a customer gets 12004 and a supplier
    // 20003. The customer at 25000 pushes the next supplier to 25001, while the supplier at 30000
    // leaves the next customer at 12002. Customers numbered below the range do not pull the start
    // down: after 100 the next is still 12001.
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
        // Each case must start from its own register, as a company left over from the case before
        // would raise the highest number. The calls are emptied too, so the check for the dialog
        // sees this case's insert.
        clear(firma());
        m_dialogs->calls.clear();
        for (const Company& k : c.register_)
            seed(firma(), {{s("Navn"), QStringLiteral("Firma %1").arg(k.nr)},
                           {s("Nr"), k.nr},
                           {s("Kunde"), k.customer},
                           {s("Leverandor"), !k.customer}});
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
        // The shared state holds the number just given, not the one that will follow it.
        EXPECT_EQ(state().registers.nextCompany, c.expected);
        EXPECT_FALSE(firma().controlsDisabled());
        EXPECT_TRUE(m_dialogs->calls.contains(s("chooseCompany: |")));
    }
}

TEST_F(RegisterRulesTest, ACancelledChoiceNumbersNothing) {
    seed(firma(), {{s("Navn"), s("A")}, {s("Nr"), 12001}, {s("Kunde"), true}});
    // A marker no rule would arrive at from this register: if it is still there afterwards, the
    // cancelled insert did not get as far as numbering.
    state().registers.nextCompany = 777;
    m_dialogs->companyAnswers.enqueue(CompanyChoice::Cancelled);
    data::InsertRecord(firma());
    EXPECT_EQ(firma().state(), db::TableState::Browse);
    EXPECT_EQ(state().registers.nextCompany, 777);
    EXPECT_EQ(stored("FirmaTable", "Nr"), (QList<qint64>{12001}));
    EXPECT_EQ(text(firma(), "Navn"), s("A"));
}

TEST_F(RegisterRulesTest, WithoutSaveNewTheCompanyWaitsForTheUser) {
    // With this setting the insert fills in the number but posts nothing. The record stays in
    // Insert state and the stored rows stay empty until the test posts it.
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
    // This is the highest signed 32-bit number. A supplier takes the highest company number plus
    // one, which would be 2147483648, so the insert fails, the table goes back to Browse and the
    // register is unchanged.
    seed(firma(), {{s("Navn"), s("Siste")}, {s("Nr"), 2147483647}, {s("Leverandor"), true}});
    m_dialogs->companyAnswers.enqueue(CompanyChoice::Supplier);
    EXPECT_FALSE(data::InsertRecord(firma()));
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
    // In the last case the customer gets 20005 + 1 = 20006. The second user still sees 20005 as
    // the highest and arrives at 20006 as well, so the supplier is moved on to 20007. In the case
    // before it the second customer moves from 12001 to 12002 and does not jump past 20003.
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
        // Opened after the seeding and before the first insert, so this user's view holds the
        // seeded companies but not the one stored next. That is what makes both arrive at the same
        // number.
        OtherUser other;
        db::Table& theirs = other.open(firma());
        m_dialogs->companyAnswers.enqueue(c.first);
        ASSERT_TRUE(data::InsertRecord(firma()));
        EXPECT_EQ(number(firma(), "Nr"), c.firstNr);
        m_dialogs->companyAnswers.enqueue(c.second);
        ASSERT_TRUE(data::InsertRecord(theirs));
        EXPECT_EQ(theirs.state(), db::TableState::Edit);
        EXPECT_EQ(number(theirs, "Nr"), c.secondNr);
        // Both users' rules write to the same state, so it holds the number given last.
        EXPECT_EQ(state().registers.nextCompany, c.secondNr);
        QList<qint64> expected;
        for (const Company& k : c.register_) expected << k.nr;
        expected << c.firstNr << c.secondNr;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(stored("FirmaTable", "Nr"), expected);
        EXPECT_TRUE(m_dialogs->errorWindows.isEmpty());
        // The insert left this record open for editing. It is already stored, so the cancel gives
        // up the edit and not the company.
        theirs.cancel();
    }
}

TEST_F(RegisterRulesTest, DeletingACompanyAlwaysAsksByName) {
    struct Case {
        const char* setting;  // nullptr: absent
        bool answer;
    };
    // The cases without the setting come first, because a setting once written stays for the cases
    // after it. The question is expected for all three settings and both answers, so the setting
    // does not switch it off.
    const Case cases[] = {{nullptr, false}, {nullptr, true}, {"Nei", false},
                          {"Nei", true},    {"Ja", false},   {"Ja", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "absent");
        if (c.setting) env::WriteSettingString(s("Bekreft_Slett"), s(c.setting));
        seed(firma(), {{s("Navn"), s("Bygg & Rør AS")}, {s("Nr"), 12001}});
        m_dialogs->calls.clear();
        m_dialogs->deleteAnswers.enqueue(c.answer);
        // A refusal throws and a confirmation does not. Catching the abort lets one check cover
        // both, as the table is empty exactly when the answer was yes.
        try {
            firma().remove();
        } catch (const db::Abort&) {
        }
        EXPECT_EQ(m_dialogs->calls, QStringList{s("confirmDelete: vil du slette Bygg & Rør AS ?")});
        EXPECT_EQ(firma().isEmpty(), c.answer);
        clear(firma());
    }
}

TEST_F(RegisterRulesTest, ANewContactBelongsToTheCurrentCompany) {
    seed(firma(), {{s("Navn"), s("A")}, {s("Nr"), 12001}});
    seed(firma(), {{s("Navn"), s("B")}, {s("Nr"), 20004}});
    // The company seeded last is the current one, and its number is the one the contact must take
    // over.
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
    // The detail records carry the keys of the masters above, and the complaint has aktiv 1, which
    // lies inside that list's filter. A record outside the view could not be counted or removed
    // through the table.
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
        // Counts are compared with the number before, since some of these tables already hold
        // their master record.
        const int count = t.recordCount();
        m_dialogs->calls.clear();
        m_dialogs->deleteAnswers.enqueue(false);
        EXPECT_THROW(t.remove(), db::Abort);
        EXPECT_EQ(t.recordCount(), count);
        // These tables ask the same general question, unlike the company, which is asked about by
        // name. The list of calls is checked after the refusal, so it holds one question.
        EXPECT_EQ(m_dialogs->calls, QStringList{s("confirmDelete: slette denne posten ?")});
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
        // The null check comes first because reading a flag as a boolean does not show whether it
        // was filled in. The rule has to write false, not leave the field unset.
        EXPECT_FALSE(utstyr.fieldByName(s(f)).isNull()) << f;
        EXPECT_FALSE(flag(utstyr, f)) << f;
    }
    for (const char* f : {"DATOINST", "DATOKJOPT", "DATORATE"})
        EXPECT_EQ(utstyr.fieldByName(s(f)).asDateTime(), today()) << f;
    EXPECT_FALSE(utstyr.fieldByName(s("UTSTYRNR")).isNull());
    EXPECT_EQ(number(utstyr, "UTSTYRNR"), 0);
}

TEST_F(RegisterRulesTest, TheStandardJobsFollowTheEquipment) {
    db::Table& jobs = table("JobbTable");
    // Jobs also exist for equipment 0 and 7.5. The first shows what the list holds when there is
    // no equipment, the second that a number with decimals reaches the filter whole.
    for (const auto& [equipment, job] : {std::pair{5.0, 1}, {5.0, 2}, {7.0, 3}, {0.0, 4}, {7.5, 5}})
        seed(jobs, {{s("UTSTYRNR"), equipment}, {s("JOBB"), job}});
    db::Table& utstyr = table("Utstyrtable");
    seed(utstyr, {{s("UTSTYRNR"), 5}});
    seed(utstyr, {{s("UTSTYRNR"), 7}});

    // The seeding ran no rules, so the job list has not followed yet. This move is the first that
    // sets its filter.
    utstyr.first();
    EXPECT_EQ(jobs.filterText(), s("UTSTYRNR=5"));
    EXPECT_TRUE(jobs.filtered());
    EXPECT_EQ(jobs.recordCount(), 2);
    utstyr.next();
    EXPECT_EQ(jobs.filterText(), s("UTSTYRNR=7"));
    EXPECT_EQ(number(jobs, "JOBB"), 3);

    // After a deletion the jobs are those of the equipment now current.
    m_dialogs->deleteAnswers.enqueue(true);
    utstyr.remove();
    ASSERT_EQ(number(utstyr, "UTSTYRNR"), 5);
    EXPECT_EQ(jobs.filterText(), s("UTSTYRNR=5"));
    EXPECT_EQ(jobs.recordCount(), 2);
    m_dialogs->deleteAnswers.enqueue(true);
    utstyr.remove();
    EXPECT_TRUE(utstyr.isEmpty());
    // With no equipment left the filter goes to 0 and does not keep the number of the deleted
    // record, so the one job stored under 0 is what shows.
    EXPECT_EQ(jobs.filterText(), s("UTSTYRNR=0"));
    EXPECT_EQ(number(jobs, "JOBB"), 4);

    // A number with decimals is written as a filter takes it.
    seed(utstyr, {{s("UTSTYRNR"), 7.5}});
    utstyr.first();
    EXPECT_EQ(jobs.filterText(), s("UTSTYRNR=7.5"));
    EXPECT_EQ(jobs.recordCount(), 1);
    EXPECT_EQ(number(jobs, "JOBB"), 5);
}

// --- goods -------------------------------------------------------------------

TEST_F(RegisterRulesTest, ANewItemGetsItsDefaults) {
    db::Table& varer = table("VareRegister");
    ASSERT_TRUE(data::InsertRecord(varer));
    // The flags must be written as false, not left null. The two percentage flags below are the
    // ones that start as true.
    for (const char* f : {"Arbeid", "IBestilling", "ToEnheter", "Egenproduksjon"}) {
        EXPECT_FALSE(varer.fieldByName(s(f)).isNull()) << f;
        EXPECT_FALSE(flag(varer, f)) << f;
    }
    EXPECT_EQ(varer.fieldByName(s("Variabel")).value(), QVariant(0.0));
    EXPECT_EQ(varer.fieldByName(s("Flagg")).value(), QVariant(0));
    EXPECT_TRUE(flag(varer, "PaasPros"));
    EXPECT_TRUE(flag(varer, "PaaslagProsent"));
}

class ItemLookupTest : public RegisterRulesTest {
  protected:
    void SetUp() override {
        RegisterRulesTest::SetUp();
        db::Table& varer = table("VareRegister");
        // Seeded out of number order, so insertion order and number order differ. The third number
        // fills the field's 20 characters exactly, and it has no cost price.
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
    db::Table& varer = table("VareRegister");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // The lookup switches the table to the number index by itself and accepts a match only
        // when the whole number agrees, letter case included. So "A" does not find A1, and neither
        // does "a1".
        EXPECT_EQ(data::FinnVareNr(*m_module, s(c.number)), c.found);
        EXPECT_EQ(varer.indexName().toUpper(), s("VARENR"));
        if (c.found) {
            EXPECT_EQ(text(varer, "Varenr"), s(c.number));
        }
        // The price lookup gives 0 for an item that is not there, so its result alone does not
        // separate a missing item from one priced at 0.
        EXPECT_DOUBLE_EQ(data::FinnVareUtPris(*m_module, s(c.number)), c.price);
    }
}

TEST_F(ItemLookupTest, AWithdrawalTakesTheItemsCostPrice) {
    db::Table& vare = table("VareTable");
    seed(vare, {{s("VARENR"), s("C3")}, {s("SUM"), 1.0}});
    seed(vare, {{s("VARENR"), s("A1")}, {s("SUM"), 1.0}});
    ASSERT_EQ(text(vare, "VARENR"), s("A1"));
    // Looks up the current withdrawal's number in the item register and stores that item's cost
    // price in SUM. A1 costs 6.5, which replaces the 1.0. The table is back in Browse because the
    // change has been posted.
    EXPECT_TRUE(data::OppdaterKostPris(*m_module));
    EXPECT_EQ(vare.state(), db::TableState::Browse);
    EXPECT_DOUBLE_EQ(vare.fieldByName(s("SUM")).asFloat(), 6.5);
    vare.refresh();
    vare.last();
    EXPECT_DOUBLE_EQ(vare.fieldByName(s("SUM")).asFloat(), 6.5);

    vare.first();
    ASSERT_EQ(text(vare, "VARENR"), s("C3"));
    // C3 is not in the register, so the withdrawal keeps its price of 1.0 and is not left open for
    // editing.
    EXPECT_FALSE(data::OppdaterKostPris(*m_module));
    EXPECT_EQ(vare.state(), db::TableState::Browse);
    EXPECT_DOUBLE_EQ(vare.fieldByName(s("SUM")).asFloat(), 1.0);
}

// Editing an empty table would insert a record: no withdrawal or item is
// made up.
TEST_F(RegisterRulesTest, NothingToUpdateOnEmptyTables) {
    seed(table("VareRegister"), {{s("Varenr"), s("")}, {s("Kostpris"), 3.0}});
    EXPECT_FALSE(data::OppdaterKostPris(*m_module));
    EXPECT_TRUE(table("VareTable").isEmpty());
    EXPECT_EQ(table("VareTable").state(), db::TableState::Browse);

    m_dialogs->deleteAnswers.enqueue(true);
    // This goes through the table's own delete rule, which is why an answer is queued first. With
    // the register empty there is no stock to lower, and the call must return false without adding
    // a record.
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
    // Lowers the stock of the current item and sets the date of the last withdrawal: 10 - 2.5 =
    // 7.5. The reread below shows that the change was stored.
    EXPECT_TRUE(data::TrekkFraLager(*m_module, 2.5));
    EXPECT_EQ(varer.state(), db::TableState::Browse);
    varer.refresh();
    varer.first();
    EXPECT_DOUBLE_EQ(varer.fieldByName(s("PaaLager")).asFloat(), 7.5);
    EXPECT_EQ(varer.fieldByName(s("SistUt")).asDateTime(), today());
    // A negative quantity puts goods back: 7.5 + 0.5 = 8.
    EXPECT_TRUE(data::TrekkFraLager(*m_module, -0.5));
    EXPECT_DOUBLE_EQ(varer.fieldByName(s("PaaLager")).asFloat(), 8.0);
}

TEST_F(RegisterRulesTest, AWithdrawalIsFilledFromAndRemembersTheEntry) {
    // The remembered entry works both ways: an insert fills the new withdrawal from it, and a post
    // writes the withdrawal's values back, ready for the next one. The five numbers differ, so a
    // mix-up of fields would show.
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

    vare.fieldByName(s("SUM")).setValue(12.5);
    vare.fieldByName(s("ANTALL")).setValue(4.0);
    vare.fieldByName(s("PROSJEKTNR")).setValue(77.0);
    // The field takes decimals but the remembered part is a whole number, so 3.6 is rounded to 4.
    // UTSTYRDEL is not touched, and its remembered value stays 3.
    vare.fieldByName(s("SYSTEMNR")).setValue(3.6);
    vare.fieldByName(s("UTSTYRNR")).setValue(9.0);
    vare.fieldByName(s("TIMETYPE2")).setValue(2);
    ASSERT_TRUE(data::PostRecord(vare));
    // The total is worked out when the record is posted: 12.5 x 4 = 50.
    EXPECT_DOUBLE_EQ(vare.fieldByName(s("TOTAL")).asFloat(), 50.0);
    EXPECT_EQ(r.project, 77);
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
    seed(table("VareRegister"), {{s("Varenr"), s("A")}});
    db::Table& varer2 = table("VareTable2");
    ASSERT_TRUE(data::InsertRecord(varer2));
    varer2.fieldByName(s("Varenr")).setValue(s("A"));
    varer2.fieldByName(s("Vekt")).setValue(2.5);
    // The post must go through without an error window, which a rule reaching for a field this
    // table lacks would raise.
    EXPECT_TRUE(data::PostRecord(varer2));
    EXPECT_TRUE(m_dialogs->errorWindows.isEmpty());
    EXPECT_EQ(varer2.recordCount(), 1);
    EXPECT_DOUBLE_EQ(varer2.fieldByName(s("Vekt")).asFloat(), 2.5);
}

// --- the withdrawal search ---------------------------------------------------

class FinnVareTest : public RegisterRulesTest {
  protected:
    db::Table& vare() { return table("VareTable"); }
    // An entry without a value is stored as a null number, which differs from a record that holds
    // some text. The records are stored in the order given, so the search has to rely on the
    // index.
    void fill(const QList<std::optional<QString>>& numbers) {
        for (const auto& n : numbers)
            seed(vare(), {{s("VARENR"), n ? QVariant(*n) : QVariant()}, {s("TEKST1"), s("x")}});
    }
    // Every move of the search happens with the display off.
    void watchDisplay() {
        // Takes the place of the table's own scroll rule, so the test must not depend on that rule
        // afterwards. A move counts as shown when the controls were enabled while it happened.
        vare().events().afterScroll = [this](db::Table& t) {
            ++m_moves;
            if (!t.controlsDisabled()) ++m_shownMoves;
        };
    }
    int m_moves = 0;
    int m_shownMoves = 0;
};

TEST_F(FinnVareTest, AnEmptyTableHoldsNothing) {
    for (const char* n : {"1", "", "A"}) {
        // Even with nothing to search, the call selects the number index and leaves the display
        // on.
        EXPECT_FALSE(data::FinnVare(*m_module, s(n))) << n;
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
    for (const Case& c : {Case{"A", true}, Case{"B", false}, Case{"a", false}, Case{"", false},
                          Case{"A ", false}}) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(data::FinnVare(*m_module, s(c.number)), c.found);
        // With one record the cursor has nowhere else to go, so it stays on A whether or not the
        // number was found. Case and a trailing space both count, so "a" and "A " are not matches.
        EXPECT_EQ(text(vare(), "VARENR"), s("A"));
    }
}

// The halving search as once written stayed on B when A was wanted.
TEST_F(FinnVareTest, TwoRecordsAreBothFound) {
    fill({s("B"), s("A")});
    // A, B and A again, so the search starts once from each of the two records and has to move
    // both up and down.
    for (const char* n : {"A", "B", "A"}) {
        EXPECT_TRUE(data::FinnVare(*m_module, s(n))) << n;
        EXPECT_EQ(text(vare(), "VARENR"), s(n));
    }
}

TEST_F(FinnVareTest, EveryRecordOfAManyRecordTableIsFound) {
    const QList<std::optional<QString>> numbers = {
        s("20"), s("B1"), s("æ"), std::nullopt, s("100"), s("9"),           s("a"),
        s("2"),  s("Ø1"), s("A"), s("10"),      s("20"),  s("123456789012")};
    fill(numbers);
    // Padding to three digits gives M000 to M199, so the order as text is also the order of the
    // numbers. With these the table is large enough for the search to take several steps.
    for (int i = 0; i < 200; ++i) fill({QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'))});
    // The index is chosen before the search starts.
    data::FinnVare(*m_module, s("9"));
    EXPECT_EQ(vare().indexName(), s("VARENR"));
    watchDisplay();
    for (const auto& n : numbers) {
        // A record stored without a number is looked for with an empty one, and must be found that
        // way.
        const QString wanted = n.value_or(QString());
        SCOPED_TRACE(wanted.toStdString());
        EXPECT_TRUE(data::FinnVare(*m_module, wanted));
        EXPECT_EQ(text(vare(), "VARENR"), wanted);
        EXPECT_FALSE(vare().controlsDisabled());
    }
    for (int i = 0; i < 200; i += 7) {
        const QString wanted = QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'));
        EXPECT_TRUE(data::FinnVare(*m_module, wanted)) << wanted.toStdString();
        EXPECT_EQ(text(vare(), "VARENR"), wanted);
    }
    // Without this check the next one would also pass if the search had not moved the cursor at
    // all.
    EXPECT_GT(m_moves, 0);
    EXPECT_EQ(m_shownMoves, 0);
}

// Not found, the cursor stands where the number would be: on the first
// record after it, or on the last record.
TEST_F(FinnVareTest, NumbersThatAreNotThere) {
    // Numbers are ordered as text, so the digits run 10, 100, 123456789012, 2, 20, 9. That is why
    // 15 ends on 2 and 20x on 9. The last case has 13 characters and the field holds 12: the
    // cursor lands on the shortened number, but the result is still false.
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_FALSE(data::FinnVare(*m_module, s(c.number)));
        EXPECT_EQ(text(vare(), "VARENR"), s(c.cursor));
        EXPECT_FALSE(vare().controlsDisabled());
    }
}

// --- shop sales --------------------------------------------------------------

TEST_F(RegisterRulesTest, AShopSale) {
    env::SetCurrentUserName(s("OLANORD"));
    // The sale takes its transaction number from this shared value, so it has to be set before the
    // insert.
    state().registers.shopTransaction = 42;
    db::Table& butikk = table("ButikkTable");
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(data::InsertRecord(butikk));
    EXPECT_EQ(number(butikk, "Transnr"), 42);
    const QDateTime when = butikk.fieldByName(s("Dato")).asDateTime();
    // The sale keeps the time of day, not just the date. The second of slack on either side lets a
    // rounded time pass.
    EXPECT_GE(when, before);
    EXPECT_LE(when, QDateTime::currentDateTime().addSecs(1));
    EXPECT_DOUBLE_EQ(butikk.fieldByName(s("Antall")).asFloat(), 1.0);
    // The initials are the first four characters of the user name, OLANORD.
    EXPECT_EQ(text(butikk, "INITIALER"), s("OLAN"));
    EXPECT_FALSE(butikk.fieldByName(s("Avdeling")).isNull());
    EXPECT_EQ(number(butikk, "Avdeling"), 0);
    butikk.fieldByName(s("Pris")).setValue(12.5);
    butikk.fieldByName(s("Antall")).setValue(3.0);
    ASSERT_TRUE(data::PostRecord(butikk));
    // Worked out at the post as price times quantity: 12.5 x 3 = 37.5.
    EXPECT_DOUBLE_EQ(butikk.fieldByName(s("Sum")).asFloat(), 37.5);
}

// --- calculation elements ------------------------------------------------------

TEST_F(RegisterRulesTest, ElementsAreNumberedAndStoredAtOnce) {
    db::Table& kalk = table("KalkulerTable");
    // In an empty table there is no number to continue from, so the user is asked where to start.
    // No answers are queued for the later inserts, as they number themselves from the stored
    // elements.
    m_dialogs->formAnswers.enqueue({true, s("100")});
    ASSERT_TRUE(data::InsertRecord(kalk));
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
    // For companies and complaints this setting holds the new record back. Here 101 must be stored
    // all the same. The cancel before it gave up the edit of 100, which was already stored.
    env::WriteSettingString(s("LagreNyPost"), s("Nei"));
    ASSERT_TRUE(data::InsertRecord(kalk));
    EXPECT_EQ(number(kalk, "Nummer"), 101);
    EXPECT_EQ(stored("KalkulerTable", "Nummer"), (QList<qint64>{100, 101}));

    // The filter stays: the number after the last one shown is taken, and
    // the element gets the one after every stored element.
    kalk.cancel();
    ASSERT_TRUE(data::ApplyTableFilter(kalk, s("Nummer<>101")));
    // The filter hides 101, so the last element shown is 100 and the first number tried is 101.
    // That one is taken, so the element gets 102, the number after the highest one stored.
    ASSERT_TRUE(data::InsertRecord(kalk));
    EXPECT_EQ(kalk.filterText(), s("Nummer<>101"));
    EXPECT_EQ(number(kalk, "Nummer"), 102);
    EXPECT_EQ(state().registers.nextElement, 102);
    EXPECT_EQ(stored("KalkulerTable", "Nummer"), (QList<qint64>{100, 101, 102}));
    EXPECT_TRUE(m_dialogs->errorWindows.isEmpty());
}

TEST_F(RegisterRulesTest, ElementNumbersStayUniqueForTwoUsers) {
    // One stored element, so neither insert has to ask for a starting number.
    seed(table("KalkulerTable"), {{s("Nummer"), 1}});
    OtherUser other;
    db::Table& theirs = other.open(table("KalkulerTable"));
    ASSERT_TRUE(data::InsertRecord(table("KalkulerTable")));
    EXPECT_EQ(number(table("KalkulerTable"), "Nummer"), 2);
    // This user still sees 1 as the last element and arrives at 2, which the first user has just
    // stored. The insert must then move on to 3 and not fail.
    ASSERT_TRUE(data::InsertRecord(theirs));
    EXPECT_EQ(number(theirs, "Nummer"), 3);
    EXPECT_EQ(stored("KalkulerTable", "Nummer"), (QList<qint64>{1, 2, 3}));
    table("KalkulerTable").cancel();
    theirs.cancel();
}

TEST_F(RegisterRulesTest, ElementLinesAreRecalculated) {
    seed(table("KalkulerTable"), {{s("Nummer"), 1}});
    db::Table& lines = table("KalkulerVaretable");
    struct Case {
        double price, quantity, discount, cost;
        double totalCost, total, profit;
    };
    // The discount comes off the cost and not off the price. In the first case the cost is 100 x 3
    // less 10 % = 270, the total 200 x 3 = 600 and the profit 330. A discount of 100 leaves no
    // cost, and a negative quantity turns the sign of all three sums.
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
        // Checked before the post: the sums are worked out as the fields are set, so the user sees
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
    lines.setTag(0);
    lines.fieldByName(s("Pris")).setValue(100.0);
    // The quantity set while the tag was on was kept, though it did not change the sums. The next
    // change uses it: 100 x 4 = 400, the cost 10 x 4 less 50 % = 20, and the profit 380.
    EXPECT_DOUBLE_EQ(lines.fieldByName(s("TotalPris")).asFloat(), 400);
    EXPECT_DOUBLE_EQ(lines.fieldByName(s("TotalKostpris")).asFloat(), 20);
    EXPECT_DOUBLE_EQ(lines.fieldByName(s("Fortjeneste")).asFloat(), 380);
}

// --- complaints -------------------------------------------------------------

TEST_F(RegisterRulesTest, AComplaintGetsTheNextIdOverAllComplaints) {
    db::Table& rek = table("ReklamasjonTable");
    // The list shows complaints with aktiv below 10, so of the three seeded below just the first
    // is in view. Numbering from the view would give id 2, which is taken.
    ASSERT_TRUE(rek.filtered());
    ASSERT_EQ(rek.filterText(), s("aktiv<10"));
    seed(rek, {{s("id"), 1}, {s("aktiv"), 1}});
    seed(rek, {{s("id"), 2}, {s("aktiv"), 10}});
    seed(rek, {{s("id"), 3}, {s("aktiv"), 12}});
    ASSERT_EQ(rek.recordCount(), 1);

    ASSERT_TRUE(data::InsertRecord(rek));
    EXPECT_EQ(number(rek, "id"), 4);
    EXPECT_EQ(number(rek, "aktiv"), 1);
    EXPECT_EQ(rek.fieldByName(s("varseldato")).asDateTime(), today());
    EXPECT_EQ(rek.state(), db::TableState::Edit);
    // Finding the highest id must look past the filter. Filter and index have to be as before
    // afterwards, or the user would suddenly see the hidden complaints or another order.
    EXPECT_TRUE(rek.filtered());
    EXPECT_EQ(rek.filterText(), s("aktiv<10"));
    EXPECT_EQ(rek.indexName(), QString());
    EXPECT_EQ(rek.recordCount(), 2);
    EXPECT_EQ(stored("ReklamasjonTable", "id"), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(state().registers.nextComplaint, 4);

    // Without "LagreNyPost" the complaint waits for the user.
    rek.cancel();
    env::WriteSettingString(s("LagreNyPost"), s("Nei"));
    ASSERT_TRUE(data::InsertRecord(rek));
    EXPECT_EQ(rek.state(), db::TableState::Insert);
    // The id is worked out but not stored, so the cancel below leaves no trace of 5 in the table.
    EXPECT_EQ(number(rek, "id"), 5);
    EXPECT_EQ(stored("ReklamasjonTable", "id"), (QList<qint64>{1, 2, 3, 4}));
    rek.cancel();

    // Opening the list shows the last complaint.
    data::RefreshTable(rek);
    // Records are counted from 0, so the last one is the count less one.
    EXPECT_EQ(rek.recNo(), rek.recordCount() - 1);
    EXPECT_EQ(number(rek, "id"), 4);
}

TEST_F(RegisterRulesTest, ComplaintIdsStayUniqueForTwoUsers) {
    db::Table& rek = table("ReklamasjonTable");
    seed(rek, {{s("id"), 1}, {s("aktiv"), 1}});
    OtherUser other;
    db::Table& theirs = other.open(rek);
    ASSERT_TRUE(data::InsertRecord(rek));
    EXPECT_EQ(number(rek, "id"), 2);
    // The second user read the table before 2 was stored and still sees 1 as the highest id, so
    // its own 2 has to be moved on to 3.
    ASSERT_TRUE(data::InsertRecord(theirs));
    EXPECT_EQ(number(theirs, "id"), 3);
    EXPECT_EQ(state().registers.nextComplaint, 3);
    EXPECT_EQ(stored("ReklamasjonTable", "id"), (QList<qint64>{1, 2, 3}));
    rek.cancel();
    theirs.cancel();
}

// --- list views --------------------------------------------------------------

TEST_F(RegisterRulesTest, ListViews) {
    // Equipment 5 with part 2, and project 77 with part 3, are the records a view may copy into
    // the remembered entry. Seeding ran no rules, so the part list has to be given its filter by
    // hand.
    seed(table("Utstyrtable"), {{s("UTSTYRNR"), 5}, {s("LINKDEL"), 2}});
    seed(table("ProsjektTable"), {{s("PROSJEKTNR"), 77}});
    seed(table("SystemTable"), {{s("SYSTEMNR"), 3}, {s("PROSJEKTNR"), 77}});
    // The part list follows the current project, as the project's rules keep it.
    ASSERT_TRUE(data::ApplyTableFilter(table("SystemTable"), s("PROSJEKTNR=77")));
    const QDateTime oldDate(QDate(2001, 1, 1), QTime(0, 0));

    using Operation = void (*)(data::TDataFiler&);
    struct Case {
        const char* name;
        Operation operation;
        const char* list;
        QList<const char*> shown;
        QList<const char*> hidden;
        // The values expected in the remembered entry after the call. 5, 2, 77 and 3 come from the
        // current records, 0 means cleared, and 91 to 94 mean left alone.
        qint64 equipment, part, project, orderPart;
        bool dated;
    };
    const QList<const char*> projectView = {"PROSJEKTNR", "SYSTEMNR", "TIMETYPE2", "TILLEGG",
                                            "AVLEST"};
    const QList<const char*> equipmentView = {"UTSTYRNR", "UTSTYRDEL", "JOBB"};
    // The views do not treat the entry alike. The goods list clears the side it hides, in both
    // directions. The posting list for a project leaves all four numbers, and the time list for a
    // project clears the equipment but keeps the project. The equipment views of postings and
    // hours also set the date to today.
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
        // The markers are set again for each case, since the call before may have changed them,
        // and they match none of the current records.
        r.equipment = 91;
        r.equipmentPart = 92;
        r.project = 93;
        r.orderPart = 94;
        r.date = oldDate;
        db::Table& list = table(c.list);
        // Each field starts opposite to what the view wants, so one that the call leaves alone
        // fails the check.
        for (const char* f : c.shown) list.fieldByName(s(f)).setVisible(false);
        for (const char* f : c.hidden) list.fieldByName(s(f)).setVisible(true);
        // Created before the call, so its columns are those of the old layout. The count below
        // agrees only if the change of visibility reaches a grid that is already attached.
        db::TableModel grid(&m_module->dataSource(s(c.list)));

        c.operation(*m_module);

        for (const char* f : c.shown) EXPECT_TRUE(list.fieldByName(s(f)).visible()) << f;
        for (const char* f : c.hidden) EXPECT_FALSE(list.fieldByName(s(f)).visible()) << f;
        int visible = 0;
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
    // With the time list closed the call skips the columns, so both fields keep the opposite of
    // what the equipment view would set. The equipment, its part and today's date are remembered
    // all the same, ready for the next entry.
    data::CloseTable(tid);
    tid.fieldByName(s("UTSTYRNR")).setVisible(false);
    tid.fieldByName(s("PROSJEKTNR")).setVisible(true);
    data::SetTimeListeUtstyr(*m_module);
    EXPECT_FALSE(tid.fieldByName(s("UTSTYRNR")).visible());
    EXPECT_TRUE(tid.fieldByName(s("PROSJEKTNR")).visible());
    EXPECT_EQ(state().remembered.equipment, 5);
    EXPECT_EQ(state().remembered.equipmentPart, 2);
    EXPECT_EQ(state().remembered.date, today());
}

}  // namespace
