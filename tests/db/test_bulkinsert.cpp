// A bulk insert follows the rules of a post (db/recordrules.h), on both
// backends: each case goes in once through a Table's post and once through
// a db::BulkInsert, and both store the same record with the same defaults,
// refuse in the same words, and give the write hook the same new record.

#include <gtest/gtest.h>

#include <QVariant>
#include <utility>
#include <vector>

#include "db/bulkinsert.h"
#include "db/schemabuilder.h"
#include "db/table.h"
#include "tests/db/backendfixture.h"
#include "tests/support/pgserver.h"

namespace {

using db::FieldDef;
using db::FieldType;
using testsupport::Backend;

// The fields pair the rules in different ways. INITIALER is required without a default, so leaving
// it out is refused. ANTALL is required with a default, so it is refused only when emptied on
// purpose. A refusal names a field by its label if it has one ("initialer"), otherwise by its name
// ("ANTALL"). Defaults are written in display form, such as "100,5" and "01.02.2003".
constexpr FieldDef kFields[] = {
    {.name = "INITIALER",
     .type = FieldType::Text,
     .size = 4,
     .label = "initialer",
     .required = true},
    {.name = "NAVN", .type = FieldType::Text, .size = 25, .defaultValue = "Ukjent"},
    {.name = "ALDER", .type = FieldType::Int16, .defaultValue = "30"},
    {.name = "AKTIV",
     .type = FieldType::Boolean,
     .booleanWords = "Aktiv;Sluttet",
     .defaultValue = "Aktiv"},
    {.name = "LONN", .type = FieldType::Float, .defaultValue = "100,5"},
    {.name = "START", .type = FieldType::Date, .defaultValue = "01.02.2003"},
    {.name = "ANTALL", .type = FieldType::Int32, .required = true, .defaultValue = "1"},
    {.name = "NOTAT", .type = FieldType::Memo},
    // Calculated: never stored, so never refused as empty.
    {.name = "KODE", .type = FieldType::Text, .size = 8, .required = true, .calculated = true},
};
const db::TableDef kTable{.objectName = "BulkTable", .tableName = "Bulk", .fields = kFields};

// The history the write hook keeps: one row per non-empty field of a new
// record, written in the record's transaction.
constexpr FieldDef kLogFields[] = {
    {.name = "POSTID", .type = FieldType::Int32},
    {.name = "HENDELSE", .type = FieldType::Text, .size = 10},
    {.name = "FELT", .type = FieldType::Text, .size = 20},
    {.name = "TIL", .type = FieldType::Text, .size = 60},
};
const db::TableDef kLog{.objectName = "LoggTable", .tableName = "BulkLogg", .fields = kLogFields};

// Installs a hook that reports the id of the written record through lastId and logs its fields.
// The hook keeps the pointer, so the variable must live as long as the hook can be called.
void armHistory(db::Table& table, qint64* lastId) {
    table.events().afterWrite = [lastId](db::Table& t, const db::RecordWrite& write) {
        *lastId = write.id;
        // Both the name lookup and the inserts use the connection handed to the hook, so a
        // rollback of the record takes its log rows with it.
        const QString log = db::StoredTableName(write.connection, QStringLiteral("BulkLogg"));
        for (int i = 0; i < t.fieldCount(); ++i) {
            // The values of the new record stand in field order, so one index serves both the
            // value and its field. Empty ones are skipped: a record with NAVN emptied has no NAVN
            // line in its history.
            const QVariant& value = write.after->at(i);
            if (value.isNull()) continue;
            write.connection.insert(
                log,
                {QStringLiteral("POSTID"), QStringLiteral("HENDELSE"), QStringLiteral("FELT"),
                 QStringLiteral("TIL")},
                {write.id, write.before ? QStringLiteral("endret") : QStringLiteral("ny"),
                 t.field(i).name(), db::Field::displayTextOf(t.field(i).def(), value)},
                QString());
        }
    };
}

// One record to store and what should come of it. The order of the values matters, since a bulk
// insert addresses them by position.
struct Case {
    const char* what;
    std::vector<std::pair<const char*, QVariant>> values;  // as Field::setValue takes them
    // The history of the new record ("FELT=TIL", in field order), or the refusal.
    std::vector<const char*> history;
    // Null means that the record is accepted and history applies; otherwise history stays empty
    // and this is the exact text of the error.
    const char* refusal = nullptr;
};

QStringList texts(const std::vector<const char*>& lines) {
    QStringList list;
    for (const char* line : lines) list << QString::fromUtf8(line);
    return list;
}

// History lines hold display texts after conversion and cutting, not the input: "GHIJKL" in the
// four-character INITIALER is expected as "GHIJ", and the number 41 as "41". A field missing from
// the values gets its default, while one given a null QVariant stays empty, or is refused if it is
// required.
const Case kCases[] = {
    {"the defaults fill what is not given",
     {{"INITIALER", QStringLiteral("AB")}},
     {"INITIALER=AB", "NAVN=Ukjent", "ALDER=30", "AKTIV=Aktiv", "LONN=100,5", "START=01.02.2003",
      "ANTALL=1"}},
    {"given values over the defaults, in display form and typed",
     {{"INITIALER", QStringLiteral("CD")},
      {"NAVN", QStringLiteral("Kari Ås")},
      {"ALDER", 41},
      {"AKTIV", QStringLiteral("Sluttet")},
      {"LONN", QStringLiteral("1234,25")},
      {"START", QStringLiteral("03.04.2005")},
      {"NOTAT", QStringLiteral("to\nlinjer")}},
     {"INITIALER=CD", "NAVN=Kari Ås", "ALDER=41", "AKTIV=Sluttet", "LONN=1234,25",
      "START=03.04.2005", "ANTALL=1", "NOTAT=to\nlinjer"}},
    {"a default emptied stays empty",
     {{"INITIALER", QStringLiteral("EF")}, {"NAVN", QVariant()}, {"LONN", QVariant()}},
     {"INITIALER=EF", "ALDER=30", "AKTIV=Aktiv", "START=01.02.2003", "ANTALL=1"}},
    {"a text is cut at the field's size",
     {{"INITIALER", QStringLiteral("GHIJKL")}},
     {"INITIALER=GHIJ", "NAVN=Ukjent", "ALDER=30", "AKTIV=Aktiv", "LONN=100,5", "START=01.02.2003",
      "ANTALL=1"}},
    {"a required field not given",
     {{"NAVN", QStringLiteral("Per")}},
     {},
     "Feltet initialer må ha en verdi"},
    {"a required field emptied",
     {{"INITIALER", QVariant()}},
     {},
     "Feltet initialer må ha en verdi"},
    {"a required field's default emptied",
     {{"INITIALER", QStringLiteral("MN")}, {"ANTALL", QVariant()}},
     {},
     "Feltet ANTALL må ha en verdi"},
    {"a value the field refuses",
     {{"INITIALER", QStringLiteral("OP")}, {"ALDER", QStringLiteral("abc")}},
     {},
     "'abc' er ikke en gyldig verdi for feltet ALDER (ikke et heltall)"},
};

// Holds one open table with the write hook armed, and the helpers that send a Case by either way
// and read back what was stored. post and bulk both return the new id, or 0 after a refusal, so
// that a test can compare the two results directly. m_lastId is how the hook tells them which
// record it saw.
class BulkInsertTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        m_world = std::make_unique<testsupport::BackendWorld>(GetParam(), m_env);
        m_world->create(kTable);
        m_world->create(kLog);
        m_table = std::make_unique<db::Table>(m_world->session(), kTable);
        m_table->setDatabaseName(m_world->alias());
        m_table->open();
        armHistory(*m_table, &m_lastId);
    }
    db::Connection& connection() { return *m_world->session().connection(m_world->alias()); }
    // A table's stored name, quoted.
    QString stored(const char* table) {
        return db::Dialect::quote(db::StoredTableName(connection(), QString::fromLatin1(table)));
    }

    // The record through a post; its id, or 0 with the refusal.
    qint64 post(const Case& c, QString* refusal) {
        // Cleared first, so that an id left by an earlier record can't pass for this one's.
        m_lastId = 0;
        try {
            m_table->append();
            for (const auto& [name, value] : c.values)
                m_table->fieldByName(QString::fromLatin1(name)).setValue(value);
            m_table->post();
        } catch (const db::Error& e) {
            // A refused record leaves the table in its insert state; cancelling gives it up so
            // that the next case can append again.
            m_table->cancel();
            *refusal = e.text();
            return 0;
        }
        // The id is read from the table and not from the hook, so it is also right when no hook is
        // set. This relies on row ids growing: the record just posted has the highest one.
        const qint64 id = connection()
                              .query(QStringLiteral("SELECT MAX(\"_rid\") FROM ") + stored("Bulk"))
                              .first()
                              .value(0)
                              .toLongLong();
        if (m_table->events().afterWrite) {
            EXPECT_EQ(m_lastId, id);
        }
        return id;
    }
    // The fields a case sets, in its order.
    QList<db::Field*> columnsOf(const Case& c) {
        // Position i here matches c.values[i], which bulk relies on when it sets values by index.
        QList<db::Field*> columns;
        for (const auto& [name, value] : c.values)
            columns << &m_table->fieldByName(QString::fromLatin1(name));
        return columns;
    }
    // The record through a bulk insert in a transaction of its own.
    qint64 bulk(const Case& c, QString* refusal) {
        db::BulkInsert insert(*m_table, columnsOf(c));
        connection().begin();
        qint64 id = 0;
        // Setting a value can be refused as well as the insert itself, so both stand inside the
        // try and end in the same rollback.
        try {
            for (std::size_t i = 0; i < c.values.size(); ++i)
                insert.setValue(static_cast<int>(i), c.values[i].second);
            id = insert.insert();
        } catch (const db::Error& e) {
            connection().rollback();
            *refusal = e.text();
            return 0;
        }
        // The hook's log rows become permanent together with the record here, as they were written
        // in the same transaction.
        connection().commit();
        if (m_table->events().afterWrite) {
            EXPECT_EQ(id, m_lastId);
        }
        return id;
    }
    // The stored record with each value's type, and its history.
    QStringList record(qint64 id) {
        // A calculated field has no column in the database, so selecting KODE would fail.
        QStringList columns;
        for (const FieldDef& f : kFields) {
            if (!f.calculated) columns << db::Dialect::quote(QString::fromLatin1(f.name));
        }
        const db::Rows rows = connection().query(QStringLiteral("SELECT ") + columns.join(u',') +
                                                     QStringLiteral(" FROM ") + stored("Bulk") +
                                                     QStringLiteral(" WHERE \"_rid\" = ?"),
                                                 {id});
        QStringList values;
        // An id without a record gives no rows and so an empty list, which the callers must tell
        // apart from a match.
        for (const QVariantList& row : rows) {
            for (qsizetype i = 0; i < row.size(); ++i) {
                // The type name is part of the text, so a number 1 and a text "1" compare as
                // different even though both print alike. An invalid QVariant has no type name,
                // hence the empty fallback.
                values << columns[i] + u'=' +
                              QString::fromUtf8(row[i].typeName() ? row[i].typeName() : "") + u':' +
                              (row[i].isNull() ? QStringLiteral("null") : row[i].toString());
            }
        }
        return values;
    }
    QStringList history(qint64 id) {
        QStringList lines;
        // The hook inserts its rows in field order, so ordering by row id gives the lines in the
        // order in which the cases list them.
        for (const QVariantList& row : connection().query(
                 QStringLiteral("SELECT \"HENDELSE\", \"FELT\", \"TIL\" FROM ") +
                     stored("BulkLogg") + QStringLiteral(" WHERE \"POSTID\" = ? ORDER BY \"_rid\""),
                 {id})) {
            // The hook writes "ny" only when there was no record before; "endret" would mean that
            // the insert was reported as a change.
            EXPECT_EQ(row[0].toString(), QStringLiteral("ny"));
            lines << row[1].toString() + u'=' + row[2].toString();
        }
        return lines;
    }
    qint64 count(const char* table) {
        return connection()
            .query(QStringLiteral("SELECT COUNT(*) FROM ") + stored(table))
            .first()
            .value(0)
            .toLongLong();
    }

    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    std::unique_ptr<db::Table> m_table;
    qint64 m_lastId = 0;
};

TEST_P(BulkInsertTest, StoresRefusesAndRecordsAsAPost) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Counted before both ways are tried, so that one pair of numbers shows that neither
        // refusal left a record or a log row behind.
        const qint64 records = count("Bulk");
        const qint64 logged = count("BulkLogg");
        QString postRefusal;
        QString bulkRefusal;
        const qint64 posted = post(c, &postRefusal);
        const qint64 bulked = bulk(c, &bulkRefusal);
        if (c.refusal) {
            EXPECT_EQ(postRefusal.toStdString(), c.refusal);
            EXPECT_EQ(bulkRefusal.toStdString(), c.refusal);
            EXPECT_EQ(posted, 0);
            EXPECT_EQ(bulked, 0);
            EXPECT_EQ(count("Bulk"), records);
            EXPECT_EQ(count("BulkLogg"), logged);
            continue;
        }
        ASSERT_EQ(postRefusal, QString());
        ASSERT_EQ(bulkRefusal, QString());
        ASSERT_NE(posted, 0);
        // Two different ids prove that the comparisons below look at two records and not at one
        // record twice.
        ASSERT_NE(bulked, posted);
        EXPECT_EQ(history(posted), texts(c.history));
        EXPECT_EQ(history(bulked), texts(c.history));
        // Two missing records would both read as empty lists and compare equal, so at least one
        // must be shown to exist.
        EXPECT_FALSE(record(posted).isEmpty());
        EXPECT_EQ(record(bulked), record(posted));
    }
}

// A table's new record posted through a bulk insert: the same record, the
// same refusals and history as its post, with the post's events around it.
TEST_P(BulkInsertTest, APostThroughABulkInsertKeepsThePostsRules) {
    int beforePosts = 0;
    int afterPosts = 0;
    // The counters are reset before each way, so that the events of the plain post become the
    // yardstick for the post through the bulk insert, for refused cases too.
    m_table->events().beforePost = [&](db::Table&) { ++beforePosts; };
    m_table->events().afterPost = [&](db::Table&) { ++afterPosts; };
    // No columns are named, as the values come from the table's record. The same insert serves all
    // cases, so a refused one must not disturb those after it.
    db::BulkInsert insert(*m_table, {});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const qint64 records = count("Bulk");
        const qint64 logged = count("BulkLogg");
        QString postRefusal;
        beforePosts = afterPosts = 0;
        const qint64 posted = post(c, &postRefusal);
        const std::pair postEvents{beforePosts, afterPosts};
        beforePosts = afterPosts = 0;
        QString refusal;
        qint64 id = 0;
        // Starts as Browse, so the check for Insert further down holds only if the catch block
        // really ran and found the table still inserting.
        db::TableState refusedIn = db::TableState::Browse;
        m_lastId = 0;
        connection().begin();
        try {
            m_table->append();
            for (const auto& [name, value] : c.values)
                m_table->fieldByName(QString::fromLatin1(name)).setValue(value);
            m_table->postThrough(insert);
            // The id is known only through the write hook, which has set m_lastId during the post;
            // it was cleared above, so 0 means that the hook was never called.
            id = m_lastId;
            connection().commit();
        } catch (const db::Error& e) {
            // The state has to be read before cancel, which ends the insert.
            refusedIn = m_table->state();
            m_table->cancel();
            connection().rollback();
            refusal = e.text();
        }
        EXPECT_EQ(std::pair(beforePosts, afterPosts), postEvents);
        if (c.refusal) {
            EXPECT_EQ(refusal.toStdString(), c.refusal);
            EXPECT_EQ(afterPosts, 0);
            EXPECT_EQ(refusedIn, db::TableState::Insert);
            EXPECT_EQ(count("Bulk"), records);
            EXPECT_EQ(count("BulkLogg"), logged);
            continue;
        }
        ASSERT_EQ(refusal, QString());
        EXPECT_EQ(std::pair(beforePosts, afterPosts), std::pair(1, 1));
        EXPECT_EQ(m_table->state(), db::TableState::Browse);
        ASSERT_NE(id, 0);
        ASSERT_NE(id, posted);
        EXPECT_EQ(history(id), texts(c.history));
        EXPECT_EQ(record(id), record(posted));
        // One record from the plain post and one from the post through the bulk insert.
        EXPECT_EQ(count("Bulk"), records + 2);
    }
}

// Each record starts afresh: what a refused one was given is not carried
// into the next, which gets the defaults.
TEST_P(BulkInsertTest, ARefusedRecordLeavesNothingForTheNext) {
    // Column 0 is INITIALER and column 1 is NAVN. The first record gets only NAVN and is refused
    // for its missing INITIALER; the second gets only INITIALER, so NAVN must come out as the
    // default "Ukjent" and not as "Per".
    db::BulkInsert insert(*m_table, {&m_table->fieldByName(QStringLiteral("INITIALER")),
                                     &m_table->fieldByName(QStringLiteral("NAVN"))});
    connection().begin();
    insert.setValue(1, QStringLiteral("Per"));
    // The transaction stays open across the refusal. PostgreSQL rejects further statements in a
    // transaction after one has failed, so the insert below also shows that the refusal left it
    // usable.
    EXPECT_THROW(insert.insert(), db::Error);
    insert.setValue(0, QStringLiteral("QR"));
    const qint64 id = insert.insert();
    connection().commit();
    EXPECT_EQ(history(id), texts({"INITIALER=QR", "NAVN=Ukjent", "ALDER=30", "AKTIV=Aktiv",
                                  "LONN=100,5", "START=01.02.2003", "ANTALL=1"}));
}

// Values given in their stored form go in as they are, beside the defaults
// of a post; a write hook gets the same new record as from the post.
TEST_P(BulkInsertTest, StoredFormsGoInStraight) {
    // Only the values are used here, by post and columnsOf; their order gives the column numbers 0
    // to 4 for the typed setters below.
    const Case given{"",
                     {{"INITIALER", QStringLiteral("ST")},
                      {"ALDER", 7},
                      {"LONN", QStringLiteral("2,5")},
                      {"AKTIV", QStringLiteral("Sluttet")},
                      {"NOTAT", QStringLiteral("æøå")}},
                     {}};
    for (const bool hook : {false, true}) {
        SCOPED_TRACE(hook ? "with a write hook" : "without a write hook");
        // SetUp has armed the hook already, so the round without it must clear it.
        if (hook)
            armHistory(*m_table, &m_lastId);
        else
            m_table->events().afterWrite = nullptr;
        const qint64 logged = count("BulkLogg");
        QString refusal;
        const qint64 posted = post(given, &refusal);
        // Built anew in each round, after the hook has been set or cleared.
        db::BulkInsert insert(*m_table, columnsOf(given));
        connection().begin();
        insert.setText(0, "ST");
        insert.setInteger(1, 7);
        insert.setReal(2, 2.5);
        // AKTIV has the words "Aktiv;Sluttet", and its second word is stored as 0. In the same way
        // the display text "2,5" of LONN is the number 2.5 in stored form.
        insert.setInteger(3, 0);
        insert.setText(4, "æøå");
        const qint64 id = insert.insert();
        connection().commit();
        ASSERT_EQ(refusal, QString());
        EXPECT_EQ(record(id), record(posted));
        if (hook) {
            EXPECT_EQ(m_lastId, id);
            EXPECT_EQ(history(id),
                      texts({"INITIALER=ST", "NAVN=Ukjent", "ALDER=7", "AKTIV=Sluttet", "LONN=2,5",
                             "START=01.02.2003", "ANTALL=1", "NOTAT=æøå"}));
            EXPECT_EQ(history(id), history(posted));
        } else {
            // The count was taken before the post, so this covers both ways: without a hook
            // neither of them writes history.
            EXPECT_EQ(count("BulkLogg"), logged);
        }
    }
}

// Runs each test of the suite once per backend, with the backend's name as the last part of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Backends, BulkInsertTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendName);

}  // namespace
