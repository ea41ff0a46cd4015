#include <gtest/gtest.h>

#include <QDir>

#include "db/sqlite/sqliteconnection.h"
#include "tests/support/testenv.h"

namespace {

class SqliteTest : public testsupport::EnvTest {
  protected:
    std::unique_ptr<db::SqliteConnection> open() {
        return db::SqliteConnection::open(m_env.root() + QStringLiteral("/t.db"),
                                          QStringLiteral("T"), true, 2000);
    }
};

TEST_F(SqliteTest, ValuesRoundTripAndAMissingFileIsAnError) {
    EXPECT_THROW(db::SqliteConnection::open(m_env.root() + QStringLiteral("/none.db"),
                                            QStringLiteral("N"), false, 100),
                 db::Error);
    auto c = open();
    c->execute(
        QStringLiteral("CREATE TABLE \"t\" (\"_rid\" INTEGER PRIMARY KEY AUTOINCREMENT, \"a\", "
                       "\"b\", \"n\" INTEGER)"));
    const QByteArray blob("\0\1\2", 3);
    const qint64 id = c->insert(QStringLiteral("t"),
                                {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("n")},
                                {QStringLiteral("æøå"), blob, QVariant()}, QStringLiteral("n"));
    c->insert(QStringLiteral("t"), {QStringLiteral("n")}, {QVariant(41)}, QStringLiteral("n"));
    c->insert(QStringLiteral("t"), {QStringLiteral("n")}, {QVariant()}, QStringLiteral("n"));
    const db::Rows rows =
        c->query(QStringLiteral("SELECT \"a\", \"b\", \"n\" FROM \"t\" ORDER BY \"_rid\""));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("æøå"));
    EXPECT_EQ(rows[0][1].toByteArray(), blob);
    EXPECT_EQ(rows[0][2].toLongLong(), 1);
    EXPECT_EQ(rows[2][2].toLongLong(), 42);  // after the highest number
    EXPECT_THROW(c->query(QStringLiteral("SELECT nonsense FROM")), db::Error);
    EXPECT_THROW(c->query(QStringLiteral("SELECT ?"), {}), db::Error);
}

TEST_F(SqliteTest, TableLocksAreFileLocks) {
    auto a = open();
    auto b = open();
    auto shared = a->tryLock(QStringLiteral("Ansatt"), false);
    ASSERT_TRUE(shared);
    EXPECT_TRUE(
        b->tryLock(QStringLiteral("ANSATT"), false));  // shared with shared, any letter case
    EXPECT_FALSE(b->tryLock(QStringLiteral("Ansatt"), true));
    shared.reset();
    auto exclusive = b->tryLock(QStringLiteral("Ansatt"), true);
    EXPECT_TRUE(exclusive);
    EXPECT_FALSE(a->tryLock(QStringLiteral("Ansatt"), false));
    // A name with any characters makes a safe lock file.
    auto odd = a->tryLock(QStringLiteral("../../etc/x\"y"), true);
    EXPECT_TRUE(odd);
    const auto lockFiles = [&] {
        return QDir(m_env.root()).entryList({QStringLiteral("*.lock-*")}, QDir::Files);
    };
    EXPECT_EQ(lockFiles().size(), 2);
    // The last holder out removes the file; a shared holder still there keeps it.
    auto first = a->tryLock(QStringLiteral("Kunde"), false);
    auto second = b->tryLock(QStringLiteral("Kunde"), false);
    first.reset();
    EXPECT_EQ(lockFiles().size(), 3);
    second.reset();
    odd.reset();
    exclusive.reset();
    EXPECT_EQ(lockFiles(), QStringList());
    // Taken again after that, the lock still excludes.
    auto again = a->tryLock(QStringLiteral("Ansatt"), true);
    EXPECT_TRUE(again);
    EXPECT_FALSE(b->tryLock(QStringLiteral("Ansatt"), false));
}

}  // namespace
