/*
 * Tests, on both SQLite and PostgreSQL, what happens when a record is posted with a number that is
 * already stored. The tests open one table definition in one or more sessions, post records, and
 * read the numbers back by plain SQL instead of through the table objects. A taken number must end
 * in db::Error, or in a new number when an onNumberTaken handler supplies one. The last test works
 * below the tables, on the unique index that refuses duplicates.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <atomic>
#include <thread>

#include "db/schemabuilder.h"
#include "db/table.h"
#include "tests/db/backendfixture.h"

namespace {

using testsupport::Backend;

constexpr db::FieldDef kFields[] = {
    {.name = "NUMMER", .type = db::FieldType::Int32, .label = "nummer"},
    {.name = "TEKST", .type = db::FieldType::Text, .size = 20},
};
// This index does not refuse duplicates: the last test stores 3 twice once the separate guard
// index is dropped.
constexpr db::IndexDef kIndexes[] = {{.name = "NUMMER", .fields = "NUMMER"}};
// The SQL and the expected messages below spell out the table name "Bilag" and the field NUMMER,
// so a change here must be made there too.
const db::TableDef kNumbered{
    .objectName = "BilagTable",
    .tableName = "Bilag",
    .indexName = "NUMMER",
    .fields = kFields,
    .indexes = kIndexes,
    .timeoutMs = 5000,
    .numberField = "NUMMER",
};

// What a rule does when its number was taken: the one after the highest.
bool renumber(db::Table& t) {
    // The maximum is asked for when the handler runs, not taken from the table's own view, which
    // may be out of date. With 1 stored by another user it gives 2.
    t.fieldByName(QStringLiteral("NUMMER"))
        .setValue(t.storedMaximum(QStringLiteral("NUMMER")).toLongLong() + 1);
    return true;
}

class NumberGuardTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        m_world = std::make_unique<testsupport::BackendWorld>(GetParam(), m_env);
        m_world->create(kNumbered);
    }
    // The table works on the given session, so callers declare the session first and let it
    // outlive the table.
    std::unique_ptr<db::Table> open(db::Session& session) {
        auto t = std::make_unique<db::Table>(session, kNumbered);
        t->setDatabaseName(m_world->alias());
        t->open();
        return t;
    }
    // A taken number shows up in post, not in setValue. If post throws, the table is still in its
    // insert and the caller must cancel.
    static void add(db::Table& t, int number, const QString& text) {
        t.append();
        t.fieldByName(QStringLiteral("NUMMER")).setValue(number);
        t.fieldByName(QStringLiteral("TEKST")).setValue(text);
        t.post();
    }
    // Sorted, so the order of inserting does not matter, and without DISTINCT, so a duplicate
    // would show.
    QList<int> storedNumbers() {
        QList<int> numbers;
        for (const QVariantList& row :
             m_world->session()
                 .connection(m_world->alias())
                 ->query(QStringLiteral("SELECT \"NUMMER\" FROM \"Bilag\" ORDER BY \"NUMMER\"")))
            numbers << row.value(0).toInt();
        return numbers;
    }
    // Declared before m_world, which is built with it and must be destroyed first.
    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::BackendWorld> m_world;
};

// Two users who both read the table empty give their first record the same
// number: the second is renumbered by the handler, or refused without one.
TEST_P(NumberGuardTest, ASecondUserNeverStoresATakenNumber) {
    auto mine = open(m_world->session());
    // Declared before the session that otherSession makes along with it, so it is destroyed last.
    std::unique_ptr<db::Engine> engine;
    auto session = m_world->otherSession(&engine);
    auto theirs = open(*session);

    add(*mine, 1, QStringLiteral("min"));
    try {
        add(*theirs, 1, QStringLiteral("deres"));
        ADD_FAILURE() << "a taken number was stored";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.text(), QStringLiteral("nummer 1 finnes allerede i tabellen Bilag"));
    }
    EXPECT_EQ(theirs->state(), db::TableState::Insert) << "the record stays for the user to change";
    // The refused insert is still pending and has to go before add appends a new record.
    theirs->cancel();

    theirs->events().onNumberTaken = renumber;
    add(*theirs, 1, QStringLiteral("deres"));
    EXPECT_EQ(theirs->fieldByName(QStringLiteral("NUMMER")).asInteger(), 2);
    EXPECT_EQ(storedNumbers(), (QList<int>{1, 2}));

    // An edit to a taken number fails as well, and writes nothing.
    mine->refresh();
    // After the refresh the first record is number 1, and mine has no handler, so changing it to 2
    // must throw.
    mine->first();
    mine->edit();
    mine->fieldByName(QStringLiteral("NUMMER")).setValue(2);
    try {
        mine->post();
        ADD_FAILURE() << "a taken number was stored by an edit";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.text().toStdString(), "nummer 2 finnes allerede i tabellen Bilag");
    }
    mine->cancel();
    EXPECT_EQ(storedNumbers(), (QList<int>{1, 2}));
}

// A taken number inside a transaction leaves the transaction usable: the
// renumbered insert and the rest commit together.
TEST_P(NumberGuardTest, ATakenNumberDoesNotSpoilTheTransaction) {
    auto t = open(m_world->session());
    add(*t, 5, QStringLiteral("før"));
    t->events().onNumberTaken = renumber;
    // The same session as the table's, so begin and commit enclose both adds. PostgreSQL refuses
    // further statements in a transaction after an error, so the taken 5 must not leave one
    // behind: it becomes 6, and 7 is stored as given.
    auto c = m_world->session().connection(m_world->alias());
    c->begin();
    add(*t, 5, QStringLiteral("i"));
    add(*t, 7, QStringLiteral("også"));
    c->commit();
    EXPECT_EQ(storedNumbers(), (QList<int>{5, 6, 7}));
}

// Two users adding records at once from their own view of the last number.
TEST_P(NumberGuardTest, ConcurrentUsersGetUniqueNumbers) {
    constexpr int kEach = 40;
    std::atomic<int> failures{0};
    auto user = [&](const QString& who) {
        // An exception that leaves a thread function ends the whole program, so it is counted here
        // and checked after the joins.
        try {
            std::unique_ptr<db::Engine> engine;
            auto session = m_world->otherSession(&engine);
            auto t = open(*session);
            t->events().onNumberTaken = renumber;
            for (int i = 0; i < kEach; ++i) {
                // The other thread may store the same next number before this one posts. Even the
                // number from renumber can be taken meanwhile, and the post must still succeed.
                t->last();
                const int next =
                    t->isEmpty()
                        ? 1
                        : static_cast<int>(t->fieldByName(QStringLiteral("NUMMER")).asInteger()) +
                              1;
                add(*t, next, who);
            }
        } catch (const std::exception&) {
            ++failures;
        }
    };
    std::thread a(user, QStringLiteral("a"));
    std::thread b(user, QStringLiteral("b"));
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    const QList<int> numbers = storedNumbers();
    EXPECT_EQ(numbers.size(), 2 * kEach);
    // A set drops duplicates, so equal sizes mean that the 80 numbers all differ. Gaps between
    // them are not checked.
    EXPECT_EQ(QSet<int>(numbers.begin(), numbers.end()).size(), numbers.size());
}

TEST_P(NumberGuardTest, CheckNamesAMissingGuardAndTheGuardRefusesDuplicates) {
    auto c = m_world->session().connection(m_world->alias());
    EXPECT_EQ(db::CheckTable(*c, kNumbered), QStringList());
    const QString guard = db::NumberGuardName(QStringLiteral("Bilag"), QStringLiteral("NUMMER"));
    c->execute(QStringLiteral("DROP INDEX ") + db::Dialect::quote(guard));
    EXPECT_EQ(
        db::CheckTable(*c, kNumbered),
        QStringList(QStringLiteral("Bilag: mangler nummervernet, den unike indeksen på NUMMER (") +
                    guard + u')'));
    // Possible only because the guard was dropped above. A unique index cannot be built over two
    // rows with 3, so adding the guard again must fail.
    c->execute(QStringLiteral("INSERT INTO \"Bilag\" (\"NUMMER\") VALUES (3), (3)"));
    EXPECT_THROW(db::AddNumberGuard(*c, QStringLiteral("Bilag"), QStringLiteral("NUMMER")),
                 db::Error);
}

INSTANTIATE_TEST_SUITE_P(Backends, NumberGuardTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendName);

}  // namespace
