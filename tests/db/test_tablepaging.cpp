// A table of several pages: reading on and back across them, another user's
// changes meanwhile, fields read later, key searches placed by samples, and
// the indexes that hold the order.

#include <gtest/gtest.h>

#include <algorithm>

#include "db/recordcache.h"
#include "db/schemabuilder.h"
#include "db/table.h"
#include "tests/db/tablefixture.h"
#include "tests/db/testtables.h"

namespace {

using tabletest::PagingTest;
using testsupport::Backend;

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
    // The first page holds CacheSizes::page records, the next
    // CacheSizes::rangePage: one sorts into the third page, one of it goes away.
    const db::CacheSizes sizes;
    ASSERT_LT(sizes.page + sizes.rangePage, 1400);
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

// Opening or filtering reads the first page and the count; the rest of the
// order is read when a position past the page is first wanted. The count
// and the positions are those of the whole order all along; a row another
// user added in between is in the order once it is read.
TEST_P(PagingTest, TheFirstPageComesBeforeTheRestOfTheOrder) {
    const struct {
        const char* filter;
        int from;  // the lowest PERSONNR the filter leaves
    } cases[] = {{"", 0}, {"PERSONNR>=300", 300}};
    QStringList addedBefore;  // by the cases before, sorting last
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        QStringList expected;
        for (const QString& nr : m_expected + addedBefore) {
            if (nr.toInt() >= c.from) expected << nr;
        }
        auto t = table();
        t->setIndexName(QStringLiteral("NAVN"));
        t->setFilterText(QString::fromLatin1(c.filter));
        t->setFiltered(true);
        t->open();
        db::Field& nr = t->fieldByName(QStringLiteral("PERSONNR"));
        ASSERT_EQ(t->recordCount(), expected.size());
        EXPECT_EQ(nr.asString(), expected.first());
        EXPECT_EQ(t->valueAt(100, nr.index()).toString(), expected[100]);
        auto other = m_world->session().connection(m_world->alias());
        const int added = 5000 + c.from;
        other->insert(QStringLiteral("Personer"),
                      {QStringLiteral("_rev"), QStringLiteral("NAVN"), QStringLiteral("PERSONNR")},
                      {1, QStringLiteral("N999"), added});
        EXPECT_EQ(t->recordCount(), expected.size());
        t->setRecNo(700);
        EXPECT_EQ(nr.asString(), expected[700]);
        t->last();
        EXPECT_EQ(nr.asInteger(), added);
        EXPECT_EQ(t->recordCount(), expected.size() + 1);
        EXPECT_EQ(t->recNo(), expected.size());
        t->prior();
        EXPECT_EQ(nr.asString(), expected.last());
        // Back to the start and on across the pages, as a scan reads them.
        QStringList seen;
        for (t->first(); !t->eof(); t->next()) seen << nr.asString();
        expected << QString::number(added);
        EXPECT_EQ(seen, expected);
        addedBefore << QString::number(added);
    }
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

// A search after the index changed, or the table was opened again on
// another, lands where the index it now reads puts the key.
TEST_P(PagingTest, SearchesFollowTheIndexAfterItChanges) {
    auto c = m_world->session().connection(m_world->alias());
    c->execute(
        QStringLiteral("UPDATE \"Personer\" SET \"INITIALER\" = CAST(\"PERSONNR\" AS TEXT)"));
    QStringList initials = m_expected;  // digits only: byte order is the collation's
    std::sort(initials.begin(), initials.end());
    const auto below = [](const auto& list, const QString& key) {
        int n = 0;
        for (const auto& v : list) n += v.isNull() || v.toString() < key ? 1 : 0;
        return n;
    };
    QVariantList initialValues;
    for (const QString& s : initials) initialValues << s;
    struct Case {
        const char* index;
        const char* key;
        const char* field;
        bool reopen;
    };
    const Case cases[] = {
        {"NAVN", "N100", "NAVN", false},         {"INITIALER", "1234", "INITIALER", false},
        {"INITIALER", "0", "INITIALER", false},  {"NAVN", "N150x", "NAVN", false},
        {"INITIALER", "999", "INITIALER", true}, {"NAVN", "N042", "NAVN", true},
    };
    auto t = table();
    t->setIndexName(QStringLiteral("NAVN"));
    t->open();
    for (const Case& k : cases) {
        const QString key = QString::fromLatin1(k.key);
        SCOPED_TRACE(std::string(k.index) + " " + k.key);
        if (k.reopen) t->close();
        t->setIndexName(QString::fromLatin1(k.index));
        if (k.reopen) t->open();
        t->findNearest({key});
        const bool byName = QByteArray(k.index) == "NAVN";
        EXPECT_EQ(t->recNo(), byName ? below(m_names, key) : below(initialValues, key));
        EXPECT_GE(t->fieldByName(QString::fromLatin1(k.field)).asString(), key);
    }
}

// The order the table asks for is the order of its index: neither the
// keyset nor a page is sorted by the backend.
TEST_P(PagingTest, IndexesHoldTheOrderTheTableReads) {
    auto c = m_world->session().connection(m_world->alias());
    const bool pg = GetParam() == Backend::Postgres;
    const QString limit = QStringLiteral(" LIMIT %1").arg(db::CacheSizes().page);
    const QString order =
        QStringLiteral(" ORDER BY \"NAVN\" NULLS FIRST, \"ALDER\" NULLS FIRST, \"_rid\"") + limit;
    const QStringList queries{
        QStringLiteral("SELECT \"_rid\" FROM \"Personer\"") + order,
        QStringLiteral("SELECT * FROM \"Personer\" WHERE (\"NAVN\", \"ALDER\", \"_rid\") > "
                       "('N100', 2, 5)") +
            order,
        QStringLiteral("SELECT * FROM \"Personer\" WHERE (\"NAVN\", \"ALDER\", \"_rid\") < "
                       "('N100', 2, 5) ORDER BY \"NAVN\" DESC NULLS LAST, \"ALDER\" DESC NULLS "
                       "LAST, \"_rid\" DESC") +
            limit};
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

}  // namespace
