/*
 * Checks the rules that run when postings, accounts and companies are stored: numbering, balances,
 * distributions, payments and the accounts a company keeps. The tests drive the module's own
 * tables, whose current records and State() the rules share, and check the result there or through
 * a separate table that reads what is stored. Some open a second TDataFiler as another user. The
 * final test runs on both backends and posts from two processes at once; the child gets the
 * database through environment variables and waits for a start signal.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <array>
#include <random>
#include <vector>

#include "data/Tableuni.h"
#include "data/accountrules.h"
#include "db/clientconfig.h"
#include "env/catalogue.h"
#include "env/folders.h"
#include "env/settings.h"
#include "tests/data/rulesfixture.h"
#include "tests/db/backendfixture.h"
#include "tests/support/childtest.h"
#include "tests/support/pgserver.h"

namespace {

using testsupport::RulesTest;

using testsupport::Values;

// Taken from the clock because the module's year filter is too; fixed dates would drop out of that
// filter when the year changes.
int ThisYear() {
    return QDate::currentDate().year();
}

class AccountRulesTest : public RulesTest {
  protected:
    // With LagreNyPost off, an inserted posting stays unsaved until it is posted, which most
    // numbering checks need. The VAT rate is the one a new posting is filled with.
    void SetUp() override {
        RulesTest::SetUp();
        env::value::SetTicked(env::Key::LagreNyPost, false);
        env::value::SetText(env::Key::SatserMVA, QStringLiteral("25"));
    }
    db::Table& journal() { return table("PosteringTable"); }
    db::Table& accounts() { return table("KontoTable"); }
    db::Table& companies() { return table("FirmaTable"); }
    static double value(db::Table& t, const char* field) {
        return t.fieldByName(QString::fromLatin1(field)).asFloat();
    }
    // Opens the journal again, as the table set does at the start.
    void reopenJournal() {
        // Opening the journal sets the posting counter from what is stored, so a posting stored as
        // number 41 gives 42 afterwards.
        data::CloseTable(journal());
        ASSERT_TRUE(data::OpenTable(journal()));
    }
    // One posting for the balance tests. An account of 0 leaves that side unused, and the default
    // date in June counts as the current year. The cases use designated initialisers, which C++
    // accepts only in the order of declaration, so the members cannot be reordered freely.
    struct Entry {
        double sum = 0;
        double in = 0;
        double out = 0;
        double vat = 25;
        std::array<double, 8> distribution{};
        QDate date = QDate(ThisYear(), 6, 15);
    };
    void addPosting(const Entry& e) {
        QList<QPair<QString, QVariant>> values = Values({{"POSTSUM", e.sum},
                                                         {"KONTOINN", e.in},
                                                         {"KONTOUT", e.out},
                                                         {"MVAPROSENT", e.vat},
                                                         {"DATO", e.date}});
        // The fields are numbered from 1 and the array from 0, so distribution[0] goes to
        // FORDELING1 and distribution[7] to FORDELING8.
        for (int i = 0; i < 8; ++i)
            values.append({QStringLiteral("FORDELING%1").arg(i + 1), e.distribution[i]});
        addRecord(journal(), values);
    }
    // The flag decides whether the account's balance includes VAT: a sum of 1000 at 25 % counts as
    // 1250 with it and 1000 without. The new account is left as the current record, which is the
    // one SummerKonto works on.
    void addAccount(double number, bool withVat) {
        addRecord(accounts(), Values({{"KONTONR", number}, {"KONTOLIKVI", withVat}}));
    }
    // A company stored past the table's rules, as another program would.
    void storeCompany(int number, int accountIn, int accountOut) {
        testsupport::StoreRaw(companies(), Values({{"Nr", number},
                                                   {"Navn", QStringLiteral("Firma %1").arg(number)},
                                                   {"KontoInn", accountIn},
                                                   {"KontoUt", accountOut}}));
    }
    // Read through a table of its own, so a posting that is inserted but not yet posted does not
    // appear, and neither the journal's filter nor its current record matters.
    QList<qint64> storedPostingNumbers() { return testsupport::StoredNumbers(journal(), "REGNR"); }
};

// ---- numbering ----

TEST_F(AccountRulesTest, PostingNumbersFollowTheLastPostingAndACancelGivesTheNumberBack) {
    EXPECT_EQ(state().accounts.postingCounter, 1) << "an empty journal starts at 1";
    addRecord(journal(), Values({{"REGNR", 41}, {"POSTSUM", 10.0}}));
    reopenJournal();
    EXPECT_EQ(state().accounts.postingCounter, 42);

    // Number 42 is given out, returned by the cancel and given out again. Once it is posted the
    // next insert gets 43, and cancelling that one leaves only 41 and 42 stored.
    ASSERT_TRUE(data::InsertRecord(journal()));
    EXPECT_EQ(journal().fieldByName(QStringLiteral("REGNR")).asInteger(), 42);
    journal().cancel();
    ASSERT_TRUE(data::InsertRecord(journal()));
    EXPECT_EQ(journal().fieldByName(QStringLiteral("REGNR")).asInteger(), 42);
    ASSERT_TRUE(data::PostRecord(journal()));
    ASSERT_TRUE(data::InsertRecord(journal()));
    EXPECT_EQ(journal().fieldByName(QStringLiteral("REGNR")).asInteger(), 43);
    journal().cancel();
    EXPECT_EQ(storedPostingNumbers(), (QList<qint64>{41, 42}));
}

TEST_F(AccountRulesTest, ANewPostingIsFilledFromTheSettingsAndTheRememberedEntry) {
    // The account comes from the settings, while project and equipment come from the remembered
    // entry in State(); the two sources are given different values so that a mix-up shows.
    env::value::SetInt(env::Key::KontoSistekontoinn, 3000);
    state().remembered.project = 77;
    state().remembered.equipment = 12;
    ASSERT_TRUE(data::InsertRecord(journal()));
    db::Table& t = journal();
    EXPECT_EQ(t.fieldByName(QStringLiteral("DATO")).asDateTime().date(), QDate::currentDate());
    EXPECT_DOUBLE_EQ(value(t, "MVAPROSENT"), 25);
    EXPECT_DOUBLE_EQ(value(t, "KONTOINN"), 3000);
    EXPECT_DOUBLE_EQ(value(t, "PROSJEKTNR"), 77);
    EXPECT_DOUBLE_EQ(value(t, "UTSTYRNR"), 12);
    // Null and zero are checked apart: NR must really hold a zero and not merely be left unset.
    EXPECT_FALSE(t.fieldByName(QStringLiteral("NR")).isNull());
    EXPECT_DOUBLE_EQ(value(t, "NR"), 0);
    EXPECT_DOUBLE_EQ(value(t, "POSTTYPE"), 0);
    t.cancel();

    // A value that is no number is the settings' conversion error: no posting.
    env::value::SetText(env::Key::SatserMVA, QStringLiteral("25"));
    // Written as text, since the typed setter could not store something that is no number. The
    // failed insert must leave the journal browsing and the counter at 1, so that no number is
    // lost.
    env::WriteSettingString(QStringLiteral("Konto_Sistekontoinn"), QStringLiteral("19x"));
    EXPECT_FALSE(data::InsertRecord(t));
    EXPECT_EQ(t.state(), db::TableState::Browse);
    EXPECT_EQ(state().accounts.postingCounter, 1);
}

// With "LagreNyPost" on, a new posting is stored at once and stays in edit
// state: its number is used, and a cancel does not give it back.
TEST_F(AccountRulesTest, ANewPostingIsStoredAtOnceWhenNewRecordsAreSaved) {
    // SetUp turned this off, so it is turned on before the first insert.
    env::value::SetTicked(env::Key::LagreNyPost, true);
    ASSERT_TRUE(data::InsertRecord(journal()));
    EXPECT_EQ(journal().state(), db::TableState::Edit);
    EXPECT_EQ(storedPostingNumbers(), (QList<qint64>{1}));
    // The posting is already stored as number 1, so the cancel drops only the edit. The next
    // insert therefore gets 2, and its cancel leaves both rows in place.
    journal().cancel();
    ASSERT_TRUE(data::InsertRecord(journal()));
    EXPECT_EQ(journal().fieldByName(QStringLiteral("REGNR")).asInteger(), 2);
    journal().cancel();
    EXPECT_EQ(storedPostingNumbers(), (QList<qint64>{1, 2}));
}

// Two users on one database, each with the journal as they read it: the
// second one's posting is renumbered past the first one's, and its counter
// follows, so the next posting gets the number after.
TEST_F(AccountRulesTest, TwoUsersNeverStoreTheSamePostingNumber) {
    addRecord(journal(), Values({{"REGNR", 41}}));
    reopenJournal();
    // A second module has its own State(), and so a posting counter of its own. It connects after
    // 41 is stored and therefore starts at 42, as the first one does.
    data::TDataFiler other;
    other.DataFilerCreate({QStringLiteral("-autologon")}, nullptr);
    db::Table& theirs = other.table(QStringLiteral("PosteringTable"));
    ASSERT_TRUE(theirs.active());
    EXPECT_EQ(other.State().accounts.postingCounter, 42);

    // Both users hold an unsaved posting numbered 42. Mine is posted first and keeps it; theirs
    // finds the number taken when it is posted, becomes 43 and moves its counter on to 44.
    ASSERT_TRUE(data::InsertRecord(journal()));
    ASSERT_TRUE(data::InsertRecord(theirs));
    EXPECT_EQ(theirs.fieldByName(QStringLiteral("REGNR")).asInteger(), 42);
    ASSERT_TRUE(data::PostRecord(journal()));
    ASSERT_TRUE(data::PostRecord(theirs));
    EXPECT_EQ(theirs.fieldByName(QStringLiteral("REGNR")).asInteger(), 43);
    EXPECT_EQ(other.State().accounts.postingCounter, 44);

    // Mine is behind now: 43 is taken, so mine becomes 44, theirs then 45.
    ASSERT_TRUE(data::InsertRecord(journal()));
    ASSERT_TRUE(data::InsertRecord(theirs));
    EXPECT_EQ(theirs.fieldByName(QStringLiteral("REGNR")).asInteger(), 44);
    ASSERT_TRUE(data::PostRecord(journal()));
    EXPECT_EQ(journal().fieldByName(QStringLiteral("REGNR")).asInteger(), 44);
    ASSERT_TRUE(data::PostRecord(theirs));
    EXPECT_EQ(theirs.fieldByName(QStringLiteral("REGNR")).asInteger(), 45);
    // A counter follows only its own module's postings: mine stored 44 and stands at 45, although
    // the other user has just used 45.
    EXPECT_EQ(state().accounts.postingCounter, 45);
    EXPECT_EQ(m_dialogs->errorWindows.size(), 0);

    // A taken number the user typed is refused rather than replaced.
    ASSERT_TRUE(data::InsertRecord(theirs));
    // Here the number was typed, so the post fails and the record stays unsaved; the cancel is
    // needed to leave it.
    theirs.fieldByName(QStringLiteral("REGNR")).setValue(42);
    EXPECT_FALSE(data::PostRecord(theirs));
    theirs.cancel();

    const QList<qint64> numbers = storedPostingNumbers();
    EXPECT_EQ(numbers, (QList<qint64>{41, 42, 43, 44, 45}));
    // Closes the second module's tables and connection before it goes out of scope.
    other.DataFilerDestroy();
}

// ---- balances ----

TEST_F(AccountRulesTest, AnAccountsBalanceAndDistributionsForTheCurrentYear) {
    struct Case {
        const char* what;
        double number;
        bool withVat;
        std::vector<Entry> postings;
        double balance;
        std::array<double, 8> distribution;
    };
    // The days just outside the current year. In the case that uses them, 10 and 20 are left out,
    // while 5 on 1 January and 7 on 31 December count, which gives 12.
    const QDate lastYear(ThisYear() - 1, 12, 31);
    const QDate nextYear(ThisYear() + 1, 1, 1);
    // An account gains what is posted in to it and loses what is posted out, with VAT added when
    // the account asks for it: 80 out at 12 % gives -89.6. A posting from an account to itself
    // cancels out in the balance and in every distribution. Distributions are added field by
    // field, so 1 to 8 plus eight ones give 2 to 9.
    const std::vector<Case> cases = {
        {"1000 in at 25 % VAT", 2400, true, {{.sum = 1000, .in = 2400, .out = 1500}}, 1250, {}},
        {"without VAT", 2400, false, {{.sum = 1000, .in = 2400, .out = 1500}}, 1000, {}},
        {"out subtracts",
         1500,
         false,
         {{.sum = 1000, .in = 2400, .out = 1500, .distribution = {100, 200}}},
         -1000,
         {-100, -200}},
        {"out with VAT", 1500, true, {{.sum = 80, .in = 2400, .out = 1500, .vat = 12}}, -89.6, {}},
        {"from and to the same account",
         1920,
         true,
         {{.sum = 500, .in = 1920, .out = 1920, .distribution = {5, 0, 0, 0, 0, 0, 0, 8}}},
         0,
         {}},
        {"distributions add up",
         3000,
         false,
         {{.sum = 10, .in = 3000, .distribution = {1, 2, 3, 4, 5, 6, 7, 8}},
          {.sum = 20, .in = 3000, .distribution = {1, 1, 1, 1, 1, 1, 1, 1}}},
         30,
         {2, 3, 4, 5, 6, 7, 8, 9}},
        {"other years do not count",
         3000,
         false,
         {{.sum = 10, .in = 3000, .date = lastYear},
          {.sum = 20, .in = 3000, .date = nextYear},
          {.sum = 5, .in = 3000, .date = QDate(ThisYear(), 1, 1)},
          {.sum = 7, .in = 3000, .date = QDate(ThisYear(), 12, 31)}},
         12,
         {}},
        {"other accounts do not count", 3000, false, {{.sum = 10, .in = 3001, .out = 2999}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh journal for each case.
        journal().setFiltered(false);
        // The filter has to be off first: the previous case's sum left it on, and postings from
        // other years would be hidden and survive. Each removal asks for confirmation, so one
        // answer is queued for each row.
        while (!journal().isEmpty()) {
            m_dialogs->deleteAnswers.enqueue(true);
            journal().first();
            journal().remove();
        }
        for (const Entry& e : c.postings) addPosting(e);
        addAccount(c.number, c.withVat);
        db::Table& a = accounts();
        // Puts an old total in one field that the sum must replace and not add to. In the cases
        // without distributions FORDELING3 must go from 99 to 0.
        a.edit();
        a.fieldByName(QStringLiteral("FORDELING3")).setValue(99.0);  // an old total
        a.post();
        ASSERT_TRUE(data::SummerKonto(*m_module));
        // Browse state means that the totals were posted, not just set in an open edit.
        EXPECT_EQ(a.state(), db::TableState::Browse);
        EXPECT_NEAR(value(a, "KONTOSUM"), c.balance, 1e-9);
        for (int i = 0; i < 8; ++i) {
            EXPECT_DOUBLE_EQ(a.fieldByName(QStringLiteral("FORDELING%1").arg(i + 1)).asFloat(),
                             c.distribution[i])
                << i + 1;
        }
        // The sum leaves the year filter on the journal, which callers see afterwards and the next
        // case has to undo.
        EXPECT_TRUE(journal().filtered());
        EXPECT_EQ(journal().filterText(), state().accounts.currentYearFilter);
        // The account goes too, so the next case starts without any, even when two cases use the
        // same number.
        m_dialogs->deleteAnswers.enqueue(true);
        a.remove();
    }
}

// The filter built at the start reads in the filter language and selects
// this year's postings, from its first day to its last.
TEST_F(AccountRulesTest, TheCurrentYearFilterSelectsTheYearOfTheStart) {
    const QString year = QString::number(ThisYear());
    EXPECT_EQ(state().accounts.currentYearFilter, QStringLiteral("DATO<='31.12.") + year +
                                                      QStringLiteral("' AND DATO>='01.01.") + year +
                                                      u'\'');
    // Five dates around both ends of the year. The first and last day must be kept and the days
    // next to them dropped, so a comparison that left out its limit would show.
    for (const QDate& d :
         {QDate(ThisYear() - 1, 12, 31), QDate(ThisYear(), 1, 1), QDate(ThisYear(), 7, 1),
          QDate(ThisYear(), 12, 31), QDate(ThisYear() + 1, 1, 1)}) {
        addRecord(journal(), Values({{"DATO", d}}));
    }
    ASSERT_TRUE(data::ApplyTableFilter(journal(), state().accounts.currentYearFilter));
    QList<QDate> seen;
    for (journal().first(); !journal().eof(); journal().next())
        seen << journal().fieldByName(QStringLiteral("DATO")).asDateTime().date();
    EXPECT_EQ(seen, (QList<QDate>{QDate(ThisYear(), 1, 1), QDate(ThisYear(), 7, 1),
                                  QDate(ThisYear(), 12, 31)}));
}

// All accounts in one reading of the journal give exactly what the account
// by account sums give, to the last bit, and leave the journal filtered and
// the first account current.
TEST_F(AccountRulesTest, AllAccountsGiveTheSameSumsAsEachAccountAlone) {
    // A fixed seed gives the same postings on each run, so a difference in the last bit can be
    // reproduced.
    std::mt19937_64 rng(7);
    const std::vector<double> numbers = {1500, 1920, 2400, 2700, 3000, 4000, 6300, 7700};
    std::uniform_int_distribution<std::size_t> pick(0, numbers.size() - 1);
    std::uniform_real_distribution<double> money(-500, 5000);
    for (int i = 0; i < 400; ++i) {
        Entry e;
        // The amount is rounded to hundredths and moved by 0.1, so most values have no exact
        // binary form. The sum then depends on the order of adding, and both ways of summing must
        // add in the same order to agree.
        e.sum = std::round(money(rng) * 100) / 100 + 0.1;
        e.in = numbers[pick(rng)];
        // Every 17th posting goes from and to the same account, so that case is mixed in with the
        // ordinary ones.
        e.out = i % 17 == 0 ? e.in : numbers[pick(rng)];
        e.vat = (i % 3 == 0) ? 25 : (i % 3 == 1 ? 15 : 12.5);
        for (double& d : e.distribution) d = money(rng) / 7;
        // Indexes 0, 11 and so on up to 396 fall in last year. These are the 37 postings missing
        // from the filtered count of 363 below.
        if (i % 11 == 0) e.date = QDate(ThisYear() - 1, 5, 1);
        addPosting(e);
    }
    // Accounts that share a number, with and without VAT, and one with no
    // postings at all.
    for (double n : numbers) addAccount(n, static_cast<int>(n) % 3 == 0);
    addAccount(1920, false);
    addAccount(1920, true);
    addAccount(9999, true);

    ASSERT_TRUE(data::SummerAlleKontoer(*m_module));
    db::Table& a = accounts();
    // Record numbers count from 0 here, so this is the first account.
    EXPECT_EQ(a.recNo(), 0);
    EXPECT_EQ(a.state(), db::TableState::Browse);
    EXPECT_TRUE(journal().filtered());
    EXPECT_EQ(journal().filterText(), state().accounts.currentYearFilter);
    EXPECT_EQ(journal().recordCount(), 400 - 37);
    // Both tables must be given their controls back, or windows bound to them would stop
    // following.
    EXPECT_FALSE(a.controlsDisabled());
    EXPECT_FALSE(journal().controlsDisabled());

    struct Sums {
        double balance;
        std::array<double, 8> distribution;
    };
    // Collects the totals in table order. The two readings are compared by index, which works
    // because summing neither adds accounts nor changes the number of any.
    const auto read = [&] {
        std::vector<Sums> all;
        for (a.first(); !a.eof(); a.next()) {
            Sums s{value(a, "KONTOSUM"), {}};
            for (int i = 0; i < 8; ++i)
                s.distribution[i] =
                    a.fieldByName(QStringLiteral("FORDELING%1").arg(i + 1)).asFloat();
            all.push_back(s);
        }
        return all;
    };
    const std::vector<Sums> together = read();
    ASSERT_EQ(together.size(), numbers.size() + 3);
    // Guards against a comparison of nothing but zeros, which would pass without any summing done.
    EXPECT_NE(together[0].balance, 0);

    // Account by account, from totals spoiled first.
    for (a.first(); !a.eof(); a.next()) {
        // The -1 values make sure that the second reading shows new sums and not the ones left by
        // the first. SummerKonto must leave the same account current, since the loop moves on from
        // it.
        a.edit();
        a.fieldByName(QStringLiteral("KONTOSUM")).setValue(-1.0);
        a.fieldByName(QStringLiteral("FORDELING1")).setValue(-1.0);
        a.post();
        ASSERT_TRUE(data::SummerKonto(*m_module));
    }
    const std::vector<Sums> alone = read();
    for (std::size_t i = 0; i < alone.size(); ++i) {
        EXPECT_EQ(together[i].balance, alone[i].balance) << i;
        for (int d = 0; d < 8; ++d)
            EXPECT_EQ(together[i].distribution[d], alone[i].distribution[d]);
    }
}

// The sums read the journal as it is stored, with what another user posted
// since the filter was applied; a journal that cannot be filtered is not
// summed over every year instead.
TEST_F(AccountRulesTest, TheSumsReadTheStoredJournalAndNeverEveryYear) {
    addAccount(1920, false);
    addPosting({.sum = 100, .in = 1920});
    ASSERT_TRUE(data::SummerKonto(*m_module));
    EXPECT_DOUBLE_EQ(value(accounts(), "KONTOSUM"), 100);

    {
        // A separate table stores the posting, so the journal is not told of it. The journal
        // already has its year filter from the first sum, and the total becomes 100 + 20 = 120
        // only if it is read again.
        db::Table other(m_module->Serversession(), journal().def());
        other.setDatabaseName(journal().databaseName());
        other.open();
        other.append();
        other.fieldByName(QStringLiteral("REGNR")).setValue(500);
        other.fieldByName(QStringLiteral("DATO")).setValue(QDate(ThisYear(), 3, 1));
        other.fieldByName(QStringLiteral("POSTSUM")).setValue(20.0);
        other.fieldByName(QStringLiteral("KONTOINN")).setValue(1920);
        other.post();
    }
    ASSERT_TRUE(data::SummerKonto(*m_module));
    EXPECT_DOUBLE_EQ(value(accounts(), "KONTOSUM"), 120);

    // Last year's 7 would make the balance 127 if every year were summed. With the filter text
    // emptied both functions must fail instead, leaving the accounts browsing and the stored 120
    // untouched.
    addPosting({.sum = 7, .in = 1920, .date = QDate(ThisYear() - 1, 3, 1)});
    journal().setFiltered(false);
    state().accounts.currentYearFilter.clear();
    EXPECT_FALSE(data::SummerKonto(*m_module));
    EXPECT_FALSE(data::SummerAlleKontoer(*m_module));
    EXPECT_EQ(accounts().state(), db::TableState::Browse);
    EXPECT_DOUBLE_EQ(value(accounts(), "KONTOSUM"), 120);
}

TEST_F(AccountRulesTest, AllAccountsWithoutAccountsOrPostings) {
    // The two differ when there are no accounts: summing all of them has nothing to do and
    // succeeds, while summing the current one fails because there is none.
    EXPECT_TRUE(data::SummerAlleKontoer(*m_module));
    EXPECT_FALSE(data::SummerKonto(*m_module)) << "no account to sum";
    EXPECT_TRUE(accounts().isEmpty()) << "summing creates no account";
    addAccount(1920, false);
    EXPECT_TRUE(data::SummerAlleKontoer(*m_module));
    EXPECT_DOUBLE_EQ(value(accounts(), "KONTOSUM"), 0);
    EXPECT_EQ(m_dialogs->errorWindows.size(), 0);
}

// ---- distributions and invoices ----

TEST_F(AccountRulesTest, PercentagesBecomeAmountsAndTheDistributionsTheSum) {
    db::Table& t = journal();
    // Both functions work on a posting being edited, and report false when the journal is only
    // browsing.
    EXPECT_FALSE(data::ProsentFordeling(*m_module)) << "nothing is edited";
    EXPECT_FALSE(data::SummerFordeling(*m_module));
    ASSERT_TRUE(data::InsertRecord(t));
    t.fieldByName(QStringLiteral("POSTSUM")).setValue(200.0);
    t.fieldByName(QStringLiteral("FORDELING1")).setValue(50.0);
    t.fieldByName(QStringLiteral("FORDELING2")).setValue(30.0);
    t.fieldByName(QStringLiteral("FORDELING3")).setValue(20.0);
    // The amounts replace the percentages in the same fields: 50, 30 and 20 % of 200 become 100,
    // 60 and 40, and a field without a percentage stays 0.
    ASSERT_TRUE(data::ProsentFordeling(*m_module));
    EXPECT_DOUBLE_EQ(value(t, "FORDELING1"), 100);
    EXPECT_DOUBLE_EQ(value(t, "FORDELING2"), 60);
    EXPECT_DOUBLE_EQ(value(t, "FORDELING3"), 40);
    EXPECT_DOUBLE_EQ(value(t, "FORDELING8"), 0);
    // Cleared first, so that the 200 read below can only come from adding 100, 60 and 40.
    t.fieldByName(QStringLiteral("POSTSUM")).setValue(0.0);
    ASSERT_TRUE(data::SummerFordeling(*m_module));
    EXPECT_DOUBLE_EQ(value(t, "POSTSUM"), 200);
    ASSERT_TRUE(data::PostRecord(t));

    // In browse state neither touches the posting.
    EXPECT_FALSE(data::ProsentFordeling(*m_module));
    EXPECT_DOUBLE_EQ(value(t, "FORDELING1"), 100);
}

TEST_F(AccountRulesTest, PayingAnInvoiceBooksItToTheBankOnlyForType0) {
    env::value::SetText(env::Key::PosteringKontoBank, QStringLiteral("1920"));
    // No POSTTYPE is given, so the posting gets type 0 from the rules for new postings, which is
    // the type that can be paid.
    addRecord(journal(), Values({{"NR", 17},
                                 {"NAVN", QStringLiteral("Sagbruket AS")},
                                 {"POSTSUM", 1234.5},
                                 {"KONTOINN", 1500},
                                 {"KONTOUT", 3000},
                                 {"FAKTURANR", 9001}}));
    const qint64 invoice = journal().fieldByName(QStringLiteral("REGNR")).asInteger();
    ASSERT_TRUE(data::BetalFaktura(*m_module));
    db::Table& t = journal();
    EXPECT_EQ(t.state(), db::TableState::Browse);
    EXPECT_EQ(t.recordCount(), 2);
    // The payment is now the current record, with the next number. It carries the invoice's
    // company, sum and invoice number, but its accounts are new: the money goes in to the bank,
    // 1920, and out of 1500, the account the invoice was posted in to.
    EXPECT_EQ(t.fieldByName(QStringLiteral("REGNR")).asInteger(), invoice + 1);
    EXPECT_DOUBLE_EQ(value(t, "NR"), 17);
    EXPECT_EQ(t.fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("Sagbruket AS"));
    EXPECT_DOUBLE_EQ(value(t, "POSTSUM"), 1234.5);
    EXPECT_DOUBLE_EQ(value(t, "FAKTURANR"), 9001);
    EXPECT_DOUBLE_EQ(value(t, "KONTOINN"), 1920);
    EXPECT_DOUBLE_EQ(value(t, "KONTOUT"), 1500);
    EXPECT_DOUBLE_EQ(value(t, "POSTTYPE"), 5);

    // The payment itself is of type 5: paying it does nothing.
    EXPECT_FALSE(data::BetalFaktura(*m_module));
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.state(), db::TableState::Browse);
}

// An invoice still being edited is stored first, and the payment is a
// posting of its own: the invoice is never overwritten by it.
TEST_F(AccountRulesTest, PayingAnInvoiceBeingEditedStoresItFirst) {
    env::value::SetText(env::Key::PosteringKontoBank, QStringLiteral("1920"));
    EXPECT_FALSE(data::BetalFaktura(*m_module)) << "an empty journal has no invoice";
    EXPECT_TRUE(journal().isEmpty());

    ASSERT_TRUE(data::InsertRecord(journal()));
    journal().fieldByName(QStringLiteral("POSTSUM")).setValue(300.0);
    journal().fieldByName(QStringLiteral("KONTOINN")).setValue(1500);
    // The insert above was never posted, so this call has to store it before making the payment.
    ASSERT_TRUE(data::BetalFaktura(*m_module));
    EXPECT_EQ(journal().recordCount(), 2);
    QList<double> types;
    QList<double> accountsIn;
    for (journal().first(); !journal().eof(); journal().next()) {
        types << value(journal(), "POSTTYPE");
        accountsIn << value(journal(), "KONTOINN");
        EXPECT_DOUBLE_EQ(value(journal(), "POSTSUM"), 300);
    }
    // Two rows with the same sum and different types show that the edited record was kept as the
    // invoice and not turned into the payment.
    EXPECT_EQ(types, (QList<double>{0, 5}));
    EXPECT_EQ(accountsIn, (QList<double>{1500, 1920}));
}

// ---- the company's accounts and the remembered accounts ----

TEST_F(AccountRulesTest, ACompanyKeepsTheAccountsOfItsFirstPosting) {
    // An account of 0 in the company means that none is set, and only such a field is filled. A
    // company with 3000 and 0 that gets a posting with 4000 and 1920 ends with 3000 and 1920.
    struct Case {
        const char* what;
        int companyIn, companyOut;
        double postingIn, postingOut;
        int expectedIn, expectedOut;
    };
    const Case cases[] = {
        {"no defaults yet", 0, 0, 3000, 1500, 3000, 1500},
        {"both kept", 3000, 1500, 4000, 1920, 3000, 1500},
        {"one kept, one filled", 3000, 0, 4000, 1920, 3000, 1920},
        {"an account no word holds is left out", 0, 0, 70000, 1920, 0, 1920},
    };
    int number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeCompany(number, c.companyIn, c.companyOut);
        // Makes the new company the current record, which is the one the posting's accounts are
        // given to. The 70000 case does not fit in 16 bits, where 65535 is the highest, so that
        // field stays 0 while the other is still filled.
        ASSERT_TRUE(companies().findKey({QStringLiteral("Firma %1").arg(number)}));
        addRecord(journal(), Values({{"KONTOINN", c.postingIn}, {"KONTOUT", c.postingOut}}));
        EXPECT_EQ(journal().state(), db::TableState::Browse) << "the posting is stored";
        EXPECT_EQ(companies().state(), db::TableState::Browse);
        EXPECT_EQ(companies().fieldByName(QStringLiteral("KontoInn")).asInteger(), c.expectedIn);
        EXPECT_EQ(companies().fieldByName(QStringLiteral("KontoUt")).asInteger(), c.expectedOut);
        ++number;
    }
    EXPECT_EQ(m_dialogs->errorWindows.size(), 0);
}

// A posting that changes nothing in its company leaves it alone, so another
// user's edit of the company in the meantime is stored.
TEST_F(AccountRulesTest, APostingStoresItsCompanyOnlyWhenItChangesIt) {
    storeCompany(1, 3000, 1500);
    data::TDataFiler other;
    other.DataFilerCreate({QStringLiteral("-autologon")}, nullptr);
    db::Table& theirs = other.table(QStringLiteral("FirmaTable"));
    ASSERT_TRUE(theirs.findKey({QStringLiteral("Firma 1")}));
    // The edit begins before the posting is made. The company has both accounts already, so the
    // posting has nothing to store there; if it stored the company anyway, the post below would
    // fail as a conflict.
    theirs.edit();
    theirs.fieldByName(QStringLiteral("Telefon")).setValue(QStringLiteral("22 33 44 55"));

    addRecord(journal(), Values({{"KONTOINN", 4000}, {"KONTOUT", 1920}}));
    EXPECT_EQ(journal().state(), db::TableState::Browse);
    EXPECT_EQ(companies().state(), db::TableState::Browse);
    EXPECT_NO_THROW(theirs.post()) << "the company was stored in between";
    EXPECT_EQ(m_dialogs->errorWindows.size(), 0);
    other.DataFilerDestroy();
}

// Another user stores the company between this user's reading and storing
// it: the company is read again and given the accounts once more. When the
// other user is in between again, the company stays as that user stored it;
// either way the posting is stored and nobody is told otherwise.
TEST_F(AccountRulesTest, ACompanyChangedMeanwhileIsReadAgainAndThePostingStored) {
    struct Case {
        const char* what;
        int writesInBetween;
        int expectedIn, expectedOut;
    };
    const Case cases[] = {
        {"once: read again and given the accounts", 1, 3000, 1500},
        {"twice: left as the other user stored it", 2, 0, 0},
    };
    data::TDataFiler other;
    other.DataFilerCreate({QStringLiteral("-autologon")}, nullptr);
    db::Table& theirs = other.table(QStringLiteral("FirmaTable"));
    int number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Firma %1").arg(number);
        storeCompany(number, 0, 0);
        ASSERT_TRUE(companies().findKey({name}));
        int writes = 0;
        // Runs in the gap between reading the company and storing it, and lets the other user
        // store first until the wanted number of writes is reached. With one write, the first
        // attempt conflicts and the second succeeds, giving 3000 and 1500. With two, both attempts
        // conflict and the accounts stay 0.
        companies().events().beforePost = [&](db::Table&) {
            if (writes == c.writesInBetween) return;
            ++writes;
            // Read again first, so that this edit starts from the stored company and does not
            // itself end in a conflict.
            theirs.refresh();
            ASSERT_TRUE(theirs.findKey({name}));
            theirs.edit();
            theirs.fieldByName(QStringLiteral("Telefon")).setValue(QString::number(writes));
            theirs.post();
        };
        const qsizetype stored = storedPostingNumbers().size();
        addRecord(journal(), Values({{"KONTOINN", 3000}, {"KONTOUT", 1500}}));
        // The handler refers to local variables of this pass, so it must be removed before they go
        // out of scope, and before the table is used for the checks.
        companies().events().beforePost = nullptr;
        EXPECT_EQ(writes, c.writesInBetween);
        EXPECT_EQ(journal().state(), db::TableState::Browse);
        EXPECT_EQ(storedPostingNumbers().size(), stored + 1) << "the posting is stored";
        EXPECT_EQ(companies().state(), db::TableState::Browse);
        companies().refresh();
        ASSERT_TRUE(companies().findKey({name}));
        // The phone number holds the count of the other user's writes, so it also shows that the
        // last of them was not overwritten.
        EXPECT_EQ(companies().fieldByName(QStringLiteral("Telefon")).asString(),
                  QString::number(c.writesInBetween))
            << "the other user's change stays";
        EXPECT_EQ(companies().fieldByName(QStringLiteral("KontoInn")).asInteger(), c.expectedIn);
        EXPECT_EQ(companies().fieldByName(QStringLiteral("KontoUt")).asInteger(), c.expectedOut);
        ++number;
    }
    EXPECT_EQ(m_dialogs->errorWindows.size(), 0);
    other.DataFilerDestroy();
}

// With no company to be current, the rule must skip the step and not append a record.
TEST_F(AccountRulesTest, AnEmptyCompanyTableGetsNoCompany) {
    addRecord(journal(), Values({{"KONTOINN", 3000}, {"KONTOUT", 1500}}));
    EXPECT_TRUE(companies().isEmpty());
}

TEST_F(AccountRulesTest, APostingWritesItsAccountsAndIsRemembered) {
    // The rows build on each other, because an account that cannot be stored leaves the earlier
    // setting alone: 3000 from the first row is still there after the 0 and after 4000000000,
    // which is above 2147483647. The other account is stored each time.
    struct Case {
        double in, out;
        int storedIn, storedOut;  // what the settings hold afterwards
    };
    const Case cases[] = {
        {3000, 1500, 3000, 1500},
        {0, 2400, 3000, 2400},    // 0 is not stored
        {4e9, 1920, 3000, 1920},  // beyond the settings' whole numbers
    };
    for (const Case& c : cases) {
        addRecord(journal(), Values({{"KONTOINN", c.in},
                                     {"KONTOUT", c.out},
                                     {"PROSJEKTNR", 501},
                                     {"UTSTYRNR", 33},
                                     {"POSTTYPE", 5}}));
        EXPECT_EQ(env::ReadLastAccountIn(), c.storedIn) << c.in;
        EXPECT_EQ(env::value::Int(env::Key::KontoSistekontout), c.storedOut) << c.out;
    }
    EXPECT_EQ(state().remembered.project, 501);
    EXPECT_EQ(state().remembered.equipment, 33);
    EXPECT_EQ(state().remembered.type, 5);
    // The remembered values must reach the next posting: the account comes back from the settings,
    // not from the 4e9 last entered, and the project from State().
    ASSERT_TRUE(data::InsertRecord(journal()));
    EXPECT_DOUBLE_EQ(value(journal(), "KONTOINN"), 3000);
    EXPECT_DOUBLE_EQ(value(journal(), "PROSJEKTNR"), 501);
    journal().cancel();
}

// ---- new accounts and deletions ----

TEST_F(AccountRulesTest, ANewAccountCountsWithoutVatAndDeletionsAreConfirmed) {
    ASSERT_TRUE(data::InsertRecord(accounts()));
    // Null and false are checked apart, since a new account must hold a real false and not an
    // unset value.
    EXPECT_FALSE(accounts().fieldByName(QStringLiteral("KONTOLIKVI")).isNull());
    EXPECT_FALSE(accounts().fieldByName(QStringLiteral("KONTOLIKVI")).asBoolean());
    accounts().fieldByName(QStringLiteral("KONTONR")).setValue(1920);
    ASSERT_TRUE(data::PostRecord(accounts()));
    addRecord(journal(), Values({{"POSTSUM", 5.0}}));

    for (db::Table* t : {&accounts(), &journal()}) {
        SCOPED_TRACE(t->tableName().toStdString());
        // A refused deletion ends in db::Abort and keeps the record; an accepted one removes it.
        // Both tables go through the same steps.
        m_dialogs->deleteAnswers.enqueue(false);
        EXPECT_THROW(t->remove(), db::Abort);
        EXPECT_EQ(t->recordCount(), 1);
        EXPECT_EQ(m_dialogs->calls.last(), QStringLiteral("confirmDelete: slette denne posten ?"));
        m_dialogs->deleteAnswers.enqueue(true);
        t->remove();
        EXPECT_TRUE(t->isEmpty());
    }
}

// ---- two users posting at once, each in a process of its own ----

using testsupport::Backend;

// Postings for each of the two processes, so 600 are expected in the journal when both are done.
constexpr int kRoundsEach = 300;
// What the child is told of the parent's database.
const char* const kFolderVariable = "VARORER_TEST_POSTER_MAPPE";
const char* const kPortVariable = "VARORER_TEST_POSTER_PORT";
const char* const kUserVariable = "VARORER_TEST_POSTER_BRUKER";
const char* const kPasswordVariable = "VARORER_TEST_POSTER_PASSORD";

QString Variable(const char* name) {
    return qEnvironmentVariable(name);
}

// Built on DataModuleTest and not RulesTest, whose SetUp would connect to the local database at
// once. Here the backend, and whether this is parent or child, must be known before connecting.
class PostingAtOnceTest : public testsupport::DataModuleTest,
                          public ::testing::WithParamInterface<Backend> {
  protected:
    db::Table& journal() { return m_module->table(QStringLiteral("PosteringTable")); }
    db::Table& companies() { return m_module->table(QStringLiteral("FirmaTable")); }

    // The parent's database: the local one of its environment, or a new
    // "SorValen" on the server; the child is given what it needs to reach it.
    QMap<QString, QString> makeDatabase() {
        // An empty map tells connectTo to keep this process's own folder, which is then handed to
        // the child.
        if (GetParam() == Backend::Sqlite) {
            connectTo({});
            return {{QString::fromLatin1(kFolderVariable),
                     env::AppFolder(QStringLiteral("data\\ff2"))}};
        }
        // Only the parent calls this. MakeServerDatabase drops a database of the same name first,
        // so a child doing the same would remove the one the parent is using.
        testsupport::PgServer& server = testsupport::PgServer::shared();
        testsupport::MakeServerDatabase(server, QStringLiteral("SorValen"));
        const QMap<QString, QString> login{
            {QString::fromLatin1(kPortVariable), QString::number(server.port())},
            {QString::fromLatin1(kUserVariable), server.user()},
            {QString::fromLatin1(kPasswordVariable), server.password()}};
        connectTo(login);
        return login;
    }
    // The areas and settings are written before connecting, so that both processes open the same
    // tables under the same rules. A value missing from the map reads as empty.
    void connectTo(const QMap<QString, QString>& database) {
        testsupport::ChooseEveryArea();
        env::value::SetTicked(env::Key::LagreNyPost, false);
        env::value::SetText(env::Key::SatserMVA, QStringLiteral("25"));
        const auto given = [&](const char* name) {
            return database.value(QString::fromLatin1(name));
        };
        if (GetParam() == Backend::Sqlite) {
            // Given a folder, the child points the alias at it before connecting; otherwise it
            // would open the database of its own environment.
            if (!given(kFolderVariable).isEmpty())
                db::ClientConfigWriteAlias(QStringLiteral("Sorvalen"), given(kFolderVariable));
            connect();
        } else {
            m_module->DataFilerCreate(
                {}, testsupport::UseServer(given(kPortVariable).toInt(), given(kUserVariable),
                                           given(kPasswordVariable)));
        }
    }
    // As a user may: the company's accounts cleared, so that the next
    // posting gives them again.
    static void clearAccounts(db::Table& company) {
        // The other process may store the company between the refresh and the post, which then
        // fails as a conflict. The edit is cancelled so that the next try can read the record
        // again; after 100 tries the test is failed instead of looping on.
        for (int tries = 0; tries < 100; ++tries) {
            try {
                company.refresh();
                company.first();
                company.edit();
                company.fieldByName(QStringLiteral("KontoInn")).setValue(0);
                company.fieldByName(QStringLiteral("KontoUt")).setValue(0);
                company.post();
                return;
            } catch (const db::ConflictError&) {
                company.cancel();
            }
        }
        ADD_FAILURE() << "the company's accounts could not be cleared";
    }
    // The postings of one user; how many were stored.
    int postRounds() {
        // The clearing uses a table of its own, so it does not move or edit the company record
        // that the module's posting rules work on.
        db::Table company(m_module->Serversession(), companies().def());
        company.setDatabaseName(companies().databaseName());
        company.open();
        int stored = 0;
        for (int i = 0; i < kRoundsEach; ++i) {
            // True for 9, 19 and so on up to 299, so each process clears the accounts 30 times.
            // The posting that follows has to store the company again, which is where the two
            // processes collide.
            if (i % 10 == 9) clearAccounts(company);
            // A failed insert is skipped without being counted, so it shows up as a posting that
            // was not stored.
            if (!data::InsertRecord(journal())) continue;
            journal().fieldByName(QStringLiteral("POSTSUM")).setValue(i + 1);
            journal().fieldByName(QStringLiteral("KONTOINN")).setValue(3000);
            journal().fieldByName(QStringLiteral("KONTOUT")).setValue(1500);
            // After a failed post the record is still being edited and must be cancelled before
            // the next round inserts another.
            if (data::PostRecord(journal()))
                ++stored;
            else
                journal().cancel();
        }
        return stored;
    }
    // Ties the error windows to the failures: with all 300 stored there must be none, with 298
    // there must be two. The message shows the first window, and value(0) gives an empty report
    // when the list is empty.
    void expectEveryPostingStored(int stored) {
        EXPECT_EQ(stored, kRoundsEach);
        // A user told "cannot save" enters the posting again: only a posting
        // that was not stored may say so.
        EXPECT_EQ(m_dialogs->errorWindows.size(), kRoundsEach - stored)
            << m_dialogs->errorWindows.value(0).firstLine.toStdString() << " / "
            << m_dialogs->errorWindows.value(0).secondLine.toStdString();
    }
};

// Two users post to the same company at once, each in a process of its own,
// and now and then one clears the company's accounts: a user is told of a
// posting only when it was not stored, and every posting is stored once.
TEST_P(PostingAtOnceTest, AUserIsToldOnlyOfAPostingThatWasNotStored) {
    // The child runs this same test body and takes this branch. The variables of the other backend
    // are simply empty, and connectTo reads only those of its own.
    if (testsupport::RunningAsChildTest()) {
        connectTo({{QString::fromLatin1(kFolderVariable), Variable(kFolderVariable)},
                   {QString::fromLatin1(kPortVariable), Variable(kPortVariable)},
                   {QString::fromLatin1(kUserVariable), Variable(kUserVariable)},
                   {QString::fromLatin1(kPasswordVariable), Variable(kPasswordVariable)}});
        ASSERT_TRUE(journal().active() && companies().active());
        // A database of the child's own would have no company, so finding exactly one shows that
        // it reached the parent's.
        ASSERT_EQ(companies().recordCount(), 1) << "the parent's database";
        // The child reports that it is connected and then waits. Without this the parent could
        // finish many rounds while the child was still starting, and the two would hardly meet.
        testsupport::TellParent(QStringLiteral("klar"));
        ASSERT_EQ(testsupport::ReadFromParent(), QStringLiteral("start"));
        expectEveryPostingStored(postRounds());
        return;
    }
    const QMap<QString, QString> database = makeDatabase();
    ASSERT_TRUE(journal().active() && companies().active());
    // Stored before the child is started, because the child checks for it and both users post to
    // it.
    testsupport::StoreRaw(companies(),
                          testsupport::Values({{"Nr", 12001}, {"Navn", QStringLiteral("Firma")}}));
    testsupport::ChildTest other(database);
    ASSERT_TRUE(other.waitForLine(QStringLiteral("klar"))) << other.output().toStdString();
    other.send(QStringLiteral("start"));
    expectEveryPostingStored(postRounds());
    // Waits for the child to end, so that the numbers below are read when both have finished; a
    // failed check in the child fails the parent here.
    const testsupport::ChildRun run = other.finish();
    EXPECT_TRUE(run.passed()) << run.output.toStdString();

    const QList<qint64> numbers = testsupport::StoredNumbers(journal(), "REGNR");
    // The count shows that no posting was lost. Putting the numbers in a set drops repeats, so
    // equal sizes show that no number was used twice.
    EXPECT_EQ(numbers.size(), 2 * kRoundsEach);
    EXPECT_EQ(QSet<qint64>(numbers.begin(), numbers.end()).size(), numbers.size());
}

INSTANTIATE_TEST_SUITE_P(Backends, PostingAtOnceTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendName);

}  // namespace
