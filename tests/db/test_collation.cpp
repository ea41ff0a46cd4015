// The Norwegian order of texts: the comparator itself, and a table of names
// sorted, searched, filtered and posted to on both backends, which must
// agree with each other and with the client record for record.

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>

#include "db/collation.h"
#include "db/datasource.h"
#include "db/table.h"
#include "db/tablemodel.h"
#include "tests/db/backendfixture.h"

namespace {

using db::FieldType;
using db::Table;
using testsupport::Backend;

QString s(const char* text) {
    return QString::fromUtf8(text);
}

constexpr db::FieldDef kNameFields[] = {
    {.name = "NAVN", .type = FieldType::Text, .size = 40},
    {.name = "NR", .type = FieldType::Int32},
    {.name = "NOTAT", .type = FieldType::Memo},
};
constexpr db::IndexDef kNameIndexes[] = {
    {.name = "NAVN", .fields = "NAVN"},
    {.name = "NOTAT", .fields = "NOTAT;NR"},
};
const db::TableDef kNames{.objectName = "NavnTable",
                          .tableName = "Navn",
                          .indexName = "NAVN",
                          .fields = kNameFields,
                          .indexes = kNameIndexes};

// Stored in this order (neither sorted nor reversed).
const char* const kStored[] = {"Øystein", "Berg", "aas",    "Åsmund",  "Zahl",    "AA",
                               "Ecker",   "Æsop", "Aas",    "Øyvind",  "ødegård", "AB",
                               "Åse",     "Knut", "Éclair", "Ødegård", "Kolbjørn"};
// A-Z, Æ, Ø, Å; "aa" is "å"; case and accents only between equal texts,
// lower case first; what is still equal goes by bytes.
const char* const kSorted[] = {"AB",   "Berg", "Ecker",   "Éclair",  "Knut",    "Kolbjørn",
                               "Zahl", "Æsop", "ødegård", "Ødegård", "Øystein", "Øyvind",
                               "AA",   "aas",  "Aas",     "Åse",     "Åsmund"};

QStringList sortedNames() {
    QStringList names;
    for (const char* n : kSorted) names << s(n);
    return names;
}

TEST(Collation, OrdersTheNorwegianAlphabetWithTiesByBytes) {
    QStringList names;
    for (const char* n : kStored) names << s(n);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return db::collation::compare(a, b) < 0; });
    EXPECT_EQ(names, sortedNames());

    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"Aasen", "Åse", 1},  // aa = å: "Åse" is the start of it
        {"Åse", "Aasen", -1},
        {"ko", "KO", -1},         // case decides only between equal texts
        {"KN", "ko", -1},         // and never before the letters do
        {"Ecker", "Éclair", -1},  // accents the same way
        {"Z", "Æ", -1},           // Æ Ø Å after Z
        {"Æ", "Ø", -1},
        {"Ø", "Å", -1},
        {"", "A", -1},
        {"same", "same", 0},
        // Equal for ICU (a soft hyphen is ignored), so the bytes decide.
        {"ab", "a\u00ADb", -1},
    };
    for (const Case& c : cases) {
        const int r = db::collation::compare(s(c.a), s(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.expected) << c.a << " / " << c.b;
        const int back = db::collation::compare(s(c.b), s(c.a));
        EXPECT_EQ((back > 0) - (back < 0), -c.expected) << c.b << " / " << c.a;
    }
    // The UTF-8 form gives the same answer.
    EXPECT_LT(db::collation::compare(QByteArrayLiteral("\xc3\xa5"), QByteArrayLiteral("\xc3\x85")),
              0);  // å before Å
}

class CollationTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        m_world = std::make_unique<testsupport::BackendWorld>(GetParam(), m_env);
        m_world->create(kNames);
        m_table = std::make_unique<Table>(m_world->session(), kNames);
        m_table->setDatabaseName(m_world->alias());
        m_table->open();
        int nr = 0;
        for (const char* n : kStored) add(s(n), ++nr);
    }
    void add(const QString& name, int nr) {
        m_table->append();
        m_table->fieldByName(QStringLiteral("NAVN")).setValue(name);
        m_table->fieldByName(QStringLiteral("NR")).setValue(nr);
        m_table->fieldByName(QStringLiteral("NOTAT")).setValue(name);
        m_table->post();
    }
    QStringList names(const char* field = "NAVN") {
        QStringList values;
        for (m_table->first(); !m_table->eof(); m_table->next())
            values << m_table->fieldByName(QString::fromLatin1(field)).asString();
        return values;
    }
    QString current() { return m_table->fieldByName(QStringLiteral("NAVN")).asString(); }

    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    std::unique_ptr<Table> m_table;
};

TEST_P(CollationTest, IndexesSortInTheNorwegianOrder) {
    EXPECT_EQ(names(), sortedNames());
    // A memo in an index of two fields the same way.
    m_table->setIndexName(QStringLiteral("NOTAT"));
    EXPECT_EQ(names("NOTAT"), sortedNames());
}

TEST_P(CollationTest, KeySearchLandsWhereTheGridShowsTheRecord) {
    struct Case {
        const char* key;
        const char* nearest;  // nullptr: the last record
    };
    const Case cases[] = {
        {"ko", "Kolbjørn"},  {"KN", "Knut"},         {"Ø", "ødegård"},
        {"zz", "Æsop"},      {"Ødegård", "Ødegård"}, {"aa", "AA"},
        {"Aasen", "Åsmund"}, {"Åsn", nullptr},       {"", "AB"},
    };
    for (const Case& c : cases) {
        m_table->findNearest({s(c.key)});
        EXPECT_EQ(current(), c.nearest ? s(c.nearest) : sortedNames().last()) << c.key;
        if (c.nearest) {
            EXPECT_EQ(m_table->recNo(), sortedNames().indexOf(s(c.nearest))) << c.key;
        }
    }
    // An exact search tells letter case apart: equality is exact.
    ASSERT_TRUE(m_table->findKey({QStringLiteral("aas")}));
    EXPECT_EQ(current(), QStringLiteral("aas"));
    ASSERT_TRUE(m_table->findKey({QStringLiteral("Aas")}));
    EXPECT_EQ(current(), QStringLiteral("Aas"));
    EXPECT_FALSE(m_table->findKey({QStringLiteral("AAS")}));
    EXPECT_FALSE(m_table->findKey({QStringLiteral("Ko")}));
}

TEST_P(CollationTest, APostedRecordTakesItsPlaceInTheGrid) {
    db::DataSource source;
    source.setTable(m_table.get());
    db::TableModel model(&source);
    m_table->findKey({QStringLiteral("Berg")});
    add(QStringLiteral("Aasen"), 100);
    EXPECT_EQ(current(), QStringLiteral("Aasen"));
    QStringList expected = sortedNames();
    expected.insert(expected.indexOf(s("Åse")) + 1, QStringLiteral("Aasen"));
    EXPECT_EQ(m_table->recNo(), expected.indexOf(QStringLiteral("Aasen")));
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.data(model.index(row, 0)).toString();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(names(), expected);
    // A changed name moves to its new place, and the cursor with it.
    ASSERT_TRUE(m_table->findKey({QStringLiteral("Zahl")}));
    m_table->edit();
    m_table->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Øberg"));
    m_table->post();
    EXPECT_EQ(current(), QStringLiteral("Øberg"));
    EXPECT_EQ(m_table->recNo(), expected.indexOf(s("Æsop")));  // Zahl left its place
}

TEST_P(CollationTest, FiltersCompareTextsInTheSameOrder) {
    const auto filtered = [&](const QString& filter) {
        m_table->setFilterText(filter);
        m_table->setFiltered(true);
        const QStringList result = names();
        m_table->setFiltered(false);
        return result;
    };
    const QStringList all = sortedNames();
    EXPECT_EQ(filtered(s("NAVN<'Æ'")), all.mid(0, all.indexOf(s("Æsop"))));
    EXPECT_EQ(filtered(s("NAVN>='Å'")), all.mid(all.indexOf(s("AA"))));
    EXPECT_EQ(filtered(s("NAVN>'ko' AND NAVN<='Ødegård'")), all.mid(all.indexOf(s("Kolbjørn")), 5));
    EXPECT_EQ(filtered(s("NAVN='aas'")), QStringList{s("aas")});  // equality stays exact
}

INSTANTIATE_TEST_SUITE_P(Backends, CollationTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendName);

// Many texts of the letters that matter, on both backends at once: the
// orders agree record for record, and with the client's comparator.
TEST(CollationBackends, SqliteAndPostgresqlAgreeRecordForRecord) {
    testsupport::TempEnvironment env;
    const QString letters = s("aAåÅæÆøØeEéÉkKoOzZ -'1");
    QStringList texts;
    QRandomGenerator random(20240611);
    for (int i = 0; i < 400; ++i) {
        QString text;
        const int length = 1 + static_cast<int>(random.bounded(6));
        for (int j = 0; j < length; ++j)
            text +=
                letters[static_cast<qsizetype>(random.bounded(static_cast<int>(letters.size())))];
        texts << text;
    }
    QList<QStringList> orders;
    for (Backend backend : {Backend::Sqlite, Backend::Postgres}) {
        testsupport::BackendWorld world(backend, env);
        world.create(kNames);
        Table t(world.session(), kNames);
        t.setDatabaseName(world.alias());
        t.open();
        for (const QString& text : texts) {
            t.append();
            t.fieldByName(QStringLiteral("NAVN")).setValue(text);
            t.post();
        }
        QStringList order;
        for (t.first(); !t.eof(); t.next())
            order << t.fieldByName(QStringLiteral("NAVN")).asString();
        orders << order;
        // Every text is found where the grid has it.
        for (int i = 0; i < order.size(); i += 7) {
            t.findNearest({order[i]});
            EXPECT_EQ(t.fieldByName(QStringLiteral("NAVN")).asString(), order[i]);
        }
    }
    QStringList client = texts;
    std::stable_sort(client.begin(), client.end(), [](const QString& a, const QString& b) {
        return db::collation::compare(a, b) < 0;
    });
    ASSERT_EQ(orders[0].size(), client.size());
    for (qsizetype i = 0; i < client.size(); ++i) {
        ASSERT_EQ(orders[0][i], orders[1][i]) << "record " << i;
        ASSERT_EQ(orders[0][i], client[i]) << "record " << i;
    }
}

}  // namespace
