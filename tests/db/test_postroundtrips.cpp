// What a post costs on the wire and where its record lands: a new record is
// one round trip to the server (its number and the seek of its place come
// with the insert), with a filter or a master link too, and it lands where
// a fresh opening finds it on both backends.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <tuple>

#include "db/engine.h"
#include "db/session.h"
#include "db/table.h"
#include "tests/db/tablefixture.h"
#include "tests/support/delayproxy.h"
#include "tests/support/pgserver.h"

namespace {

using testsupport::Backend;

// Several pages of people under NAVN;ALDER, every second name taken (N0000,
// N0002, ...), so that a new odd name falls between two of them.
class PostTest : public tabletest::TableTest {
  protected:
    static constexpr int kRows = 1600;
    void SetUp() override {
        TableTest::SetUp();
        auto c = m_world->session().connection(m_world->alias());
        c->begin();
        for (int i = 0; i < kRows; ++i) {
            c->insert(QStringLiteral("Personer"),
                      {QStringLiteral("_rev"), QStringLiteral("NAVN"), QStringLiteral("ALDER"),
                       QStringLiteral("PERSONNR"), QStringLiteral("NR")},
                      {1, name(2 * i), i % 5, i, i + 1}, QStringLiteral("NR"));
        }
        c->commit();
    }
    static QString name(int n) { return QStringLiteral("N%1").arg(n, 4, 10, QLatin1Char('0')); }
    std::unique_ptr<db::Table> opened(db::Session& session, const QString& filter = QString()) {
        auto t = std::make_unique<db::Table>(session, testtables::kPerson);
        t->setDatabaseName(m_world->alias());
        t->setIndexName(QStringLiteral("NAVN"));
        if (!filter.isEmpty()) {
            t->setFilterText(filter);
            t->setFiltered(true);
        }
        t->open();
        return t;
    }
    // The cursor put, and the records around it read as a grid does.
    static void standAt(db::Table& t, int position) {
        t.setRecNo(position);
        const int navn = t.fieldByName(QStringLiteral("NAVN")).index();
        for (int p = std::max(0, position - 20); p < std::min(t.recordCount(), position + 20); ++p)
            t.valueAt(p, navn);
    }
    static void append(db::Table& t, const QString& navn, int personnr) {
        t.append();
        t.fieldByName(QStringLiteral("NAVN")).setValue(navn);
        t.fieldByName(QStringLiteral("ALDER")).setValue(1);
        t.fieldByName(QStringLiteral("PERSONNR")).setValue(personnr);
    }
    // PERSONNR and NR of each record in order, as another opening reads them.
    QStringList stored(const QString& filter = QString()) {
        auto fresh = opened(m_world->session(), filter);
        QStringList rows;
        for (fresh->first(); !fresh->eof(); fresh->next()) {
            rows << fresh->fieldByName(QStringLiteral("PERSONNR")).asString() + u'/' +
                        fresh->fieldByName(QStringLiteral("NR")).asString();
        }
        return rows;
    }
    static QString current(db::Table& t) {
        return t.fieldByName(QStringLiteral("PERSONNR")).asString() + u'/' +
               t.fieldByName(QStringLiteral("NR")).asString();
    }
};

struct PlaceCase {
    const char* name;
    const char* filter;
    int cursor;        // where the cursor stands when the record is added; -1: last
    const char* navn;  // the new key
    bool meetsFilter;  // whether the new record stays in the table
};

const PlaceCase kPlaces[] = {
    {"sorts last", "", -1, "Z", true},
    {"inside the page around the cursor", "", 300, "N0621", true},
    {"elsewhere, after the cursor", "", 5, "N2401", true},
    {"elsewhere, before the cursor", "", 1500, "N0081", true},
    {"before every record", "", 800, "A", true},
    {"a filter it meets, last", "PERSONNR>=100", -1, "Z", true},
    {"a filter it does not meet", "PERSONNR<100", 50, "N0101", false},
};

TEST_P(PostTest, ANewRecordLandsWhereAFreshOpeningFindsIt) {
    int added = 0;
    for (const PlaceCase& c : kPlaces) {
        SCOPED_TRACE(c.name);
        const QString filter = QString::fromLatin1(c.filter);
        auto t = opened(m_world->session(), filter);
        const int count = t->recordCount();
        standAt(*t, c.cursor < 0 ? count - 1 : c.cursor);
        const int personnr = 10000 + added++;
        append(*t, QString::fromLatin1(c.navn), personnr);
        t->post();
        const QStringList inView = stored(filter);
        const QStringList all = stored();
        // The number the backend gave is the one stored.
        const auto mine = std::find_if(all.begin(), all.end(), [&](const QString& row) {
            return row.startsWith(QString::number(personnr) + u'/');
        });
        ASSERT_NE(mine, all.end());
        EXPECT_EQ(mine->section(u'/', 1).toInt(), kRows + added);
        QStringList seen;
        for (int p = 0; p < t->recordCount(); ++p) {
            seen << t->valueAt(p, t->fieldByName(QStringLiteral("PERSONNR")).index()).toString() +
                        u'/' +
                        t->valueAt(p, t->fieldByName(QStringLiteral("NR")).index()).toString();
        }
        EXPECT_EQ(seen, inView);
        if (c.meetsFilter) {
            EXPECT_EQ(t->recordCount(), count + 1);
            EXPECT_EQ(current(*t), *mine);
            EXPECT_EQ(t->recNo(), inView.indexOf(*mine));
        } else {
            EXPECT_EQ(t->recordCount(), count);
            EXPECT_FALSE(inView.contains(*mine));
        }
    }
}

// A new line of the master's record stays in the detail table, after the
// lines it had; one of another record leaves it.
TEST_P(PostTest, ANewDetailRecordFollowsTheMasterLink) {
    openPeopleAndLines();
    const auto lines = [&] { return column(*m_lines, "TEKST"); };
    m_people->last();  // BB, of age 2: "to" and "tre"
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("to"), QStringLiteral("tre")}));
    for (const auto& [person, text, expected] :
         {std::tuple{
              2, "fire",
              QStringList{QStringLiteral("to"), QStringLiteral("tre"), QStringLiteral("fire")}},
          std::tuple{
              1, "fem",
              QStringList{QStringLiteral("to"), QStringLiteral("tre"), QStringLiteral("fire")}}}) {
        SCOPED_TRACE(text);
        m_lines->append();
        m_lines->fieldByName(QStringLiteral("PERSON")).setValue(person);
        m_lines->fieldByName(QStringLiteral("TEKST")).setValue(QString::fromLatin1(text));
        m_lines->post();
        EXPECT_EQ(lines(), expected);
    }
    ASSERT_TRUE(m_people->findKey({QStringLiteral("AN")}));  // of age 1
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("en"), QStringLiteral("fem")}));
}

constexpr db::FieldDef kNumberedFields[] = {
    {.name = "NUMMER", .type = db::FieldType::Int32, .label = "nummer"},
    {.name = "TEKST", .type = db::FieldType::Text, .size = 20},
};
constexpr db::IndexDef kNumberedIndexes[] = {{.name = "NUMMER", .fields = "NUMMER"}};
const db::TableDef kNumbered{
    .objectName = "BilagTable",
    .tableName = "Bilag",
    .indexName = "NUMMER",
    .fields = kNumberedFields,
    .indexes = kNumberedIndexes,
    .timeoutMs = 5000,
    .numberField = "NUMMER",
};

// A number another user took meanwhile: the handler's new number decides
// the record's place, not the one refused.
TEST_P(PostTest, ARenumberedRecordLandsByItsNewNumber) {
    m_world->create(kNumbered);
    const auto open = [&](db::Session& session) {
        auto t = std::make_unique<db::Table>(session, kNumbered);
        t->setDatabaseName(m_world->alias());
        t->open();
        return t;
    };
    const auto add = [](db::Table& t, int number) {
        t.append();
        t.fieldByName(QStringLiteral("NUMMER")).setValue(number);
        t.post();
    };
    auto mine = open(m_world->session());
    for (int n : {2, 4, 6}) add(*mine, n);
    std::unique_ptr<db::Engine> engine;
    auto session = m_world->otherSession(&engine);
    add(*open(*session), 3);
    mine->events().onNumberTaken = [](db::Table& t) {
        t.fieldByName(QStringLiteral("NUMMER")).setValue(5);
        return true;
    };
    add(*mine, 3);
    EXPECT_EQ(mine->fieldByName(QStringLiteral("NUMMER")).asInteger(), 5);
    EXPECT_EQ(mine->recNo(), 2);
    EXPECT_EQ(column(*mine, "NUMMER"), (QStringList{QStringLiteral("2"), QStringLiteral("4"),
                                                    QStringLiteral("5"), QStringLiteral("6")}));
}

INSTANTIATE_TEST_SUITE_P(Backends, PostTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendName);

// The same table through a proxy that holds every byte a while, counting
// the round trips each post makes (20 ms each way, so that statements sent
// together reach it together however busy the machine is).
class PostRoundTripTest : public PostTest {
  protected:
    void SetUp() override {
        PostTest::SetUp();
        testsupport::PgServer& server = testsupport::PgServer::shared();
        m_proxy = std::make_unique<testsupport::DelayProxy>(server.host(), server.port(),
                                                            std::chrono::milliseconds(20));
        m_farEngine = std::make_unique<db::Engine>();
        m_farEngine->setProtocol(QString::fromLatin1(db::kTcpIp));
        m_farEngine->setServerName(QStringLiteral("testserver@") + m_proxy->host() + u':' +
                                   QString::number(m_proxy->port()));
        m_farEngine->setUserName(server.user());
        m_farEngine->setPassword(server.password());
        m_farEngine->setActive(true);
        m_far = std::make_unique<db::Session>(*m_farEngine);
        m_far->setActive(true);
    }
    void TearDown() override {
        m_far.reset();
        m_farEngine.reset();
        m_proxy.reset();
        PostTest::TearDown();
    }
    // The round trips of the table's post.
    int posted(db::Table& t) {
        const int before = m_proxy->roundTrips();
        t.post();
        return m_proxy->roundTrips() - before;
    }
    std::unique_ptr<testsupport::DelayProxy> m_proxy;
    std::unique_ptr<db::Engine> m_farEngine;
    std::unique_ptr<db::Session> m_far;
};

// Each case twice: the first prepares the statements of its kind on the
// server, the second is counted.
TEST_P(PostRoundTripTest, ANewRecordIsOneRoundTrip) {
    int added = 0;
    for (const PlaceCase& c : kPlaces) {
        SCOPED_TRACE(c.name);
        auto t = opened(*m_far, QString::fromLatin1(c.filter));
        for (const char* suffix : {"", "5"}) {
            standAt(*t, c.cursor < 0 ? t->recordCount() - 1 : c.cursor);
            append(*t, QString::fromLatin1(c.navn) + QLatin1String(suffix), 10000 + added++);
            const int trips = posted(*t);
            if (*suffix) {
                EXPECT_EQ(trips, 1);
            }
        }
    }
}

TEST_P(PostRoundTripTest, AnEditOfOtherFieldsAndADetailRecordAreOneRoundTrip) {
    auto t = opened(*m_far);
    // The first prepares the update.
    for (const char* initials : {"EN", "TO"}) {
        standAt(*t, 700);
        t->edit();
        t->fieldByName(QStringLiteral("INITIALER")).setValue(QString::fromLatin1(initials));
        const int trips = posted(*t);
        if (*initials == 'T') {
            EXPECT_EQ(trips, 1);
        }
        EXPECT_EQ(t->recNo(), 700);
    }

    db::DataSource master;
    master.setTable(t.get());
    standAt(*t, 3);  // of age 3
    db::Table lines(*m_far, testtables::kLine);
    lines.setDatabaseName(m_world->alias());
    lines.setMasterSource(&master, QStringLiteral("ALDER"), QStringLiteral("PERSON"));
    lines.open();
    for (const auto& [person, text] :
         {std::pair{3, "en"}, std::pair{3, "to"}, std::pair{4, "tre"}, std::pair{4, "fire"}}) {
        SCOPED_TRACE(text);
        lines.append();
        lines.fieldByName(QStringLiteral("PERSON")).setValue(person);
        lines.fieldByName(QStringLiteral("TEKST")).setValue(QString::fromLatin1(text));
        const int trips = posted(lines);
        // "en" and "tre" prepare their statements.
        if (QLatin1String(text) == QLatin1String("to") ||
            QLatin1String(text) == QLatin1String("fire")) {
            EXPECT_EQ(trips, 1);
        }
    }
    EXPECT_EQ(column(lines, "TEKST"), (QStringList{QStringLiteral("en"), QStringLiteral("to")}));
}

INSTANTIATE_TEST_SUITE_P(Server, PostRoundTripTest, ::testing::Values(Backend::Postgres),
                         testsupport::BackendName);

}  // namespace
