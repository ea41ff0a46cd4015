#include <gtest/gtest.h>

#include <QSignalSpy>

#include "db/datasource.h"
#include "db/schemabuilder.h"
#include "db/table.h"
#include "db/tablemodel.h"
#include "tests/db/backendfixture.h"
#include "tests/db/testtables.h"
#include "tests/support/pgserver.h"
#include "tests/support/scripteddialogs.h"

namespace {

using db::Table;
using db::TableState;
using testsupport::Backend;

// The same behaviour on both backends.
class TableTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        m_world = std::make_unique<testsupport::BackendWorld>(GetParam(), m_env);
        m_world->create(testtables::kPerson);
        m_world->create(testtables::kLine);
    }
    std::unique_ptr<Table> table(const db::TableDef& def = testtables::kPerson) {
        auto t = std::make_unique<Table>(m_world->session(), def);
        t->setDatabaseName(m_world->alias());
        return t;
    }
    // Adds people by initials, name and age.
    void addPeople(Table& t,
                   std::initializer_list<std::tuple<const char*, const char*, int>> people) {
        for (const auto& [initials, name, age] : people) {
            t.append();
            t.fieldByName(QStringLiteral("INITIALER")).setValue(QString::fromUtf8(initials));
            t.fieldByName(QStringLiteral("NAVN")).setValue(QString::fromUtf8(name));
            t.fieldByName(QStringLiteral("ALDER")).setValue(age);
            t.post();
        }
    }
    static QStringList column(Table& t, const char* field) {
        QStringList values;
        t.first();
        while (!t.eof()) {
            values << t.fieldByName(QString::fromLatin1(field)).asString();
            t.next();
        }
        return values;
    }

    // AN (age 1) and BB (age 2), and the lines "en" of 1, "to" and "tre" of
    // 2, which follow them by age.
    void openPeopleAndLines() {
        m_people = table();
        m_people->setIndexName(QStringLiteral("INITIALER"));
        m_people->open();
        addPeople(*m_people, {{"AN", "A", 1}, {"BB", "B", 2}});
        m_masterSource.setTable(m_people.get());
        m_lines = table(testtables::kLine);
        m_lines->setMasterSource(&m_masterSource, QStringLiteral("ALDER"),
                                 QStringLiteral("PERSON"));
        m_lines->open();
        for (auto [person, text] : {std::pair{1, "en"}, std::pair{2, "to"}, std::pair{2, "tre"}}) {
            m_lines->append();
            m_lines->fieldByName(QStringLiteral("PERSON")).setValue(person);
            m_lines->fieldByName(QStringLiteral("TEKST")).setValue(QString::fromLatin1(text));
            m_lines->post();
        }
    }

    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    std::unique_ptr<Table> m_people;
    db::DataSource m_masterSource;
    std::unique_ptr<Table> m_lines;
};

TEST_P(TableTest, NavigationAndItsFlags) {
    auto t = table();
    t->open();
    EXPECT_TRUE(t->isEmpty());
    EXPECT_TRUE(t->bof());
    EXPECT_TRUE(t->eof());
    addPeople(*t, {{"AN", "Anne", 30}, {"BB", "Bjørn", 40}, {"CC", "Cecilie", 50}});
    t->close();
    t->open();
    EXPECT_EQ(t->recordCount(), 3);
    EXPECT_TRUE(t->bof());
    EXPECT_FALSE(t->eof());
    EXPECT_EQ(t->fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("Anne"));
    t->next();
    EXPECT_FALSE(t->bof());
    EXPECT_EQ(t->recNo(), 1);
    t->last();
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(t->fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("Cecilie"));
    t->first();
    t->prior();
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->recNo(), 0);
    EXPECT_EQ(t->moveBy(10), 2);
    EXPECT_TRUE(t->eof());
    t->setRecNo(1);
    EXPECT_EQ(t->fieldByName(QStringLiteral("INITIALER")).asString(), QStringLiteral("BB"));
}

TEST_P(TableTest, OrderOfIndexesIsNorwegianWithEmptyValuesFirst) {
    auto t = table();
    t->open();
    addPeople(
        *t,
        {{"b", "b", 1}, {"Å", "Å", 2}, {"a", "a", 3}, {"B", "B", 4}, {"Z", "Z", 5}, {"ø", "ø", 6}});
    t->append();
    t->fieldByName(QStringLiteral("ALDER")).setValue(7);
    t->post();
    EXPECT_EQ(
        column(*t, "INITIALER"),
        (QStringList{QStringLiteral("b"), QStringLiteral("Å"), QStringLiteral("a"),
                     QStringLiteral("B"), QStringLiteral("Z"), QStringLiteral("ø"), QString()}));
    t->setIndexName(QStringLiteral("INITIALER"));
    EXPECT_EQ(column(*t, "INITIALER"),
              (QStringList{QString(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("B"),
                           QStringLiteral("Z"), QStringLiteral("ø"), QStringLiteral("Å")}));
    t->setIndexName(QStringLiteral("ALDER"));
    EXPECT_EQ(column(*t, "ALDER"),
              (QStringList{QStringLiteral("7"), QStringLiteral("6"), QStringLiteral("5"),
                           QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2"),
                           QStringLiteral("1")}));
    EXPECT_THROW(t->setIndexName(QStringLiteral("FINNESIKKE")), db::Error);
    EXPECT_EQ(t->indexName(), QStringLiteral("ALDER"));
}

TEST_P(TableTest, APostedRecordTakesItsPlaceInTheOrder) {
    auto t = table();
    t->setIndexName(QStringLiteral("INITIALER"));
    t->open();
    // "AA" is "Å": last in the Norwegian alphabet.
    addPeople(*t, {{"MM", "M", 1}, {"AA", "A", 2}, {"ZZ", "Z", 3}, {"KK", "K", 4}});
    EXPECT_EQ(column(*t, "INITIALER"), (QStringList{QStringLiteral("KK"), QStringLiteral("MM"),
                                                    QStringLiteral("ZZ"), QStringLiteral("AA")}));
    ASSERT_TRUE(t->findKey({QStringLiteral("KK")}));
    t->edit();
    t->fieldByName(QStringLiteral("INITIALER")).setValue(QStringLiteral("XX"));
    t->post();
    EXPECT_EQ(t->recNo(), 1);  // the cursor follows the record
    EXPECT_EQ(t->fieldByName(QStringLiteral("INITIALER")).asString(), QStringLiteral("XX"));
    EXPECT_EQ(column(*t, "INITIALER"), (QStringList{QStringLiteral("MM"), QStringLiteral("XX"),
                                                    QStringLiteral("ZZ"), QStringLiteral("AA")}));
    ASSERT_TRUE(t->findKey({QStringLiteral("XX")}));
    t->edit();
    t->fieldByName(QStringLiteral("INITIALER")).setValue(QStringLiteral("Øy"));
    t->post();
    EXPECT_EQ(t->recNo(), 2);
    EXPECT_EQ(column(*t, "INITIALER"), (QStringList{QStringLiteral("MM"), QStringLiteral("ZZ"),
                                                    QStringLiteral("Øy"), QStringLiteral("AA")}));
}

TEST_P(TableTest, StatesEventsAndTheNewRecordRule) {
    auto t = table();
    QStringList events;
    t->events().onNewRecord = [&](Table& x) {
        events << QStringLiteral("new");
        x.fieldByName(QStringLiteral("AKTIV")).setValue(true);
        x.fieldByName(QStringLiteral("ALDER")).setValue(1);
    };
    t->events().beforePost = [&](Table&) { events << QStringLiteral("beforePost"); };
    t->events().afterPost = [&](Table&) { events << QStringLiteral("afterPost"); };
    t->events().afterOpen = [&](Table&) { events << QStringLiteral("afterOpen"); };
    t->events().beforeCancel = [&](Table&) { events << QStringLiteral("beforeCancel"); };
    t->open();
    EXPECT_EQ(t->state(), TableState::Browse);
    t->insert();
    EXPECT_EQ(t->state(), TableState::Insert);
    EXPECT_TRUE(t->fieldByName(QStringLiteral("AKTIV")).asBoolean());
    // Only what the rule set: moving away drops the record unposted.
    t->first();
    EXPECT_EQ(t->state(), TableState::Browse);
    EXPECT_EQ(t->recordCount(), 0);
    t->insert();
    t->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Ny"));
    t->first();  // a changed record is posted when the cursor moves
    EXPECT_EQ(t->recordCount(), 1);
    t->edit();
    t->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Endret"));
    t->cancel();
    EXPECT_EQ(t->fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("Ny"));
    EXPECT_EQ(events, (QStringList{QStringLiteral("afterOpen"), QStringLiteral("new"),
                                   QStringLiteral("beforeCancel"), QStringLiteral("new"),
                                   QStringLiteral("beforePost"), QStringLiteral("afterPost"),
                                   QStringLiteral("beforeCancel")}));
    EXPECT_THROW(t->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("x")),
                 db::Error);  // browse state
}

TEST_P(TableTest, AnAbortInAnEventCancelsSilently) {
    auto t = table();
    t->open();
    addPeople(*t, {{"AN", "Anne", 30}});
    t->events().beforeDelete = [](Table&) { throw db::Abort(); };
    EXPECT_THROW(t->remove(), db::Abort);
    EXPECT_EQ(t->recordCount(), 1);
    EXPECT_EQ(t->state(), TableState::Browse);
    t->events().beforeDelete = nullptr;
    t->remove();
    EXPECT_TRUE(t->isEmpty());
}

TEST_P(TableTest, ValuesOfEveryTypeSurviveAndBadOnesFail) {
    auto t = table();
    t->open();
    t->append();
    auto& f = *t;
    const QByteArray picture("\x89PNG\0\x01\xff", 7);
    f.fieldByName(QStringLiteral("INITIALER")).setValue(QStringLiteral("ABCDEFG"));  // cut to 4
    f.fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Ærlig Østby-Ås"));
    f.fieldByName(QStringLiteral("ALDER")).setValue(-32768);
    f.fieldByName(QStringLiteral("SKO")).setValue(65535);
    f.fieldByName(QStringLiteral("PERSONNR")).setValue(2147483647);
    f.fieldByName(QStringLiteral("LONN")).setAsString(QStringLiteral("1234567,5"));
    f.fieldByName(QStringLiteral("AKTIV")).setAsString(QStringLiteral("Sluttet"));
    f.fieldByName(QStringLiteral("START")).setAsString(QStringLiteral("29.02.2012"));
    f.fieldByName(QStringLiteral("KLOKKE")).setAsString(QStringLiteral("08:30"));
    f.fieldByName(QStringLiteral("ENDRET"))
        .setValue(QDateTime(QDate(1899, 12, 29), QTime(6, 0, 0, 500)));
    f.fieldByName(QStringLiteral("NOTAT")).setValue(QString(5000, u'n'));
    f.fieldByName(QStringLiteral("BILDE")).setValue(picture);
    struct Bad {
        const char* field;
        QVariant value;
    };
    const Bad bad[] = {
        {"ALDER", 70000},
        {"ALDER", QStringLiteral("12abc")},
        {"SKO", -1},
        {"PERSONNR", 3000000000LL},
        {"START", QStringLiteral("31.02.2011")},
        {"START", QStringLiteral("i går")},
        {"LONN", QStringLiteral("1.5")},
        {"AKTIV", QStringLiteral("kanskje")},
    };
    for (const Bad& b : bad) {
        EXPECT_THROW(f.fieldByName(QString::fromLatin1(b.field)).setValue(b.value), db::Error)
            << b.field;
    }
    t->post();
    t->close();
    t->open();
    EXPECT_EQ(f.fieldByName(QStringLiteral("NR")).asInteger(), 1);
    EXPECT_EQ(f.fieldByName(QStringLiteral("INITIALER")).asString(), QStringLiteral("ABCD"));
    EXPECT_EQ(f.fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("Ærlig Østby-Ås"));
    EXPECT_EQ(f.fieldByName(QStringLiteral("ALDER")).asInteger(), -32768);
    EXPECT_EQ(f.fieldByName(QStringLiteral("SKO")).asInteger(), 65535);
    EXPECT_EQ(f.fieldByName(QStringLiteral("PERSONNR")).asInteger(), 2147483647);
    EXPECT_EQ(f.fieldByName(QStringLiteral("LONN")).displayText(),
              QStringLiteral("1\u00A0234\u00A0567,50"));
    EXPECT_EQ(f.fieldByName(QStringLiteral("AKTIV")).displayText(), QStringLiteral("Sluttet"));
    EXPECT_EQ(f.fieldByName(QStringLiteral("START")).displayText(), QStringLiteral("29.02.2012"));
    EXPECT_EQ(f.fieldByName(QStringLiteral("KLOKKE")).displayText(), QStringLiteral("08:30:00"));
    EXPECT_EQ(f.fieldByName(QStringLiteral("ENDRET")).asDateTime(),
              QDateTime(QDate(1899, 12, 29), QTime(6, 0, 0, 500)));
    EXPECT_EQ(f.fieldByName(QStringLiteral("NOTAT")).asString().size(), 5000);
    EXPECT_EQ(f.fieldByName(QStringLiteral("BILDE")).asBytes(), picture);
}

// U+FEFF at the start of a text is part of it, not a byte order mark: it
// reads back from a short text and a memo, the way a page reads them and
// the way a single record does.
TEST_P(TableTest, ATextKeepsItsLeadingFeff) {
    auto t = table();
    t->setIndexName(QStringLiteral("INITIALER"));
    t->open();
    t->append();
    t->fieldByName(QStringLiteral("INITIALER")).setValue(QStringLiteral("\uFEFFA"));
    t->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("\uFEFF\uFEFFAnne"));
    t->fieldByName(QStringLiteral("NOTAT")).setValue(QStringLiteral("\uFEFFnotat"));
    t->post();
    const auto fields = [](Table& table) {
        QStringList values;
        for (const char* name : {"INITIALER", "NAVN", "NOTAT"})
            values << table.fieldByName(QString::fromLatin1(name)).asString();
        return values;
    };
    const QStringList written{QStringLiteral("\uFEFFA"), QStringLiteral("\uFEFF\uFEFFAnne"),
                              QStringLiteral("\uFEFFnotat")};
    EXPECT_EQ(fields(*t), written);
    auto fresh = table();
    fresh->setIndexName(QStringLiteral("INITIALER"));
    fresh->open();
    EXPECT_EQ(fields(*fresh), written);
    ASSERT_TRUE(fresh->findKey({QStringLiteral("\uFEFFA")}));
    EXPECT_EQ(fields(*fresh), written);
}

TEST_P(TableTest, AutoIncrementFollowsTheHighestNumber) {
    auto t = table();
    t->open();
    t->append();
    t->fieldByName(QStringLiteral("NR")).setValue(100);
    t->post();
    addPeople(*t, {{"AN", "A", 1}});
    EXPECT_EQ(t->fieldByName(QStringLiteral("NR")).asInteger(), 101);
}

TEST_P(TableTest, FiltersAreCheckedAndFollowTheCalendar) {
    auto t = table();
    t->open();
    const char* dates[] = {"15.01.2011", "31.12.2011", "01.01.2012", "05.06.2010", "20.02.2011"};
    int age = 20;
    for (const char* d : dates) {
        t->append();
        t->fieldByName(QStringLiteral("ALDER")).setValue(age);
        age += 10;
        t->fieldByName(QStringLiteral("START")).setAsString(QString::fromLatin1(d));
        t->post();
    }
    t->setFilterText(QStringLiteral("START<='31.12.2011' AND START>='01.01.2011'"));
    t->setFiltered(true);
    EXPECT_EQ(column(*t, "START"),
              (QStringList{QStringLiteral("15.01.2011"), QStringLiteral("31.12.2011"),
                           QStringLiteral("20.02.2011")}));
    t->setFilterText(QStringLiteral("ALDER<40 OR ALDER=60"));
    EXPECT_EQ(column(*t, "ALDER"),
              (QStringList{QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("60")}));

    const QString hostile[] = {
        QStringLiteral("ALDER=1; DROP TABLE \"Personer\""),
        QStringLiteral("NAVN='x' OR '1'='1"),
        QStringLiteral("UKJENT=1"),
        QStringLiteral("ALDER=("),
        QStringLiteral("START<'31.02.2011'"),
        QStringLiteral("KODE='x'"),
    };
    for (const QString& text : hostile) {
        EXPECT_THROW(t->setFilterText(text), db::Error) << text.toStdString();
        EXPECT_EQ(t->filterText(), QStringLiteral("ALDER<40 OR ALDER=60"));
        EXPECT_EQ(t->recordCount(), 3);
    }
    // A quote inside a text is a text, not SQL.
    t->setFilterText(QStringLiteral("NAVN='O''Brien'' OR ''1''=''1'"));
    EXPECT_EQ(t->recordCount(), 0);
    t->setFiltered(false);
    EXPECT_EQ(t->recordCount(), 5);
}

TEST_P(TableTest, KeySearchOnTheCurrentIndex) {
    auto t = table();
    t->setIndexName(QStringLiteral("NAVN"));
    t->open();
    addPeople(*t, {{"K1", "Kari", 30}, {"K2", "Kari", 20}, {"O1", "Ola", 40}, {"P1", "Per", 50}});
    EXPECT_TRUE(t->findKey({QStringLiteral("Kari"), 30}));
    EXPECT_EQ(t->fieldByName(QStringLiteral("INITIALER")).asString(), QStringLiteral("K1"));
    EXPECT_TRUE(t->findKey({QStringLiteral("Kari")}));  // a partial key: the first match
    EXPECT_EQ(t->fieldByName(QStringLiteral("INITIALER")).asString(), QStringLiteral("K2"));
    t->last();
    EXPECT_FALSE(t->findKey({QStringLiteral("Nils")}));
    EXPECT_EQ(t->recNo(), 3);  // a failed search does not move
    t->findNearest({QStringLiteral("Nils")});
    EXPECT_EQ(t->fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("Ola"));
    t->findNearest({QStringLiteral("Øystein")});
    EXPECT_EQ(t->fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("Per"));
    t->setIndexName(QString());
    EXPECT_THROW(t->findKey({QStringLiteral("Ola")}), db::Error);
}

TEST_P(TableTest, IndexCreationNeedsAnExclusiveOpening) {
    auto t = table();
    t->open();
    addPeople(*t, {{"BB", "B", 2}, {"AN", "A", 1}});
    EXPECT_THROW(t->addIndex(QStringLiteral("PERSONNR"), QStringLiteral("PERSONNR")), db::Error);
    t->close();
    t->setExclusive(true);
    t->open();
    t->addIndex(QStringLiteral("Sko"), QStringLiteral("SKO;INITIALER"));
    EXPECT_THROW(t->addIndex(QStringLiteral("Sko"), QStringLiteral("SKO")), db::Error);
    EXPECT_THROW(t->addIndex(QStringLiteral("Feil"), QStringLiteral("FINNESIKKE")), db::Error);
    EXPECT_TRUE(t->indexNames().contains(QStringLiteral("Sko")));
    t->setIndexName(QStringLiteral("SKO"));
    EXPECT_EQ(column(*t, "INITIALER"), (QStringList{QStringLiteral("AN"), QStringLiteral("BB")}));
}

TEST_P(TableTest, ExclusiveOpeningExcludesOtherOpeners) {
    auto a = table();
    a->setExclusive(true);
    a->open();
    auto b = table();
    EXPECT_THROW(b->open(), db::Error);  // the same session
    std::unique_ptr<db::Engine> otherEngine;
    auto other = m_world->otherSession(&otherEngine);
    Table c(*other, testtables::kPerson);
    c.setDatabaseName(m_world->alias());
    EXPECT_THROW(c.open(), db::Error);  // another user
    a->close();
    b->open();
    c.open();  // shared openings together
    Table d(*other, testtables::kPerson);
    d.setDatabaseName(m_world->alias());
    d.setExclusive(true);
    EXPECT_THROW(d.open(), db::Error);
}

TEST_P(TableTest, ReadOnlyRefusesEveryChange) {
    auto t = table();
    t->open();
    addPeople(*t, {{"AN", "A", 1}});
    t->close();
    t->setReadOnly(true);
    t->open();
    EXPECT_THROW(t->edit(), db::Error);
    EXPECT_THROW(t->insert(), db::Error);
    EXPECT_THROW(t->remove(), db::Error);
    EXPECT_THROW(t->setReadOnly(false), db::Error);  // only while closed
    EXPECT_EQ(t->recordCount(), 1);
}

TEST_P(TableTest, APostOverAnotherUsersChangeFailsAndChangesNothing) {
    auto mine = table();
    mine->open();
    addPeople(*mine, {{"AN", "Anne", 30}, {"BB", "Bjørn", 40}});
    std::unique_ptr<db::Engine> otherEngine;
    auto other = m_world->otherSession(&otherEngine);
    Table theirs(*other, testtables::kPerson);
    theirs.setDatabaseName(m_world->alias());
    theirs.open();

    mine->first();
    mine->edit();
    mine->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Mitt navn"));
    theirs.first();
    theirs.edit();
    theirs.fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Deres navn"));
    theirs.post();
    EXPECT_THROW(mine->post(), db::ConflictError);
    EXPECT_EQ(mine->state(), TableState::Edit);
    mine->cancel();
    mine->refresh();
    EXPECT_EQ(mine->fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("Deres navn"));

    // A record deleted by the other user: editing it fails clearly.
    theirs.last();
    theirs.remove();
    mine->last();
    EXPECT_THROW(mine->edit(), db::ConflictError);
    EXPECT_EQ(mine->recordCount(), 1);
}

TEST_P(TableTest, TheDetailFollowsItsMaster) {
    openPeopleAndLines();
    Table* people = m_people.get();
    Table* lines = m_lines.get();
    people->first();
    EXPECT_EQ(column(*lines, "TEKST"), QStringList{QStringLiteral("en")});
    people->next();
    EXPECT_EQ(column(*lines, "TEKST"), (QStringList{QStringLiteral("to"), QStringLiteral("tre")}));
    people->close();
    EXPECT_TRUE(lines->isEmpty());
}

// A master record being inserted is the master's record, also as the first
// of an empty table: its details are those with its own key values, stored
// before it (a first travel claim once saw none of its expense lines).
TEST_P(TableTest, AMasterBeingInsertedLinksItsDetailsByItsOwnKey) {
    {
        auto raw = table(testtables::kLine);
        raw->open();
        for (auto [person, text] : {std::pair{1, "en"}, std::pair{2, "to"}}) {
            raw->append();
            raw->fieldByName(QStringLiteral("PERSON")).setValue(person);
            raw->fieldByName(QStringLiteral("TEKST")).setValue(QString::fromLatin1(text));
            raw->post();
        }
    }
    m_people = table();
    m_people->open();
    m_masterSource.setTable(m_people.get());
    m_lines = table(testtables::kLine);
    m_lines->setMasterSource(&m_masterSource, QStringLiteral("ALDER"), QStringLiteral("PERSON"));
    m_lines->open();
    Table& people = *m_people;
    Table& lines = *m_lines;
    const auto insertPerson = [&](const char* initials, int age) {
        people.append();
        people.fieldByName(QStringLiteral("INITIALER")).setValue(QString::fromLatin1(initials));
        people.fieldByName(QStringLiteral("ALDER")).setValue(age);
        lines.refresh();
    };
    ASSERT_TRUE(people.isEmpty());
    EXPECT_TRUE(lines.isEmpty()) << "no master record, no details";

    insertPerson("AN", 1);
    EXPECT_EQ(column(lines, "TEKST"), QStringList{QStringLiteral("en")}) << "the first record";
    people.cancel();
    EXPECT_TRUE(lines.isEmpty()) << "cancelled, the master is empty again";

    insertPerson("AN", 1);
    people.post();
    EXPECT_EQ(column(lines, "TEKST"), QStringList{QStringLiteral("en")});
    insertPerson("BB", 2);
    EXPECT_EQ(column(lines, "TEKST"), QStringList{QStringLiteral("to")}) << "a later record";
    people.cancel();
}

// A link that does not fit is refused, and the table keeps the one it had.
TEST_P(TableTest, ABadMasterLinkLeavesTheOldOne) {
    openPeopleAndLines();
    Table* people = m_people.get();
    Table* lines = m_lines.get();
    db::DataSource& source = m_masterSource;
    db::DataSource other;
    struct Case {
        db::DataSource* master;
        const char* masterFields;
        const char* detailFields;
    };
    const Case cases[] = {
        {&other, "ALDER;NAVN", "PERSON"},   // unequal field lists
        {&other, "ALDER", "FINNESIKKE"},    // no such detail field
        {&source, "FINNESIKKE", "PERSON"},  // no such master field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.masterFields) + " / " + c.detailFields);
        EXPECT_THROW(lines->setMasterSource(c.master, QString::fromLatin1(c.masterFields),
                                            QString::fromLatin1(c.detailFields)),
                     db::Error);
        EXPECT_EQ(lines->masterSource(), &source);
        people->first();
        EXPECT_EQ(lines->recordCount(), 1);
        people->next();
        EXPECT_EQ(lines->recordCount(), 2);
        lines->close();
        lines->open();
        EXPECT_EQ(lines->recordCount(), 2);
    }
}

TEST_P(TableTest, CalculatedFieldsAndTheGridModel) {
    auto t = table();
    t->events().onCalcFields = [](Table& x) {
        x.fieldByName(QStringLiteral("KODE"))
            .setValue(QString(x.fieldByName(QStringLiteral("INITIALER")).asString() + u'-' +
                              x.fieldByName(QStringLiteral("ALDER")).asString()));
    };
    t->setIndexName(QStringLiteral("INITIALER"));
    t->open();
    addPeople(*t, {{"BB", "B", 2}, {"AN", "A", 1}});
    EXPECT_EQ(column(*t, "KODE"), (QStringList{QStringLiteral("AN-1"), QStringLiteral("BB-2")}));
    EXPECT_THROW(t->fieldByName(QStringLiteral("KODE")).setValue(QStringLiteral("x")), db::Error);

    db::DataSource source;
    source.setTable(t.get());
    db::TableModel model(&source);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), t->fieldCount());
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("initialer"));
    t->first();
    EXPECT_EQ(model.data(model.index(1, 1)).toString(),
              QStringLiteral("BB"));  // without moving the cursor
    EXPECT_EQ(t->recNo(), 0);
    EXPECT_EQ(model.data(model.index(1, 13)).toString(), QStringLiteral("BB-2"));
}

TEST_P(TableTest, DisabledControlsHearNothingUntilEnabled) {
    auto t = table();
    t->open();
    db::DataSource source;
    source.setTable(t.get());
    QSignalSpy data(&source, &db::DataSource::dataChanged);
    QSignalSpy record(&source, &db::DataSource::recordChanged);
    t->disableControls();
    addPeople(*t, {{"AN", "A", 1}, {"BB", "B", 2}});
    t->first();
    EXPECT_EQ(data.count(), 0);
    EXPECT_EQ(record.count(), 0);
    t->enableControls();
    EXPECT_EQ(data.count(), 1);
    EXPECT_EQ(record.count(), 1);
    t->next();
    EXPECT_EQ(record.count(), 2);
}

TEST_P(TableTest, OpeningFailuresAreClear) {
    Table missingName(m_world->session(), testtables::kPerson);
    EXPECT_THROW(missingName.open(), db::Error);
    Table unknownAlias(m_world->session(), testtables::kPerson);
    unknownAlias.setDatabaseName(QStringLiteral("FinnesIkke"));
    try {
        unknownAlias.open();
        FAIL() << "opened an unknown alias";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.number(), 4101);
    }
    static constexpr db::FieldDef kFields[] = {{.name = "X", .type = db::FieldType::Int32}};
    static const db::TableDef kMissing{
        .objectName = "Mangler", .tableName = "Mangler", .fields = kFields};
    Table missing(m_world->session(), kMissing);
    missing.setDatabaseName(m_world->alias());
    try {
        missing.open();
        FAIL() << "opened a missing table";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.number(), 4100);
    }
    // Table names are matched without regard to letter case.
    static const db::TableDef kOtherCase{
        .objectName = "P", .tableName = "PERSONER", .fields = testtables::kPersonFields};
    Table otherCase(m_world->session(), kOtherCase);
    otherCase.setDatabaseName(m_world->alias().toUpper());
    EXPECT_NO_THROW(otherCase.open());
}

// Several pages of rows under the two-field index NAVN;ALDER, with empty
// values and equal keys, written straight into the database. The expected
// order is worked out here: empty first, then the value, then the row.
class PagingTest : public TableTest {
  protected:
    static constexpr int kRows = 1600;
    void SetUp() override {
        TableTest::SetUp();
        auto c = m_world->session().connection(m_world->alias());
        struct Row {
            QVariant navn, alder;
            int nr;
        };
        std::vector<Row> rows;
        c->begin();
        for (int i = 0; i < kRows; ++i) {
            const QVariant navn =
                i % 7 == 0
                    ? QVariant()
                    : QVariant(QStringLiteral("N%1").arg((i * 37) % 200, 3, 10, QLatin1Char('0')));
            const QVariant alder = i % 11 == 0 ? QVariant() : QVariant(i % 5);
            c->insert(QStringLiteral("Personer"),
                      {QStringLiteral("_rev"), QStringLiteral("NAVN"), QStringLiteral("ALDER"),
                       QStringLiteral("PERSONNR")},
                      {1, navn, alder, i});
            rows.push_back({navn, alder, i});
        }
        c->commit();
        const auto less = [](const QVariant& a, const QVariant& b) {
            if (a.isNull() || b.isNull()) return a.isNull() && !b.isNull();
            return a.toString() < b.toString();  // letters and digits only, or digits
        };
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            if (less(a.navn, b.navn) || less(b.navn, a.navn)) return less(a.navn, b.navn);
            return less(a.alder.isNull() ? QVariant() : QVariant(a.alder.toString()),
                        b.alder.isNull() ? QVariant() : QVariant(b.alder.toString()));
        });
        for (const Row& r : rows) {
            m_expected << QString::number(r.nr);
            m_names << r.navn;
        }
    }
    QStringList m_expected;  // PERSONNR in the index's order
    QVariantList m_names;    // NAVN in the same order
};

TEST_P(PagingTest, ReadingOnAndBackFollowsTheIndexAcrossPages) {
    auto t = table();
    t->setIndexName(QStringLiteral("NAVN"));
    t->open();
    ASSERT_EQ(t->recordCount(), kRows);
    EXPECT_EQ(column(*t, "PERSONNR"), m_expected);

    QStringList back;
    for (t->last(); !t->bof(); t->prior())
        back.prepend(t->fieldByName(QStringLiteral("PERSONNR")).asString());
    EXPECT_EQ(back, m_expected);

    // From the middle on, after a jump, and back from there.
    QStringList rest;
    for (t->setRecNo(333); !t->eof(); t->next())
        rest << t->fieldByName(QStringLiteral("PERSONNR")).asString();
    EXPECT_EQ(rest, m_expected.mid(333));
    QStringList head;
    for (t->setRecNo(450); !t->bof(); t->prior())
        head.prepend(t->fieldByName(QStringLiteral("PERSONNR")).asString());
    EXPECT_EQ(head, m_expected.mid(0, 451));

    // The grid reads without moving the cursor, down and up.
    const int nr = t->fieldByName(QStringLiteral("PERSONNR")).index();
    auto fresh = table();
    fresh->setIndexName(QStringLiteral("NAVN"));
    fresh->open();
    QStringList down;
    QStringList up;
    for (int p = 0; p < kRows; ++p) down << fresh->valueAt(p, nr).toString();
    for (int p = kRows - 1; p >= 0; --p) up.prepend(fresh->valueAt(p, nr).toString());
    EXPECT_EQ(down, m_expected);
    EXPECT_EQ(up, m_expected);
    EXPECT_EQ(fresh->recNo(), 0);
}

// Another user changes the table while it is read: the records stay those
// the table counted when it read the order, a deleted one reads as empty.
TEST_P(PagingTest, AnotherUsersChangesDoNotShiftTheRecords) {
    auto t = table();
    t->setIndexName(QStringLiteral("NAVN"));
    t->open();
    QStringList seen;
    for (int i = 0; i < 300; ++i, t->next())
        seen << t->fieldByName(QStringLiteral("PERSONNR")).asString();
    auto c = m_world->session().connection(m_world->alias());
    // The first page holds 256 records, the next 1024: one sorts into the
    // third page, one of it goes away.
    c->insert(QStringLiteral("Personer"),
              {QStringLiteral("_rev"), QStringLiteral("NAVN"), QStringLiteral("PERSONNR")},
              {1, m_names[1400], 9999});
    const QString gone = m_expected[1500];
    c->execute(QStringLiteral("DELETE FROM \"Personer\" WHERE \"PERSONNR\" = ?"), {gone.toInt()});
    for (; !t->eof(); t->next()) seen << t->fieldByName(QStringLiteral("PERSONNR")).asString();
    QStringList expected = m_expected;
    expected[1500] = QString();
    EXPECT_EQ(seen.join(u' ').toStdString(), expected.join(u' ').toStdString());
    t->refresh();
    EXPECT_EQ(t->recordCount(), kRows);  // one more, one less
}

// Pages after the first carry only the fields read so far; a field read
// later is read for its page then, and every later page carries it.
TEST_P(PagingTest, AFieldFirstReadLaterIsReadForItsPage) {
    auto c = m_world->session().connection(m_world->alias());
    c->execute(QStringLiteral("UPDATE \"Personer\" SET \"SKO\" = \"PERSONNR\" + 1000"));
    auto t = table();
    t->setIndexName(QStringLiteral("NAVN"));
    t->open();
    db::Field& nr = t->fieldByName(QStringLiteral("PERSONNR"));
    db::Field& sko = t->fieldByName(QStringLiteral("SKO"));
    for (int i = 0; i < 300; ++i, t->next()) ASSERT_EQ(nr.asString(), m_expected[i]);
    // Another user changes the next record before its SKO is first read:
    // the field is read as stored now.
    c->execute(QStringLiteral("UPDATE \"Personer\" SET \"SKO\" = 7, \"_rev\" = \"_rev\" + 1 "
                              "WHERE \"PERSONNR\" = ?"),
               {m_expected[301].toInt()});
    QStringList seen;
    QStringList expected;
    for (int i = 300; !t->eof(); ++i, t->next()) {
        seen << nr.asString() + u'/' + sko.asString();
        expected << m_expected[i] + u'/' +
                        (i == 301 ? QStringLiteral("7")
                                  : QString::number(m_expected[i].toInt() + 1000));
    }
    EXPECT_EQ(seen.join(u' ').toStdString(), expected.join(u' ').toStdString());
    // Editing reads the record whole.
    t->setRecNo(450);
    t->edit();
    EXPECT_EQ(t->fieldByName(QStringLiteral("NAVN")).value(), m_names[450]);
    EXPECT_EQ(sko.asInteger(), m_expected[450].toInt() + 1000);
    t->fieldByName(QStringLiteral("LONN")).setValue(2.5);
    t->post();
    EXPECT_EQ(t->fieldByName(QStringLiteral("LONN")).asFloat(), 2.5);
    EXPECT_EQ(nr.asString(), m_expected[450]);
}

// Key searches on a table large enough to be sought in the index and placed
// among the positions by samples of the keyset: a search lands where the
// order puts the key, also after posts and deletes shift the records and
// after another user's change the keyset does not know of.
TEST_P(PagingTest, KeySearchesLandWhereTheOrderPutsTheKey) {
    struct Entry {
        QVariant navn;
        QVariant alder;
    };
    std::vector<Entry> order;  // as the table holds it
    for (int i = 0; i < kRows; ++i) {
        const int nr = m_expected[i].toInt();
        order.push_back({m_names[i], nr % 11 == 0 ? QVariant() : QVariant(nr % 5)});
    }
    // Empty values first; the names and numbers here order alike by bytes.
    const auto below = [](const Entry& e, const QString& navn, const QVariant& alder) {
        if (e.navn.isNull()) return true;
        if (e.navn.toString() != navn) return e.navn.toString() < navn;
        if (!alder.isValid()) return false;
        return e.alder.isNull() || e.alder.toInt() < alder.toInt();
    };
    auto t = table();
    t->setIndexName(QStringLiteral("NAVN"));
    t->open();
    const auto searchAll = [&](const char* when) {
        const QList<std::pair<QString, QVariant>> keys{
            {QStringLiteral("N000"), {}},  {QStringLiteral("N0005"), {}},
            {QStringLiteral("N050"), {}},  {QStringLiteral("N1"), {}},
            {QStringLiteral("N150x"), {}}, {QStringLiteral("N199"), {}},
            {QStringLiteral("A"), {}},     {QStringLiteral("N100"), 3},
            {QStringLiteral("N042"), 0},   {QStringLiteral("N199"), 4}};
        for (const auto& [navn, alder] : keys) {
            SCOPED_TRACE(std::string(when) + " " + navn.toStdString() + " " +
                         alder.toString().toStdString());
            int expected = 0;
            while (expected < static_cast<int>(order.size()) &&
                   below(order[static_cast<std::size_t>(expected)], navn, alder))
                ++expected;
            t->findNearest(alder.isValid() ? QVariantList{navn, alder} : QVariantList{navn});
            EXPECT_EQ(t->recNo(), std::min(expected, t->recordCount() - 1));
        }
        EXPECT_TRUE(t->findKey({QStringLiteral("N077")}));
        EXPECT_EQ(t->fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("N077"));
        EXPECT_FALSE(t->recNo() > 0 && order[static_cast<std::size_t>(t->recNo() - 1)].navn ==
                                           QStringLiteral("N077"));
        EXPECT_FALSE(t->findKey({QStringLiteral("N0775")}));
        EXPECT_EQ(t->recordCount(), static_cast<int>(order.size()));
    };
    searchAll("opened");

    // Our own posts and deletes shift the records after them.
    for (const char* navn : {"N0505", "N000", "N1995"}) {
        t->append();
        t->fieldByName(QStringLiteral("NAVN")).setValue(QString::fromLatin1(navn));
        t->fieldByName(QStringLiteral("ALDER")).setValue(1);
        t->post();
        std::size_t at = 0;
        while (at < order.size() && below(order[at], QString::fromLatin1(navn), 2)) ++at;
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at),
                     Entry{QString::fromLatin1(navn), 1});
    }
    for (int position : {10, 700, 300}) {
        t->setRecNo(position);
        t->remove();
        order.erase(order.begin() + position);
    }
    searchAll("after posts and deletes");

    // Another user's record is not in the keyset until it is read again.
    auto c = m_world->session().connection(m_world->alias());
    c->insert(QStringLiteral("Personer"), {QStringLiteral("_rev"), QStringLiteral("NAVN")},
              {1, QStringLiteral("N0006")});
    c->insert(QStringLiteral("Personer"), {QStringLiteral("_rev"), QStringLiteral("NAVN")},
              {1, QStringLiteral("N150y")});
    searchAll("after another user's inserts");
}

// The order the table asks for is the order of its index: neither the
// keyset nor a page is sorted by the backend.
TEST_P(PagingTest, IndexesHoldTheOrderTheTableReads) {
    auto c = m_world->session().connection(m_world->alias());
    const bool pg = GetParam() == Backend::Postgres;
    const QString order =
        QStringLiteral(" ORDER BY \"NAVN\" NULLS FIRST, \"ALDER\" NULLS FIRST, \"_rid\" LIMIT 256");
    const QStringList queries{
        QStringLiteral("SELECT \"_rid\" FROM \"Personer\"") + order,
        QStringLiteral("SELECT * FROM \"Personer\" WHERE (\"NAVN\", \"ALDER\", \"_rid\") > "
                       "('N100', 2, 5)") +
            order,
        QStringLiteral("SELECT * FROM \"Personer\" WHERE (\"NAVN\", \"ALDER\", \"_rid\") < "
                       "('N100', 2, 5) ORDER BY \"NAVN\" DESC NULLS LAST, \"ALDER\" DESC NULLS "
                       "LAST, \"_rid\" DESC LIMIT 256")};
    if (pg) c->execute(QStringLiteral("SET enable_sort = off"));
    for (const QString& sql : queries) {
        QStringList plan;
        for (const QVariantList& row : c->query(
                 (pg ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + sql))
            plan << row.last().toString();
        const QString text = plan.join(u'\n');
        EXPECT_FALSE(text.contains(pg ? QStringLiteral("Sort") : QStringLiteral("TEMP B-TREE")))
            << sql.toStdString() << "\n"
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Personer__NAVN"))) << text.toStdString();
    }
    if (pg) c->execute(QStringLiteral("RESET enable_sort"));
    EXPECT_EQ(db::CheckTable(*c, testtables::kPerson), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Backends, PagingTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendName);

// An index from before the tables read nulls first on PostgreSQL: check
// names it, upgrade makes it again, and the check is clean after.
TEST(NullOrder, AnOldIndexIsReportedAndRebuilt) {
    testsupport::TempEnvironment env;
    testsupport::BackendWorld world(Backend::Postgres, env);
    world.create(testtables::kPerson);
    auto c = world.session().connection(world.alias());
    EXPECT_EQ(db::CheckTable(*c, testtables::kPerson), QStringList());
    c->execute(QStringLiteral("DROP INDEX \"Personer__NAVN\""));
    c->execute(QStringLiteral(
        "CREATE INDEX \"Personer__NAVN\" ON \"Personer\" (\"NAVN\", \"ALDER\" NULLS FIRST, "
        "\"_rid\")"));
    EXPECT_EQ(db::CheckTable(*c, testtables::kPerson),
              QStringList{QStringLiteral(
                  "Personer: indeksen NAVN (Personer__NAVN) har tomme verdier sist for NAVN, "
                  "tabellen leser dem først; kjør «varorer-db upgrade»")});
    // Results are the same either way: nothing to warn the user of.
    EXPECT_FALSE(db::NeedsUpgrade(*c, testtables::kPerson));
    EXPECT_EQ(db::UpgradeTables(*c, {&testtables::kPerson}),
              QStringList{QStringLiteral("Personer: tomme verdier først i indeksene NAVN")});
    EXPECT_EQ(db::CheckTable(*c, testtables::kPerson), QStringList());
    EXPECT_EQ(db::UpgradeTables(*c, {&testtables::kPerson}), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Backends, TableTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendName);

}  // namespace

namespace {

// The server going away in the middle of a session: errors, never a crash,
// and the next opening connects again.
TEST(ServerLost, OperationsFailAndTheNextOpeningReconnects) {
    testsupport::TempEnvironment environment;
    testsupport::BackendWorld world(Backend::Postgres, environment);
    world.create(testtables::kPerson);
    Table t(world.session(), testtables::kPerson);
    t.setDatabaseName(world.alias());
    t.open();
    t.append();
    t.fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Før"));
    t.post();

    testsupport::PgServer::shared().stop();
    t.append();
    t.fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Under"));
    EXPECT_THROW(t.post(), db::Error);
    EXPECT_EQ(t.state(), TableState::Insert);
    t.cancel();
    EXPECT_THROW(t.refresh(), db::Error);
    t.close();
    EXPECT_THROW(t.open(), db::Error);

    testsupport::PgServer::shared().restart();
    t.open();
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("Før"));
}

// With the server gone, a detail that follows its master fails on its own:
// the master's moves and its closing succeed, the detail's failure is
// reported, and no record of another master stays in view.
TEST(ServerLost, TheDetailsFailureStaysOutOfTheMastersOperations) {
    testsupport::TempEnvironment environment;
    environment.openSettingsAndLog();
    testsupport::ScriptedDialogs dialogs;
    testsupport::BackendWorld world(Backend::Postgres, environment);
    world.create(testtables::kPerson);
    world.create(testtables::kLine);
    Table people(world.session(), testtables::kPerson);
    people.setDatabaseName(world.alias());
    people.setIndexName(QStringLiteral("INITIALER"));
    people.open();
    for (const auto& [initials, age] : {std::pair{"AN", 1}, std::pair{"BB", 2}}) {
        people.append();
        people.fieldByName(QStringLiteral("INITIALER")).setValue(QString::fromLatin1(initials));
        people.fieldByName(QStringLiteral("ALDER")).setValue(age);
        people.post();
    }
    db::DataSource source;
    source.setTable(&people);
    Table lines(world.session(), testtables::kLine);
    lines.setDatabaseName(world.alias());
    lines.setMasterSource(&source, QStringLiteral("ALDER"), QStringLiteral("PERSON"));
    lines.open();
    for (const int person : {1, 2}) {
        lines.append();
        lines.fieldByName(QStringLiteral("PERSON")).setValue(person);
        lines.post();
    }
    people.first();
    ASSERT_EQ(lines.recordCount(), 1);

    testsupport::PgServer::shared().stop();
    EXPECT_NO_THROW(people.next());  // the record is read already; the detail asks the server
    EXPECT_EQ(people.fieldByName(QStringLiteral("INITIALER")).asString(), QStringLiteral("BB"));
    EXPECT_TRUE(lines.isEmpty());
    ASSERT_EQ(dialogs.errorWindows.size(), 1);
    EXPECT_EQ(dialogs.errorWindows[0].firstLine,
              QStringLiteral("Feil under oppdatering av tabellen"));
    EXPECT_EQ(dialogs.errorWindows[0].secondLine, QStringLiteral("Linjer"));
    // Without a master record the detail asks nothing, so the closing is clean.
    EXPECT_NO_THROW(people.close());
    EXPECT_FALSE(people.active());
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(dialogs.errorWindows.size(), 1);
    testsupport::PgServer::shared().restart();
}

}  // namespace
