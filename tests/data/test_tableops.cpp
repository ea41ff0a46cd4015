#include <gtest/gtest.h>

#include "data/Tableuni.h"
#include "env/environment.h"
#include "env/settings.h"
#include "tests/data/datafixture.h"

namespace {

using data::TDataFiler;

class TableOpsTest : public testsupport::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        connect();
        m_dialogs->calls.clear();
    }
    db::Table& people() { return m_module->PersonTable(); }
    void addEmployee(const QString& initials) {
        db::Table& t = people();
        if (!t.active()) data::OpenTable(t);
        if (t.readOnly()) {
            t.close();
            t.setReadOnly(false);
            t.open();
        }
        t.append();
        t.fieldByName(QStringLiteral("INITIALER")).setValue(initials);
        t.post();
    }
    QStringList errorWindows() const {
        QStringList shown;
        for (const env::ErrorReport& r : m_dialogs->errorWindows) {
            shown << QString::number(r.number) + u':' + r.firstLine + u'/' + r.secondLine;
        }
        return shown;
    }
};

TEST_F(TableOpsTest, OpenTableFillsInTheStandardAliasAndLogs) {
    ASSERT_TRUE(data::OpenTable(people()));
    EXPECT_EQ(people().databaseName(), QStringLiteral("SorValen"));
    EXPECT_EQ(logTexts().last(), QStringLiteral("DB: SorValen:Ansatt åpnes av TESTBRUKER"));
    data::CloseTable(people());
    EXPECT_EQ(logTexts().last(), QStringLiteral("DB: SorValen:Ansatt lukkes av TESTBRUKER"));
    const int lines = static_cast<int>(logTexts().size());
    data::CloseTable(people());  // a closed table: no line
    EXPECT_EQ(logTexts().size(), lines);
}

TEST_F(TableOpsTest, OpeningFailuresByQuietFlagAndAlias) {
    db::Table& t = people();
    t.setDatabaseName(QStringLiteral("Ukjent"));
    env::Env().QuietTableErrors = true;
    EXPECT_FALSE(data::OpenTable(t));
    EXPECT_TRUE(logLines(QStringLiteral("FEIL UNDER ÅPNING AV TABELL! DB: Ukjent:Ansatt")).size() == 1);
    EXPECT_TRUE(m_dialogs->errorWindows.isEmpty());
    env::Env().QuietTableErrors = false;
    EXPECT_FALSE(data::OpenTable(t));
    EXPECT_EQ(errorWindows(), QStringList{QStringLiteral("4101:Databasen finnes ikke/Ukjent")});

    // A table missing in a database that exists.
    auto connection = m_module->Serversession().connection(QStringLiteral("Sorvalen"));
    connection->execute(QStringLiteral("DROP TABLE \"KM\""));
    db::Table& km = m_module->table(QStringLiteral("KmTable"));
    EXPECT_FALSE(data::OpenTable(km));
    EXPECT_EQ(errorWindows().last(), QStringLiteral("4100:Kan ikke åpne tabell/KM"));

    env::Env().ProgramStopping = true;
    const int lines = static_cast<int>(logTexts().size());
    t.setDatabaseName(QStringLiteral("Sorvalen"));
    EXPECT_FALSE(data::OpenTable(t));
    EXPECT_EQ(logTexts().size(), lines);
}

TEST_F(TableOpsTest, RecordOperationsAndTheirTexts) {
    db::Table& t = people();
    EXPECT_FALSE(data::PostRecord(t));  // F3 on a closed table
    EXPECT_EQ(errorWindows(), QStringList{QStringLiteral("0:Kan ikke lagre denne posten/Ansatt")});
    addEmployee(QStringLiteral("AA"));
    EXPECT_TRUE(data::PostRecord(t));  // browse: nothing to post
    ASSERT_TRUE(data::EditRecord(t));
    EXPECT_TRUE(data::EditRecord(t));
    EXPECT_TRUE(data::InsertRecord(t));  // editing: nothing inserted
    EXPECT_EQ(t.state(), db::TableState::Edit);
    t.cancel();
    EXPECT_TRUE(data::FirstRecord(t));
    t.close();
    t.setReadOnly(true);
    EXPECT_FALSE(data::InsertRecord(t));
    EXPECT_EQ(errorWindows().last(), QStringLiteral("0:Kan ikke sette inn ny post i skrivebeskyttet tabell/Ansatt"));
    EXPECT_FALSE(data::EditRecord(t));
    EXPECT_EQ(errorWindows().last(), QStringLiteral("0:Kan ikke redigere denne posten/Ansatt"));
}

TEST_F(TableOpsTest, TheNewRecordRuleAndTheDeleteQuestion) {
    addEmployee(QStringLiteral("AA"));
    db::Table& t = people();
    t.edit();
    t.fieldByName(QStringLiteral("FASTANSATT")).setValue(true);
    t.fieldByName(QStringLiteral("GRADERING")).setValue(7);
    t.post();
    ASSERT_TRUE(data::InsertRecord(t));
    EXPECT_EQ(t.fieldByName(QStringLiteral("GRADERING")).asInteger(), 1);
    for (const char* flag : {"FASTANSATT", "FASTLONNET", "STYREMEDLE"}) {
        EXPECT_FALSE(t.fieldByName(QString::fromLatin1(flag)).asBoolean()) << flag;
        EXPECT_FALSE(t.fieldByName(QString::fromLatin1(flag)).isNull()) << flag;
    }
    t.cancel();

    m_dialogs->deleteAnswers.enqueue(false);
    EXPECT_THROW(t.remove(), db::Abort);
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(m_dialogs->calls.last(), QStringLiteral("confirmDelete: slette denne posten ?"));
    env::WriteSettingString(QStringLiteral("Bekreft_Slett"), QStringLiteral("Nei"));
    const int calls = static_cast<int>(m_dialogs->calls.size());
    t.remove();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(m_dialogs->calls.size(), calls);
}

TEST_F(TableOpsTest, SettingsOfTheSharedRules) {
    struct Case {
        const char* value;  // nullptr: absent
        bool saveNew;
    };
    for (const Case& c : {Case{nullptr, true}, Case{"Nei", false}, Case{"nei", true}, Case{"Ja", true}}) {
        if (c.value) env::WriteSettingString(QStringLiteral("LagreNyPost"), QString::fromLatin1(c.value));
        EXPECT_EQ(data::SaveNewRecordEnabled(), c.saveNew) << (c.value ? c.value : "absent");
    }
}

TEST_F(TableOpsTest, FilterAndIndexOperations) {
    db::Table& t = people();
    EXPECT_FALSE(data::ApplyTableFilter(t, QStringLiteral("NAVN='x'")));  // an empty, unfiltered table
    for (const char* i : {"AA", "BB", "CC"}) addEmployee(QString::fromLatin1(i));
    ASSERT_TRUE(data::ApplyTableFilter(t, QStringLiteral("INITIALER<>'BB'")));
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_TRUE(data::ApplyTableFilter(t, QStringLiteral("INITIALER<>'BB'")));
    EXPECT_FALSE(data::ApplyTableFilter(t, QString()));
    EXPECT_EQ(t.filterText(), QStringLiteral("INITIALER<>'BB'"));
    EXPECT_FALSE(data::ApplyTableFilter(t, QStringLiteral("INITIALER<>")));
    EXPECT_EQ(errorWindows().last(), QStringLiteral("0:Ingenting å filtrere/Ansatt"));
    t.setFiltered(false);

    data::SetTableIndex(t, QStringLiteral("NAVN"));
    EXPECT_EQ(t.indexName(), QStringLiteral("NAVN"));
    EXPECT_TRUE(t.indexNames().contains(QStringLiteral("NAVN")));
    EXPECT_FALSE(t.exclusive());
    EXPECT_THROW(data::SetTableIndex(t, QStringLiteral("FINNESIKKE")), db::Error);
    EXPECT_TRUE(errorWindows().last().startsWith(QStringLiteral("0:Kan ikke lage index: FINNESIKKE (felt:FINNESIKKE)/Ansatt")));
}

TEST_F(TableOpsTest, TheKeyCommands) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool handled;
        const char* log;  // a line the command writes, or nullptr
    };
    const Case cases[] = {
        {Qt::Key_P, Qt::ControlModifier, true, "DB: Utskrift av tabell er ikke tilgjengelig (Ansatt)"},
        {Qt::Key_F8, Qt::ControlModifier, false, "DB: HTML-eksport er ikke tilgjengelig (Ansatt)"},
        {Qt::Key_F1, Qt::ShiftModifier, true, "DB: Tabellinformasjon er ikke tilgjengelig (Ansatt)"},
        {Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, false, nullptr},
        {Qt::Key_F2, Qt::AltModifier, false, nullptr},
        {Qt::Key_A, Qt::NoModifier, false, nullptr},
        {Qt::Key_F11, Qt::NoModifier, true, "DB: SorValen:Ansatt åpnes av TESTBRUKER"},
        {Qt::Key_F11, Qt::NoModifier, true, "DB: SorValen:Ansatt lukkes av TESTBRUKER"},
        {Qt::Key_F11, Qt::ControlModifier, false, "DB: Datafiler åpnes av TESTBRUKER"},
    };
    for (const Case& c : cases) {
        const int before = static_cast<int>(logTexts().size());
        EXPECT_EQ(data::HandleTableKey(people(), c.key, c.mods), c.handled) << c.key;
        const QStringList added = logTexts().mid(before);
        if (c.log) {
            EXPECT_TRUE(added.contains(QString::fromUtf8(c.log))) << c.log << " in " << added.join(u'|').toStdString();
        } else {
            EXPECT_TRUE(added.isEmpty()) << added.join(u'|').toStdString();
        }
    }
    addEmployee(QStringLiteral("AA"));
    struct Edit {
        int key;
        db::TableState state;
    };
    for (const Edit& e : {Edit{Qt::Key_F2, db::TableState::Edit}, Edit{Qt::Key_Cancel, db::TableState::Browse},
                          Edit{Qt::Key_F4, db::TableState::Insert}, Edit{Qt::Key_Cancel, db::TableState::Browse},
                          Edit{Qt::Key_F2, db::TableState::Edit}, Edit{Qt::Key_F3, db::TableState::Browse}}) {
        EXPECT_TRUE(data::HandleTableKey(people(), e.key, Qt::NoModifier));
        EXPECT_EQ(people().state(), e.state) << e.key;
    }
    bool listed = false;
    data::InstalledTableCommands().printTableListing = [&](db::Table&, const QString& name) { listed = name == QLatin1String("Ansatt"); };
    EXPECT_TRUE(data::HandleTableKey(people(), Qt::Key_P, Qt::ControlModifier));
    EXPECT_TRUE(listed);
    data::InstalledTableCommands() = {};
}

}  // namespace
