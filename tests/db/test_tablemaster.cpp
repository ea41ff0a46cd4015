// A detail table following the current record of its master.

#include <gtest/gtest.h>

#include "db/datasource.h"
#include "db/table.h"
#include "tests/db/tablefixture.h"
#include "tests/db/testtables.h"

namespace {

using db::Table;
using tabletest::TableTest;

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

}  // namespace
