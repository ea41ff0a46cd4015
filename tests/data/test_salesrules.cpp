/*
 * Checks how sales documents and their lines are numbered, filled with defaults, totalled and
 * deleted, for offers, invoices, orders and purchases alike. Records are made through
 * data::InsertRecord and data::PostRecord on the tables of a data module, while scripted dialogs
 * answer the questions and log the calls; an answer has to be queued before the operation that
 * asks for it. Numbers are checked both in the open record and by direct query, since a table
 * object may hold an older reading. A second data module on the same database plays another user.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "data/Tableuni.h"
#include "data/salesrules.h"
#include "db/schemabuilder.h"
#include "env/catalogue.h"
#include "env/settings.h"
#include "tests/data/rulesfixture.h"

namespace {

using testsupport::ScriptedDialogs;

// The two arrays run in parallel: the line table at an index belongs to the header table at the
// same index. headerOf() and the deletion test rely on this order.
constexpr const char* kHeaders[] = {"TilbudTable", "Fakturatable", "OrdreTable", "InnkjopTable"};
constexpr const char* kLines[] = {"TilbudVareTable", "FakturaVareTable", "OrdreVareTable",
                                  "InnkjopVareTable"};

// Logged dialog calls are compared as whole strings, so kind, number, text and the separators must
// match exactly.
const QString kAskStart = QStringLiteral("messageForm 2: Angi nummeret du vil starte på:||");
const QString kNumberFailed =
    QStringLiteral("messageForm 3: Feil ved oppretting av nytt nummer!||");

// The literals hold Norwegian letters in UTF-8, which a Latin-1 conversion would split into two
// characters each.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// A fresh installation opens no area at the login: the sales tables are
// opened here, as a sales window would on demand.
void OpenSalesTables(data::TDataFiler& module) {
    for (const char* name : kHeaders) ASSERT_TRUE(data::OpenTable(module.table(S(name))));
    for (const char* name : kLines) ASSERT_TRUE(data::OpenTable(module.table(S(name))));
}

// Adds opened sales tables and numbering helpers to the shared rules fixture. The scripted dialogs
// serve both data modules, so prompts raised for the other user end up in the same log.
class SalesRulesTest : public testsupport::RulesTest {
  protected:
    void SetUp() override {
        RulesTest::SetUp();
        OpenSalesTables(*m_module);
    }
    // Inserts a document through the table operation; an answer is queued
    // for the start question when given, then the presses of "Ok" on the
    // messages expected.
    static qint64 newDocument(ScriptedDialogs& dialogs, db::Table& t,
                              const std::optional<QString>& startAnswer = std::nullopt,
                              int messages = 0) {
        // Answers are taken in the order they were queued, and the start question comes before any
        // message, so its answer goes in first.
        if (startAnswer) dialogs.formAnswers.enqueue({true, *startAnswer});
        for (int i = 0; i < messages; ++i) dialogs.formAnswers.enqueue({true, QString()});
        EXPECT_TRUE(data::InsertRecord(t));
        // Read after the insert, so it is the number the record ended up with, also when the first
        // one offered was taken and replaced.
        return t.fieldByName(S("Nummer")).asInteger();
    }
    qint64 newDocument(db::Table& t, const std::optional<QString>& startAnswer = std::nullopt,
                       int messages = 0) {
        return newDocument(*m_dialogs, t, startAnswer, messages);
    }
    // The numbers stored in the database, whatever the client has read.
    static QList<qint64> stored(db::Table& t, const char* field = "Nummer") {
        // Asks the database directly under the table's stored name. The result is sorted by value,
        // so it says nothing about the order in which the records were made.
        auto c = t.session().connection(t.databaseName());
        QList<qint64> numbers;
        for (const QVariantList& row :
             c->query(QStringLiteral("SELECT ") + db::Dialect::quote(S(field)) +
                      QStringLiteral(" FROM ") +
                      db::Dialect::quote(db::StoredTableName(*c, t.tableName())) +
                      QStringLiteral(" ORDER BY 1")))
            numbers << row.value(0).toLongLong();
        return numbers;
    }
    static void setSetting(const char* key, const QString& value) {
        env::WriteSettingString(S(key), value);
    }
    // Another user of the same database: a data module of its own, with its
    // own session and its own reading of the tables.
    std::unique_ptr<data::TDataFiler> otherUser() {
        // The moment of the call matters: this module reads the tables now and does not see what
        // the first user posts later. The caller must keep it alive for as long as its tables are
        // in use.
        auto other = std::make_unique<data::TDataFiler>();
        other->DataFilerCreate({QStringLiteral("-autologon")}, nullptr);
        OpenSalesTables(*other);
        // Whatever the login logged is dropped, so that a test sees only the calls of its own
        // steps.
        m_dialogs->calls.clear();
        return other;
    }
    qint64 numberOf(db::Table& t) { return t.fieldByName(S("Nummer")).asInteger(); }
    qint64 systemnrOf(db::Table& t) { return t.fieldByName(S("Systemnr")).asInteger(); }
};

// The start is asked for only while the table is empty. With the answer 1000 the first document
// gets 1000 in both number fields, and the second gets 1001 without a question.
TEST_F(SalesRulesTest, FirstDocumentAsksForTheStartAndTheNextFollowsIt) {
    for (const char* name : kHeaders) {
        SCOPED_TRACE(name);
        m_dialogs->calls.clear();
        db::Table& t = table(name);
        EXPECT_EQ(newDocument(t, S("1000")), 1000);
        EXPECT_EQ(systemnrOf(t), 1000);
        EXPECT_EQ(m_dialogs->calls, QStringList{kAskStart});
        m_dialogs->calls.clear();
        ASSERT_TRUE(data::PostRecord(t));
        EXPECT_EQ(newDocument(t), 1001);
        EXPECT_EQ(systemnrOf(t), 1001);
        // The module keeps, under the table's name, the last number it gave out.
        EXPECT_EQ(state().sales.kept.value(S(name)), 1001);
        EXPECT_TRUE(m_dialogs->calls.isEmpty()) << m_dialogs->calls.join(u'\n').toStdString();
        ASSERT_TRUE(data::PostRecord(t));
        EXPECT_EQ(stored(t), (QList<qint64>{1000, 1001}));
        EXPECT_EQ(stored(t, "Systemnr"), (QList<qint64>{1000, 1001}));
    }
}

TEST_F(SalesRulesTest, AStartThatIsNoWholeNumberShowsTheFailureAndGivesOne) {
    // None of these is a 32-bit whole number: 99999999999 has only digits but lies above
    // 2147483647.
    const char* answers[] = {"abc", "", "12,5", "99999999999"};
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        db::Table& t = table("TilbudTable");
        m_dialogs->calls.clear();
        // The one extra press closes the failure message, after which the document gets number 1.
        EXPECT_EQ(newDocument(t, S(answer), 1), 1);
        EXPECT_EQ(m_dialogs->calls, (QStringList{kAskStart, kNumberFailed}));
        // Take it out again, so that the next case starts on an empty table.
        t.cancel();
        // The new document was stored at once, so cancelling does not take it away and it has to
        // be deleted. "Nei" lets that happen without a question.
        setSetting("Bekreft_Slett", S("Nei"));
        t.remove();
        EXPECT_TRUE(t.isEmpty());
    }
}

TEST_F(SalesRulesTest, AFilteredInvoiceTableNumbersOverTheWholeTable) {
    db::Table& t = table("Fakturatable");
    for (int customer : {1, 2, 3}) {
        // Only the first document finds the table empty and is asked for a start; the three become
        // 10, 11 and 12.
        newDocument(t, customer == 1 ? std::optional(S("10")) : std::nullopt);
        t.fieldByName(S("Kundenr")).setValue(customer);
        ASSERT_TRUE(data::PostRecord(t));
    }
    // The filter leaves only number 10 in view. Counting on from there would give 11, which is
    // taken, whereas the whole table gives 13. The insert also has to lift the filter, as the
    // checks below show.
    ASSERT_TRUE(data::ApplyTableFilter(t, S("Kundenr=1")));
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_EQ(newDocument(t), 13);
    EXPECT_FALSE(t.filtered());
    EXPECT_TRUE(t.filterText().isEmpty());
}

// The last number at the 32-bit limit: the next would wrap to a negative.
TEST_F(SalesRulesTest, TheNumberNeverWrapsAtTheIntegerLimit) {
    constexpr qint64 kMax = std::numeric_limits<qint32>::max();
    db::Table& t = table("OrdreTable");
    // The largest 32-bit number, 2147483647, is itself allowed as a start; it is the step after it
    // that has no room.
    EXPECT_EQ(newDocument(t, QString::number(kMax)), kMax);
    ASSERT_TRUE(data::PostRecord(t));

    m_dialogs->calls.clear();
    // 1 is free here because the table holds nothing but the largest number, so this document can
    // be stored.
    EXPECT_EQ(newDocument(t, std::nullopt, 1), 1) << "the failure gives 1";
    EXPECT_EQ(m_dialogs->calls, QStringList{kNumberFailed});
    ASSERT_TRUE(data::PostRecord(t));
    EXPECT_EQ(stored(t), (QList<qint64>{1, kMax}));

    // 1 is taken now and nothing lies above the limit: the post fails and
    // says so; nothing is stored.
    m_dialogs->calls.clear();
    // One press is queued for the number message; the error window that follows needs no answer.
    m_dialogs->formAnswers.enqueue({true, QString()});
    // The insert itself reports success although storing failed: the new record stays open in
    // Insert state, for the user to correct or cancel.
    ASSERT_TRUE(data::InsertRecord(t));
    EXPECT_EQ(t.state(), db::TableState::Insert);
    EXPECT_EQ(m_dialogs->calls,
              (QStringList{kNumberFailed, S("errorWindow: Kan ikke lagre denne posten / o99")}));
    // The result is false although 1 is stored, and the record keeps its number 1, so do not read
    // this call as a plain test for a taken number.
    EXPECT_FALSE(data::SalesNumberTaken(*m_module, t));
    EXPECT_EQ(numberOf(t), 1);
    t.cancel();
    EXPECT_EQ(stored(t), (QList<qint64>{1, kMax}));
}

// A second user who read the table before the first one's insert offers
// the same number: the database refuses it and the second user's record
// takes the next free one, "Systemnr" with it, and the next follows that.
TEST_F(SalesRulesTest, ASecondUserWhoReadBeforeTheInsertGetsTheNextFreeNumber) {
    // Each table gets document 100 and has it posted before the other user is created, so both
    // users begin from the same reading.
    for (const char* name : kHeaders) newDocument(table(name), S("100"));
    for (const char* name : kHeaders) ASSERT_TRUE(data::PostRecord(table(name)));
    auto other = otherUser();
    for (const char* name : kHeaders) {
        SCOPED_TRACE(name);
        db::Table& mine = table(name);
        db::Table& theirs = other->table(S(name));
        ASSERT_EQ(theirs.recordCount(), 1);

        EXPECT_EQ(newDocument(mine), 101);
        ASSERT_TRUE(data::PostRecord(mine));
        // The second user has read up to 100 and would offer 101, which the first user has just
        // stored; the record has to move on to 102.
        EXPECT_EQ(newDocument(*m_dialogs, theirs), 102);
        EXPECT_EQ(theirs.fieldByName(S("Systemnr")).asInteger(), 102);
        EXPECT_EQ(other->State().sales.kept.value(S(name)), 102);
        ASSERT_TRUE(data::PostRecord(theirs));
        EXPECT_EQ(newDocument(*m_dialogs, theirs), 103);
        ASSERT_TRUE(data::PostRecord(theirs));
        // The first user has not read those either.
        EXPECT_EQ(newDocument(mine), 104);
        ASSERT_TRUE(data::PostRecord(mine));
        EXPECT_EQ(stored(mine), (QList<qint64>{100, 101, 102, 103, 104}));
        EXPECT_EQ(stored(mine, "Systemnr"), (QList<qint64>{100, 101, 102, 103, 104}));
    }
    // The clashes are settled without the user being shown an error.
    EXPECT_TRUE(m_dialogs->errorWindows.isEmpty());
}

// Both read the table empty and both give the same start; with "LagreNyPost"
// "Nei" the clash comes at the user's own post.
TEST_F(SalesRulesTest, TwoUsersStartingOnAnEmptyTableGetDifferentNumbers) {
    // With "Nei" the insert stores nothing, so both records can hold 500 until they are posted.
    setSetting("LagreNyPost", S("Nei"));
    auto other = otherUser();
    db::Table& mine = table("InnkjopTable");
    db::Table& theirs = other->table(S("InnkjopTable"));
    EXPECT_EQ(newDocument(mine, S("500")), 500);
    EXPECT_EQ(newDocument(*m_dialogs, theirs, S("500")), 500);
    ASSERT_TRUE(data::PostRecord(mine));
    // Posted second, so this is the record that gives way: 500 becomes 501 in both number fields.
    ASSERT_TRUE(data::PostRecord(theirs));
    EXPECT_EQ(theirs.fieldByName(S("Nummer")).asInteger(), 501);
    EXPECT_EQ(theirs.fieldByName(S("Systemnr")).asInteger(), 501);
    EXPECT_EQ(stored(mine), (QList<qint64>{500, 501}));
    EXPECT_TRUE(m_dialogs->errorWindows.isEmpty());
}

// A "Systemnr" the user gave stays when only the number was taken.
TEST_F(SalesRulesTest, ARenumberingKeepsASystemNumberTheUserGave) {
    setSetting("LagreNyPost", S("Nei"));
    auto other = otherUser();
    db::Table& mine = table("TilbudTable");
    db::Table& theirs = other->table(S("TilbudTable"));
    newDocument(mine, S("7"));
    newDocument(*m_dialogs, theirs, S("7"));
    // Now the two fields differ. When 7 turns out to be taken the number goes to 8, while 42 no
    // longer matches the number given by the rule and must stay.
    theirs.fieldByName(S("Systemnr")).setValue(42);
    ASSERT_TRUE(data::PostRecord(mine));
    ASSERT_TRUE(data::PostRecord(theirs));
    EXPECT_EQ(stored(mine), (QList<qint64>{7, 8}));
    EXPECT_EQ(stored(mine, "Systemnr"), (QList<qint64>{7, 42}));
}

// Only the number the rule gave is replaced: a taken number the user typed
// fails the post and nothing is stored.
TEST_F(SalesRulesTest, ATakenNumberTheUserTypedIsRefusedNotReplaced) {
    setSetting("LagreNyPost", S("Nei"));
    db::Table& t = table("Fakturatable");
    newDocument(t, S("7"));
    ASSERT_TRUE(data::PostRecord(t));
    EXPECT_EQ(newDocument(t), 8);
    // The rule gave 8 and the user overwrites it with 7, which is stored already. The same clash
    // that renumbers an untouched record must here make the post return false.
    t.fieldByName(S("Nummer")).setValue(7);
    EXPECT_FALSE(data::PostRecord(t));
    t.cancel();
    EXPECT_EQ(stored(t), (QList<qint64>{7}));
}

TEST_F(SalesRulesTest, ANewDocumentGetsTheDefaultsOfItsKind) {
    // The default payment terms: they go into the terms field of each kind but purchases, and
    // decide the due date of the invoice.
    env::value::SetText(env::Key::FakturaDager, S("14 dager"));
    // What differs between the kinds: the first status, whether payment terms are filled in, and
    // whether a due date is set.
    struct Case {
        const char* table;
        const char* status;
        bool terms;
        bool dueDate;
    };
    const Case cases[] = {
        {"TilbudTable", "", true, false},
        {"Fakturatable", "Ufakturert", true, true},
        {"OrdreTable", "Ikke startet", true, false},
        {"InnkjopTable", "Ikke bestilt", false, false},
    };
    // The rules set dates without a time of day, so midnight is what the fields are compared with.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        db::Table& t = table(c.table);
        newDocument(t, S("1"));
        // Looks the field up anew at each call, so after the refresh below it reads the record
        // that is then current.
        const auto f = [&t](const char* name) -> db::Field& { return t.fieldByName(S(name)); };
        EXPECT_EQ(f("Dato").asDateTime(), today);
        EXPECT_EQ(f("Status").asString(), S(c.status));
        EXPECT_EQ(f("Valuta").asString(), S("NOK"));
        for (const char* flag :
             {"Purring", "Kreditnota", "Rentenota", "Betalt", "Fakturert", "ErFastpris"}) {
            // The null check is separate because the flag has to be set to false, not just left
            // empty.
            EXPECT_FALSE(f(flag).isNull()) << flag;
            EXPECT_FALSE(f(flag).asBoolean()) << flag;
        }
        EXPECT_TRUE(f("MVApliktig").asBoolean());
        for (const char* date : {"Fakturadato", "Purredato", "DatoBetalt"})
            EXPECT_TRUE(f(date).isNull()) << date;
        EXPECT_EQ(f("Betalingsbetingelse").asString(), c.terms ? S("14 dager") : QString());
        if (c.dueDate)
            EXPECT_EQ(f("Forfalldato").asDateTime(), today.addDays(14));
        else
            EXPECT_TRUE(f("Forfalldato").isNull());
        // Stored as the user sees it.
        data::PostRecord(t);
        // Rereads the table from the database, so the last check sees the stored status and not
        // the one still in memory.
        t.refresh();
        t.last();
        EXPECT_EQ(f("Status").asString(), S(c.status));
    }
}

TEST_F(SalesRulesTest, APurchaseIsDeliveredToTheFirmCutToTheFields) {
    using env::Key;
    // The values are longer than the delivery fields, to show where each one is cut.
    env::value::SetText(Key::FirmaNavn, S("Sorvalen Elektro og Automasjon AS Avd Nord"));
    env::value::SetText(Key::FirmaGateAdresse, S("Industriveien 112B"));
    env::value::SetText(Key::FirmaPostAdresse, S("Postboks 4471 Sentrum"));
    env::value::SetText(Key::FirmaPostNr, S("N-12345"));
    env::value::SetText(Key::FirmaPostSted, S("Sørvalen på Fjellet i Nordland"));
    db::Table& t = table("InnkjopTable");
    newDocument(t, S("1"));
    // The firm's name is cut at 30 characters, which here falls at the end of a word.
    EXPECT_EQ(t.fieldByName(S("LeverGateadresse")).asString(), S("Sorvalen Elektro og Automasjon"));
    // Street and postal address are joined with a blank first and the result is cut at 30, so
    // "Postboks 4471 Sentrum" keeps only "Postboks 44".
    EXPECT_EQ(t.fieldByName(S("LeverPostadresse")).asString(), S("Industriveien 112B Postboks 44"));
    EXPECT_EQ(t.fieldByName(S("LeverPostnr")).asString(), S("N-1234"));
    // 25 characters, with ø and å counted as one each; counting UTF-8 bytes would cut the text two
    // letters earlier.
    EXPECT_EQ(t.fieldByName(S("LeverPoststed")).asString(), S("Sørvalen på Fjellet i Nor"));

    // Short values stand as they are, the two address parts one blank apart.
    env::value::SetText(Key::FirmaNavn, S("Firma"));
    env::value::SetText(Key::FirmaGateAdresse, S("Vei 1"));
    env::value::SetText(Key::FirmaPostAdresse, S("Pb 2"));
    ASSERT_TRUE(data::PostRecord(t));
    // The settings are read when a document is made, so this second purchase shows the new values
    // without the tables being reopened.
    newDocument(t);
    EXPECT_EQ(t.fieldByName(S("LeverGateadresse")).asString(), S("Firma"));
    EXPECT_EQ(t.fieldByName(S("LeverPostadresse")).asString(), S("Vei 1 Pb 2"));
}

// The terms must match a list text exactly: another case, a leading blank or a missing å is enough
// to fail. Empty terms fall back on the default setting, but unknown terms do not: "tjueen dager"
// with the default "14 dager" still gives the current time.
TEST_F(SalesRulesTest, TheDueDateFollowsTheListTextsOnly) {
    struct Case {
        const char* terms;
        const char* fakturaDager;
        int days;  // -1: the current date and time
    };
    const Case cases[] = {
        {"Omgående", "", 1},
        {"7 dager", "", 7},
        {"10 dager", "", 10},
        {"14 dager", "", 14},
        {"30 dager", "", 30},
        {"60 dager", "", 60},
        {"90 dager", "", 90},
        {"", "30 dager", 30},
        {"", "", -1},
        {"", "tjueen dager", -1},
        {"tjueen dager", "14 dager", -1},
        {"21 dager", "", -1},
        {"14 Dager", "", -1},
        {" 14 dager", "", -1},
        {"Omgaende", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.terms) + " / " + c.fakturaDager);
        env::value::SetText(env::Key::FakturaDager, S(c.fakturaDager));
        // When no text matches, the due date is the time of the call, which cannot be known
        // beforehand, so it is held between two readings of the clock.
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime due = data::DueDateFromTerms(S(c.terms));
        const QDateTime after = QDateTime::currentDateTime();
        if (c.days >= 0) {
            // A matched text counts whole days from today and lands on midnight; "Omgående"
            // therefore means the start of tomorrow.
            EXPECT_EQ(due, QDateTime(QDate::currentDate().addDays(c.days), QTime(0, 0)));
        } else {
            EXPECT_LE(before, due);
            EXPECT_LE(due, after);
        }
    }
}

// Adds a line to the current document of the line table's master.
class SalesLineTest : public SalesRulesTest {
  protected:
    // Finds the header through the shared index of the two arrays and gives null for a name that
    // is no line table.
    static const char* headerOf(const char* line) {
        for (std::size_t i = 0; i < std::size(kLines); ++i)
            if (QByteArray(kLines[i]) == line) return kHeaders[i];
        return nullptr;
    }
    // The header is posted first, so that the line has a stored document to belong to. The line is
    // returned still open and unposted, for the test to fill in or cancel.
    db::Table& lineOfNewDocument(const char* line) {
        db::Table& header = table(headerOf(line));
        // From the second document on no start is asked for and the queued answer is left over.
        // These helpers queue the same answer each time, so a leftover gives the next table the
        // same start.
        const qint64 number = newDocument(header, S("1"));
        EXPECT_TRUE(data::PostRecord(header));
        db::Table& lines = table(line);
        EXPECT_TRUE(data::InsertRecord(lines));
        // The line is tied to its document by this number, which is taken from the header and not
        // assumed to be 1.
        lines.fieldByName(S("Nummer")).setValue(number);
        return lines;
    }
};

TEST_F(SalesLineTest, LineTotalsFollowPriceQuantityDiscountAndCost) {
    using Value = std::optional<double>;
    struct Case {
        Value price, quantity, discount, cost;
        double total, totalCost, profit;                     // offer, invoice, order lines
        double purchaseTotal, purchaseCost, purchaseProfit;  // purchase lines
    };
    // On sales lines the discount lowers the price: 100 × 3 less 10 % is 270, the cost 60 × 3 is
    // 180, and the profit 90. On purchase lines it lowers the cost: the total stays 300, the cost
    // is 180 less 10 %, 162, and the profit 138. Negative quantities turn the signs, and a
    // discount of 100 leaves a loss.
    const Case cases[] = {
        {100, 3, 10, 60, 270, 180, 90, 300, 162, 138},
        {100, 3, 0, 60, 300, 180, 120, 300, 180, 120},
        {100, 3, 100, 60, 0, 180, -180, 300, 0, 300},
        {49.9, 2.5, 15, 20, 106.0375, 50, 56.0375, 124.75, 42.5, 82.25},
        {100, -2, 10, 60, -180, -120, -60, -200, -108, -92},
        {100, 0, 10, 60, 0, 0, 0, 0, 0, 0},
        // Unset fields count as 0.
        {100, 3, std::nullopt, std::nullopt, 300, 0, 300, 300, 0, 300},
        {std::nullopt, 3, 10, 60, 0, 180, -180, 0, 162, -162},
    };
    for (const char* name : kLines) {
        const bool purchase = QByteArray(name) == "InnkjopVareTable";
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(std::string(name) + " case " + std::to_string(i));
            db::Table& line = lineOfNewDocument(name);
            const auto put = [&line](const char* field, Value v) {
                // An empty value leaves the field untouched, so the rule meets a real null and not
                // a stored 0.
                if (v) line.fieldByName(S(field)).setValue(*v);
            };
            put("Pris", c.price);
            put("Antall", c.quantity);
            put("Rabatt", c.discount);
            put("Kostpris", c.cost);
            const auto get = [&line](const char* field) {
                return line.fieldByName(S(field)).asFloat();
            };
            // Compared with a tolerance, since products such as 49.9 × 2.5 × 0.85 are not exact in
            // floating point.
            EXPECT_NEAR(get("Totalpris"), purchase ? c.purchaseTotal : c.total, 1e-9);
            EXPECT_NEAR(get("TotalKostpris"), purchase ? c.purchaseCost : c.totalCost, 1e-9);
            EXPECT_NEAR(get("Fortjeneste"), purchase ? c.purchaseProfit : c.profit, 1e-9);
            line.cancel();
        }
    }
}

TEST_F(SalesLineTest, ATagThatIsNotZeroSuppressesTheRecalculation) {
    for (const char* name : kLines) {
        SCOPED_TRACE(name);
        db::Table& line = lineOfNewDocument(name);
        // While the tag is set, changes to the four input fields leave the totals alone; they stay
        // null although price, quantity, discount and cost are all filled in.
        line.setTag(1);
        for (const char* field : {"Pris", "Antall", "Rabatt", "Kostpris"})
            line.fieldByName(S(field)).setValue(5);
        for (const char* total : {"Totalpris", "TotalKostpris", "Fortjeneste"})
            EXPECT_TRUE(line.fieldByName(S(total)).isNull()) << total;
        // Any change afterwards counts again, the discount alone too.
        line.setTag(0);
        // One change is enough to recalculate from the values entered while the tag was set: 5 × 5
        // less 20 % is 20, and a purchase, whose total ignores the discount, gives 25.
        line.fieldByName(S("Rabatt")).setValue(20);
        EXPECT_DOUBLE_EQ(line.fieldByName(S("Totalpris")).asFloat(),
                         QByteArray(name) == "InnkjopVareTable" ? 25 : 20);
        // Other fields do not recalculate.
        line.setTag(-1);
        line.fieldByName(S("Antall")).setValue(100);
        line.setTag(0);
        line.fieldByName(S("Varetekst")).setValue(S("kabel"));
        // If the text field had triggered the rule, the total cost would now be 5 × 100 = 500 on
        // the sales lines.
        EXPECT_NE(line.fieldByName(S("TotalKostpris")).asFloat(), 500);
        line.cancel();
    }
}

TEST_F(SalesLineTest, ANewLineIsDatedToday) {
    for (const char* name : kLines) {
        SCOPED_TRACE(name);
        db::Table& line = lineOfNewDocument(name);
        EXPECT_EQ(line.fieldByName(S("Dato")).asDateTime(),
                  QDateTime(QDate::currentDate(), QTime(0, 0)));
        line.cancel();
    }
}

TEST_F(SalesRulesTest, AnInvoiceIsNeverDeletedWhateverBekreftSlettHolds) {
    db::Table& t = table("Fakturatable");
    newDocument(t, S("1"));
    ASSERT_TRUE(data::PostRecord(t));
    // "Nei" is the value that elsewhere deletes without asking; for invoices it must make no
    // difference.
    for (const char* value : {"Ja", "Nei", "", "x"}) {
        SCOPED_TRACE(value);
        setSetting("Bekreft_Slett", S(value));
        m_dialogs->calls.clear();
        // The press closes the message, which is shown before the deletion is aborted.
        m_dialogs->formAnswers.enqueue({true, QString()});
        EXPECT_THROW(t.remove(), db::Abort);
        EXPECT_EQ(m_dialogs->calls,
                  QStringList{S("messageForm 1: Kan ikke slette faktura|Du kan sette faktura som "
                                "feil-faktura ved å velge \"Mulihgeter|Merke faktura som "
                                "feil\".|")});
        // Checked in the database, so the record has not merely stayed in the open table.
        EXPECT_EQ(stored(t), QList<qint64>{1});
    }
}

TEST_F(SalesRulesTest, OtherDeletionsFollowTheSharedDeleteRule) {
    // The invoice header is left out because its deletion is refused outright; invoice lines
    // follow the shared rule like the others.
    QList<const char*> names{"TilbudTable", "OrdreTable", "InnkjopTable"};
    for (const char* line : kLines) names << line;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        db::Table& t = table(name);
        const bool isLine = QByteArray(name).contains("Vare");
        if (isLine) {
            // The line table's master needs a document.
            const char* header = kHeaders[std::distance(
                std::begin(kLines),
                std::find_if(std::begin(kLines), std::end(kLines),
                             [name](const char* l) { return QByteArray(l) == name; }))];
            db::Table& h = table(header);
            const qint64 number = newDocument(h, S("1"));
            ASSERT_TRUE(data::PostRecord(h));
            // Two records are needed, since one is deleted after a question and the other without.
            for (int i = 0; i < 2; ++i) {
                ASSERT_TRUE(data::InsertRecord(t));
                t.fieldByName(S("Nummer")).setValue(number);
                ASSERT_TRUE(data::PostRecord(t));
            }
        } else {
            newDocument(t, S("1"));
            ASSERT_TRUE(data::PostRecord(t));
            newDocument(t);
            ASSERT_TRUE(data::PostRecord(t));
        }
        ASSERT_EQ(t.recordCount(), 2);

        setSetting("Bekreft_Slett", S("Ja"));
        m_dialogs->calls.clear();
        // The first answer is no, which must abort and leave both records; the second is yes. Each
        // attempt asks once, hence two identical entries in the log.
        m_dialogs->deleteAnswers.enqueue(false);
        EXPECT_THROW(t.remove(), db::Abort);
        EXPECT_EQ(t.recordCount(), 2);
        m_dialogs->deleteAnswers.enqueue(true);
        t.remove();
        EXPECT_EQ(t.recordCount(), 1);
        EXPECT_EQ(m_dialogs->calls, QStringList(2, S("confirmDelete: slette denne posten ?")));

        // With "Nei" no answer is queued, and the empty log shows that none was asked for.
        setSetting("Bekreft_Slett", S("Nei"));
        m_dialogs->calls.clear();
        t.remove();
        EXPECT_TRUE(t.isEmpty());
        EXPECT_TRUE(m_dialogs->calls.isEmpty());
        EXPECT_TRUE(stored(t).isEmpty());
    }
}

TEST_F(SalesRulesTest, ANewDocumentIsStoredAtOnceUnlessLagreNyPostIsNei) {
    struct Case {
        const char* value;
        bool atOnce;
    };
    // Only the exact text "Nei" postpones the storing; an empty setting and the lower-case "nei"
    // count as yes.
    const Case cases[] = {{"Nei", false}, {"Ja", true}, {"", true}, {"nei", true}};
    // Runs on through the cases, because the orders made by one are still there for the next.
    qint64 expected = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        setSetting("LagreNyPost", S(c.value));
        db::Table& t = table("OrdreTable");
        const QList<qint64> before = stored(t);
        // The start is queued only for an empty table, where it is asked for, so no answer is left
        // in the queue.
        const qint64 number = newDocument(t, t.isEmpty() ? std::optional(S("1")) : std::nullopt);
        EXPECT_EQ(number, expected++);
        if (c.atOnce) {
            // A document stored at once goes on in Edit state, so the user continues on an
            // existing record and a later cancel undoes only the changes after the storing.
            EXPECT_EQ(t.state(), db::TableState::Edit);
            EXPECT_EQ(stored(t), before + QList<qint64>{number});
            // A cancel keeps the number taken.
            t.cancel();
            EXPECT_EQ(stored(t), before + QList<qint64>{number});
        } else {
            EXPECT_EQ(t.state(), db::TableState::Insert);
            EXPECT_EQ(stored(t), before);
            ASSERT_TRUE(data::PostRecord(t));
            EXPECT_EQ(stored(t), before + QList<qint64>{number});
        }
    }
}

// The database fails under the order table between its reading and the
// insert: the order is not made with the number of the last one.
TEST_F(SalesRulesTest, AnOrderWhoseNumberCannotBeTakenShowsFeil992AndIsNotMade) {
    db::Table& t = table("OrdreTable");
    newDocument(t, S("1"));
    t.fieldByName(S("Kundenr")).setValue(4);
    ASSERT_TRUE(data::PostRecord(t));
    ASSERT_TRUE(data::ApplyTableFilter(t, S("Kundenr=4")));
    auto c = t.session().connection(t.databaseName());
    const QString storedName = db::StoredTableName(*c, t.tableName());
    // Renaming makes queries on the table fail but keeps its rows, so the test can put the table
    // back and count them afterwards.
    c->execute(QStringLiteral("ALTER TABLE ") + db::Dialect::quote(storedName) +
               QStringLiteral(" RENAME TO \"o99_borte\""));
    m_dialogs->calls.clear();
    m_dialogs->formAnswers.enqueue({true, QString()});
    EXPECT_FALSE(data::InsertRecord(t));
    EXPECT_TRUE(m_dialogs->calls.contains(S("messageForm 3: Feil 992||")))
        << m_dialogs->calls.join(u'\n').toStdString();
    // The failed insert must not leave a half-made order open.
    EXPECT_EQ(t.state(), db::TableState::Browse);
    // The old name has to be back before stored() is called, since that looks the table up by
    // name.
    c->execute(QStringLiteral("ALTER TABLE \"o99_borte\" RENAME TO ") +
               db::Dialect::quote(storedName));
    EXPECT_EQ(stored(t), QList<qint64>{1});
}

// The new-record rules raised where they cannot set anything: only orders
// and order lines say so.
TEST_F(SalesRulesTest, AFailingNewRecordRuleIsShownForOrdersOnly) {
    // The rule functions are called directly, past the insert; a null text means that the failure
    // passes without a message.
    struct Case {
        const char* table;
        void (*rule)(data::TDataFiler&, db::Table&);
        const char* shown;
    };
    const Case cases[] = {
        {"TilbudTable", data::TilbudTableNewRecord, nullptr},
        {"Fakturatable", data::FakturatableNewRecord, nullptr},
        {"InnkjopTable", data::InnkjopTableNewRecord, nullptr},
        {"OrdreTable", data::OrdreTableNewRecord, "messageForm 3: Feil 991||"},
        {"TilbudVareTable", data::TilbudVareTableNewRecord, nullptr},
        {"OrdreVareTable", data::OrdreVareTableNewRecord, "messageForm 3: Feil 993||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        db::Table& t = table(c.table);
        // In Browse state the fields cannot be set, which is what makes each rule fail.
        ASSERT_EQ(t.state(), db::TableState::Browse);
        m_dialogs->calls.clear();
        if (c.shown) m_dialogs->formAnswers.enqueue({true, QString()});
        // The rules must keep the error to themselves whether or not they show it.
        EXPECT_NO_THROW(c.rule(*m_module, t));
        EXPECT_EQ(m_dialogs->calls, c.shown ? QStringList{S(c.shown)} : QStringList());
    }
}

TEST_F(SalesRulesTest, OpeningAHeaderTableMovesToItsLastRecord) {
    for (const char* name : kHeaders) {
        SCOPED_TRACE(name);
        db::Table& t = table(name);
        for (int i = 0; i < 3; ++i) {
            // The start 20 is given once, so the three documents are 20, 21 and 22.
            newDocument(t, i == 0 ? std::optional(S("20")) : std::nullopt);
            ASSERT_TRUE(data::PostRecord(t));
        }
        // Moves away from the last record, so that standing there afterwards is the work of the
        // opening.
        t.first();
        data::CloseTable(t);
        ASSERT_TRUE(data::OpenTable(t));
        // recNo() counts from 0, so 2 is the third record, the one with number 22.
        EXPECT_EQ(t.recNo(), 2);
        EXPECT_EQ(numberOf(t), 22);
    }
}

}  // namespace
