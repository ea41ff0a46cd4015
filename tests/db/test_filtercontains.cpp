/*
 * Checks substring search that ignores case and accents at three levels: the folding of text, the
 * parsing of CONTAINS, and finds over a table in a database. The first two levels need no
 * database. For the third, a fixture creates a person table, rows are posted through it, and a
 * filter is set and the cursor walked to collect the keys of the matching rows. The last test
 * measures the database against the client's own folding, so a mistake shared by both can only
 * show in the fixed expectations of the earlier tests.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <vector>

#include "db/collation.h"
#include "db/filter.h"
#include "db/table.h"
#include "tests/db/backendfixture.h"
#include "tests/db/testtables.h"

namespace {

using db::Table;
using testsupport::Backend;

TEST(SearchFold, CaseAccentsAndAaAsTheNorwegianOrderSeesThem) {
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"Åse ØSTBY", "åse østby"},
        {"Haakon", "håkon"},
        {"AAGE", "åge"},
        {"Aaa", "åa"},  // from the left, no overlap
        {"aáa", "åa"},  // an accent falls away before the "aa"
        {"José Ñúñez", "jose nunez"},
        {"Jörg Müller", "jørg myller"},
        {"Ärlig", "ærlig"},
        {"Őri", "øri"},
        {"Đorđe", "dorde"},
        {"æøå ÆØÅ", "æøå æøå"},
        {"12 34 56", "12 34 56"},
        {"post@Firma.NO", "post@firma.no"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db::collation::searchFold(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded))
            << c.text;
    }
    // The table a server's translate() repeats: one for one, lower case in.
    const QString& from = db::collation::searchFoldFrom();
    const QString& to = db::collation::searchFoldTo();
    // Stops the test here on a mismatch, since the loop below indexes both strings with the same
    // i.
    ASSERT_EQ(from.size(), to.size());
    for (qsizetype i = 0; i < from.size(); ++i) {
        EXPECT_EQ(from[i].toLower(), from[i]);
        // An entry that maps a letter to itself would do nothing, so each pair has to change its
        // letter.
        EXPECT_NE(from[i], to[i]);
    }
    EXPECT_TRUE(from.contains(u'é'));
    // å and ø are letters of their own in the folded text, not accented forms of a and o, so they
    // must not be mapped away.
    EXPECT_FALSE(from.contains(u'å'));
    EXPECT_FALSE(from.contains(u'ø'));
}

TEST(SearchFold, BrokenUtf8IsTakenByteByByte) {
    // C3 opens a two-byte sequence but an A follows, and E2 82 is a three-byte sequence cut off by
    // the end. The literal is split because \xC3A would be read as one longer hex escape.
    const QByteArray broken(
        "ab\xC3"
        "A\xE2\x82",
        6);
    std::string out;
    db::collation::searchFoldUtf8(broken.constData(), broken.size(), out);
    // The A still becomes a, while the stray bytes come through unchanged and the length stays 6.
    EXPECT_EQ(out, std::string("ab\xC3"
                               "a\xE2\x82",
                               6));
    EXPECT_TRUE(db::collation::searchContains(broken.constData(), broken.size(), "ab"));
}

TEST(FilterContains, ParsesOnTextFieldsOnly) {
    const auto node = db::filter::parse(QStringLiteral("NAVN contains 'aa' OR EPOST CONTAINS 12"));
    // The lines below follow left and right, so a node of another kind must end the test first.
    ASSERT_EQ(node->kind, db::filter::Node::Kind::Or);
    EXPECT_EQ(node->left->op, db::filter::Op::Contains);
    EXPECT_EQ(node->left->constant.toString(), QStringLiteral("aa"));
    EXPECT_EQ(node->right->constant.toLongLong(), 12);
    // In turn: the constant on the left, no constant, NULL, a truth value, and a field where the
    // constant belongs.
    for (const char* text : {"'x' CONTAINS NAVN", "NAVN CONTAINS", "NAVN CONTAINS NULL",
                             "NAVN CONTAINS TRUE", "NAVN CONTAINS EPOST"}) {
        EXPECT_THROW(db::filter::parse(QString::fromLatin1(text)), db::Error) << text;
    }
}

// A find over a table of the backend, where the rows are what the server
// chooses, never a copy the client sifts.
class ContainsTest : public ::testing::TestWithParam<Backend> {
  protected:
    // The order matters: the world must exist before its session and alias can be handed to the
    // table, and the person table must be created before it is opened.
    void SetUp() override {
        m_world = std::make_unique<testsupport::BackendWorld>(GetParam(), m_env);
        m_world->create(testtables::kPerson);
        m_table = std::make_unique<Table>(m_world->session(), testtables::kPerson);
        m_table->setDatabaseName(m_world->alias());
        m_table->setIndexName(QStringLiteral("INITIALER"));
        m_table->open();
    }
    // A null QString leaves its field unset, so the row is posted without a value there; an empty
    // but non-null string would be stored through setValue.
    void add(const QString& initials, const QString& name, const QString& note = QString()) {
        m_table->append();
        m_table->fieldByName(QStringLiteral("INITIALER")).setValue(initials);
        if (!name.isNull()) m_table->fieldByName(QStringLiteral("NAVN")).setValue(name);
        if (!note.isNull()) m_table->fieldByName(QStringLiteral("NOTAT")).setValue(note);
        m_table->post();
    }
    // Returns the keys in the order the cursor meets them. The filter stays on the table
    // afterwards and is replaced by the next call.
    QStringList found(const QString& filter) {
        m_table->setFilterText(filter);
        m_table->setFiltered(true);
        QStringList initials;
        for (m_table->first(); !m_table->eof(); m_table->next())
            initials << m_table->fieldByName(QStringLiteral("INITIALER")).asString();
        return initials;
    }

    // Members are destroyed in reverse order, so the table goes before the world whose session it
    // uses, and the world before the environment it was built with.
    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    std::unique_ptr<Table> m_table;
};

// The expected lists are compared in order as well as content: rows come by INITIALER, where ÅS
// sorts after NN because Å is at the end of the Norwegian alphabet. The row TO has neither name
// nor note and so appears in no list.
TEST_P(ContainsTest, FindsNorwegianLettersCaseAndAccentsAside) {
    add(QStringLiteral("ÅS"), QStringLiteral("Åse Østby"), QStringLiteral("tlf 22 33 44 55"));
    add(QStringLiteral("HA"), QStringLiteral("Haakon Ærlig"), QStringLiteral("haakon@firma.no"));
    add(QStringLiteral("JM"), QStringLiteral("Jörg Müller"));
    add(QStringLiteral("JO"), QStringLiteral("José O'Neil"));
    add(QStringLiteral("NN"), QStringLiteral("Nils Nilsen"));
    add(QStringLiteral("TO"), QString());
    const struct {
        const char* filter;
        std::vector<const char*> initials;
    } cases[] = {
        {"NAVN CONTAINS 'aa'", {"HA", "ÅS"}},  // "Haakon", and "Åse" by its å
        {"NAVN CONTAINS 'å'", {"HA", "ÅS"}},
        {"NAVN CONTAINS 'ØST'", {"ÅS"}},
        {"NAVN CONTAINS 'jose'", {"JO"}},
        {"NAVN CONTAINS 'müll'", {"JM"}},
        {"NAVN CONTAINS 'jørg'", {"JM"}},  // ö is ø
        {"NAVN CONTAINS 'o''n'", {"JO"}},
        {"NAVN CONTAINS 'ærl' OR NOTAT CONTAINS '33 44'", {"HA", "ÅS"}},
        {"NOTAT CONTAINS 'FIRMA.NO'", {"HA"}},
        {"NAVN CONTAINS 'nilsen' AND NOT NAVN CONTAINS 'x'", {"NN"}},
        {"NAVN CONTAINS 'zz'", {}},
        {"NAVN CONTAINS ''", {"HA", "JM", "JO", "NN", "ÅS"}},  // a NULL holds nothing
        {"NAVN CONTAINS '%' OR NAVN CONTAINS '_'", {}},        // no pattern characters
    };
    for (const auto& c : cases) {
        QStringList expected;
        for (const char* initials : c.initials) expected << QString::fromUtf8(initials);
        EXPECT_EQ(found(QString::fromUtf8(c.filter)), expected) << c.filter;
    }
}

// Every letter the folding maps, in both cases and within a word, is found
// by the server exactly where the client's folding finds it.
TEST_P(ContainsTest, TheServerFoldsAsTheClientDoes) {
    // Each letter stands between x and y, so a needle such as "xay" matches only if that one
    // letter folds to a: "xÁy" becomes "xay". Signs in the range that are not letters, such as ×
    // and ÷, are skipped.
    QStringList texts;
    for (char16_t c = 0xC0; c < 0x250; ++c) {
        const QChar letter(c);
        if (!letter.isLetter()) continue;
        texts << u'x' + letter + u'y';
    }
    texts << QStringLiteral("Aa") << QStringLiteral("aÁa") << QStringLiteral("İstanbul");
    // The key is the text's index, which lets the rows found be compared with the indexes computed
    // below.
    for (qsizetype i = 0; i < texts.size(); ++i) add(QString::number(i), texts[i].left(25));
    QStringList needles{QStringLiteral("xay"),  QStringLiteral("xey"), QStringLiteral("xoy"),
                        QStringLiteral("xuy"),  QStringLiteral("xæy"), QStringLiteral("xøy"),
                        QStringLiteral("xåy"),  QStringLiteral("xyy"), QStringLiteral("xdy"),
                        QStringLiteral("xcy"),  QStringLiteral("xny"), QStringLiteral("å"),
                        QStringLiteral("ista"), QStringLiteral("xiy"), QStringLiteral("xly")};
    for (const QString& needle : needles) {
        QStringList expected;
        const QString folded = db::collation::searchFold(needle);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (db::collation::searchFold(texts[i]).contains(folded))
                expected << QString::number(i);
        }
        // No needle holds a quote, so it can be placed in the filter without doubling any.
        QStringList got = found(QStringLiteral("NAVN CONTAINS '") + needle + u'\'');
        // The expected keys are gathered in numeric order but the table returns them by its text
        // index, where "10" may come before "2". Sorting both the same way leaves only the set of
        // rows to compare.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << needle.toStdString();
    }
}

// Runs each ContainsTest case once per backend, with the same expectations for both.
INSTANTIATE_TEST_SUITE_P(Backends, ContainsTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendName);

}  // namespace
