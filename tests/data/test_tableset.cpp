/*
 * Opens and closes the module's whole set of tables and checks how the settings steer it. A test
 * writes its settings, calls OpenAllFiles or SjekkAutoTimer, and then reads the outcome from the
 * tables, the log and the recorded progress calls. Settings have to be written before the call
 * that reads them, and changing them takes effect at the next such call. Tables, timer and
 * settings are shared through the connected module, so later steps in a test build on earlier
 * ones.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "data/Tableuni.h"
#include "data/suiterules.h"
#include "db/clientconfig.h"
#include "db/sqlite/sqliteconnection.h"
#include "env/settings.h"
#include "tests/data/datafixture.h"

namespace {

class TableSetTest : public testsupport::DataModuleTest {
  protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        connect();
    }
    // Converts from UTF-8 because several keys contain Norwegian letters, as in
    // "Database_Salg_Åpnes"; read as Latin-1 they would name another setting.
    void set(const char* key, const char* value) {
        env::WriteSettingString(QString::fromUtf8(key), QString::fromUtf8(value));
    }
    db::Table& t(const char* object) { return m_module->table(QString::fromLatin1(object)); }
    QList<int> barPositions() const {
        QList<int> bars;
        for (const QString& call : m_dialogs->calls) {
            // The prefix with its colon and space is 18 characters long, so "progressPosition: 24"
            // yields 24.
            if (call.startsWith(QStringLiteral("progressPosition: "))) bars << call.mid(18).toInt();
        }
        return bars;
    }
};

TEST_F(TableSetTest, AFreshInstallationOpensNoTableButRunsTheBar) {
    m_dialogs->calls.clear();
    m_module->OpenAllFiles();
    for (const auto& table : m_module->tables())
        EXPECT_FALSE(table->active()) << table->objectName().toStdString();
    EXPECT_EQ(logLines(QStringLiteral("DB: Datafiler åpnes av")).size(),
              2);  // at the start and now
    // The bar passes its fixed stops even when no area opens, then goes from 100 back to 0 before
    // the window closes.
    EXPECT_EQ(barPositions(), (QList<int>{4, 8, 24, 48, 52, 60, 72, 80, 100, 0}));
    EXPECT_TRUE(m_dialogs->calls.contains(
        QStringLiteral("showProgress: database: SorValen, bruker: TESTBRUKER")));
    EXPECT_EQ(m_dialogs->calls.last(), QStringLiteral("closeProgress"));
}

TEST_F(TableSetTest, OpenedAreasFollowTheirFlagKinds) {
    set("Database_Prosjekt_Åpnes", "1");
    set("Database_Prosjekt_Skrivebeskyttet", "1");
    set("Database_Regnskap_Åpnes", "1");
    set("Database_Regnskap_Skrivebeskyttet", "1");
    set("Database_Personal_Åpnes", "1");
    set("Database_Salg_Åpnes", "1");
    m_dialogs->calls.clear();
    m_module->OpenAllFiles();
    EXPECT_TRUE(t("ProsjektTable").active());
    EXPECT_TRUE(t("ProsjektTable").readOnly());
    EXPECT_TRUE(t("KontoTable").readOnly());
    EXPECT_TRUE(t("PersonTable").readOnly());  // whatever the settings say
    EXPECT_FALSE(t("TidTable").active());
    // The opened areas add nine stops to the ten of an empty run, for example 56 and 76. The exact
    // order is compared, so the bar may not run backwards before the final 0.
    EXPECT_EQ(barPositions(), (QList<int>{4, 8, 24, 48, 52, 56, 60, 72, 76, 80, 84, 86, 88, 90, 92,
                                          96, 98, 100, 0}));

    set("Database_Prosjekt_Skrivebeskyttet", "0");
    set("Database_Regnskap_Skrivebeskyttet", "0");
    // Ctrl+F11 on any one table runs the opening of the whole set again, which is how the changed
    // flags get read.
    data::HandleTableKey(t("PersonTable"), Qt::Key_F11, Qt::ControlModifier);
    EXPECT_TRUE(t("ProsjektTable").readOnly());  // raised in this run, stays raised
    EXPECT_FALSE(t("KontoTable").readOnly());    // assigned: follows at once
    EXPECT_TRUE(t("PersonTable").readOnly());
}

TEST_F(TableSetTest, DatabaseNamesComeFromTheAreasAndTheShopKeepsItsOwn) {
    set("Database_Varer_Mappe", "Lager");
    set("Database_Reise_Mappe", "Reiser");
    // No area is opened yet, but the folder settings already decide the names of VareTable and
    // KmTable.
    m_module->OpenAllFiles();
    EXPECT_EQ(t("VareTable").databaseName(), QStringLiteral("Lager"));
    EXPECT_EQ(t("ButikkTable").databaseName(), QStringLiteral("Sorvalen"));
    EXPECT_EQ(t("KmTable").databaseName(), QStringLiteral("Reiser"));
    EXPECT_TRUE(t("ReiseTable").databaseName().isEmpty());  // only when its area opens
    set("Database_Varer_Åpnes", "1");
    m_module->OpenAllFiles();
    // "Lager" is no alias: the opening only logs.
    EXPECT_FALSE(t("VareTable").active());
    EXPECT_FALSE(
        logLines(QStringLiteral("FEIL UNDER ÅPNING AV TABELL! DB: Lager:VAREUTAK")).isEmpty());
    EXPECT_TRUE(m_dialogs->errorWindows.isEmpty());
    // One area's failed opening does not stop the run: a table with a valid database still opens.
    EXPECT_TRUE(t("ButikkTable").active());
}

TEST_F(TableSetTest, ClosingLogsEachOpenTableInTheClosingOrder) {
    set("Database_Salg_Åpnes", "1");
    m_module->OpenAllFiles();
    // Marks the end of the opening lines, so the slice below holds the closing alone.
    const int before = static_cast<int>(logTexts().size());
    m_module->CloseAllFiles();
    const QStringList closed = logTexts().mid(before);
    EXPECT_EQ(closed.first(), QStringLiteral("DB: SorValen:ov99 lukkes av TESTBRUKER"));
    // Closed tables write no line, so seven is the number that were open.
    EXPECT_EQ(closed.size(), 7);
    EXPECT_EQ(closed[1], QStringLiteral("DB: SorValen:o99 lukkes av TESTBRUKER"));
}

TEST_F(TableSetTest, TheAutoCloseTimer) {
    struct Case {
        const char* on;
        const char* seconds;
        bool running;
        int interval;
    };
    // The timer runs just when the switch is exactly "1" and the seconds are positive; 60 seconds
    // become 60000 milliseconds. The running case comes first, so the rows after it also prove
    // that SjekkAutoTimer stops a timer already started.
    const Case cases[] = {{"1", "60", true, 60000},
                          {"1", "0", false, 0},
                          {"1", "-5", false, 0},
                          {"0", "60", false, 0},
                          {"2", "60", false, 0}};
    for (const Case& c : cases) {
        set("DataBase_AutoLukk", c.on);
        set("DataBase_AutoTimerSekund", c.seconds);
        m_module->SjekkAutoTimer();
        EXPECT_EQ(m_module->FileTimer().isActive(), c.running) << c.on << "/" << c.seconds;
        if (c.running) {
            EXPECT_EQ(m_module->FileTimer().interval(), c.interval);
        }
    }
    // A key re-arms it; its firing closes the set.
    set("DataBase_AutoLukk", "1");
    set("DataBase_AutoTimerSekund", "60");
    set("Database_Personal_Åpnes", "1");
    m_module->OpenAllFiles();
    EXPECT_TRUE(m_module->FileTimer().isActive());
    // Stopped by hand, so that the timer can be active again only because of the key. Key_A has no
    // command of its own and still re-arms it.
    m_module->FileTimer().stop();
    data::HandleTableKey(m_module->PersonTable(), Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(m_module->FileTimer().isActive());
    // A full period of 60000 must have begun, with one second allowed for the time the test takes.
    EXPECT_GT(m_module->FileTimer().remainingTime(), 59000);
    // Calls the timer's handler directly instead of waiting a minute.
    m_module->FileTimerTimer();
    EXPECT_FALSE(m_module->PersonTable().active());
    EXPECT_EQ(logTexts().last(), QStringLiteral("DB: SorValen:Ansatt lukkes av TESTBRUKER"));
    const int lines = static_cast<int>(logTexts().size());
    m_module->FileTimerTimer();  // an already closed set logs nothing
    EXPECT_EQ(logTexts().size(), lines);
}

// A database from an older version (texts in byte order) is named once in
// the log with the command that brings it up to date; a current one is not.
TEST_F(TableSetTest, ADatabaseInTheOldOrderIsNamedWithTheUpgradeCommand) {
    set("Database_Personal_Åpnes", "1");
    set("Database_Prosjekt_Åpnes", "1");
    const auto warnings = [&] { return logLines(QStringLiteral("ADVARSEL: databasen")); };
    m_module->OpenAllFiles();
    EXPECT_EQ(warnings(), QStringList());

    m_module->CloseAllFiles();
    // The schema is about to be changed through a separate connection. Closing the module's own
    // connections first makes the next opening read the changed schema instead of a remembered
    // one.
    m_module->Serversession().closeConnections();
    {
        const QString file = db::SingleUserDatabaseFile(db::ClientConfigAliasFolder(
            m_module->Serversession().resolveAlias(QStringLiteral("Sorvalen"))));
        auto c = db::SqliteConnection::open(file, QStringLiteral("Gammel"), false, 5000);
        // SQLite refuses updates to sqlite_master unless this is switched on for the connection.
        c->execute(QStringLiteral("PRAGMA writable_schema = ON"));
        // Removes the collation from the definition of PROSJEKT alone, which imitates the older
        // form. Ansatt is opened too but stays current, so the single warning has to name just
        // PROSJEKT.
        c->execute(
            QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, ' COLLATE varorer_nb', '') "
                           "WHERE name = 'PROSJEKT'"));
    }
    m_module->OpenAllFiles();
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings().first().contains(QStringLiteral("(PROSJEKT)")));
    EXPECT_TRUE(warnings().first().endsWith(QStringLiteral("kjør «varorer-db upgrade»")));
}

// Regression: arming the rules again replaced every handler silently; the
// second arming is refused and the rules armed at the creation stay.
TEST_F(TableSetTest, TheSuiteRulesAreArmedOnceAndASecondArmingIsRefused) {
    EXPECT_TRUE(t("PersonTable").events().onNewRecord);
    EXPECT_TRUE(t("PersonTable").events().afterWrite);
    EXPECT_THROW(data::ArmSuiteRules(*m_module), std::logic_error);
    // The refused call must throw before it clears anything, so the handler has to be present
    // still.
    EXPECT_TRUE(t("PersonTable").events().afterWrite);
}

}  // namespace
