// Undoing a delete from the change history: the record comes back with
// every field it had (passwords aside, which the history never keeps), the
// restore is written to the history, and initials taken again are refused.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "data/history.h"
#include "data/historyrestore.h"
#include "data/schema.h"
#include "db/field.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/table.h"
#include "db/types.h"
#include "env/settings.h"
#include "personnel/historywindow.h"
#include "tests/db/backendfixture.h"
#include "tests/support/pgserver.h"
#include "tests/support/scripteddialogs.h"

namespace {

using testsupport::Backend;

// The schema must hold this table, since the pointer that the lookup returns is dereferenced
// without a check.
const db::TableDef& ansatt() {
    return *data::FindTable(QStringLiteral("Ansatt"));
}

// A value for every stored field, of its type and within its size.
QVariant sampleValue(const db::Field& f) {
    // Counting from the field's position makes most values differ from field to field, so a
    // restore that swapped two columns would show. For index 4, n is 5: the text is "æø5å", an
    // integer is 105, an amount 1005.25 and a date 22 May 2020.
    const int n = f.index() + 1;
    switch (f.type()) {
        case db::FieldType::Text:
        case db::FieldType::Memo: {
            const QString text = QStringLiteral("æø%1å").arg(n);
            // A size of 0 is taken as no limit. With a limit the text is cut from the right:
            // "æø12å" in a field of size 3 becomes "æø1".
            return f.size() > 0 ? text.left(f.size()) : text;
        }
        case db::FieldType::Int16:
        case db::FieldType::UInt16:
        case db::FieldType::Int32:
        case db::FieldType::AutoInc:
            return 100 + n;
        case db::FieldType::Float:
        case db::FieldType::Currency:
            return 1000.25 + n;
        case db::FieldType::Boolean:
            return true;
        case db::FieldType::Date:
            return QDate(2020, 5, 17).addDays(n);
        case db::FieldType::Time:
            return QTime(7, 30, 0);
        case db::FieldType::DateTime:
            // The remainder keeps the minute between 0 and 59, as QTime is invalid from 60 on; n =
            // 61 gives 08:01.
            return QDateTime(QDate(2021, 3, 1), QTime(8, n % 60, 0));
        case db::FieldType::Picture: {
            // The literal is read up to its terminating zero, and the loop starts at 1, so the
            // value holds every byte but zero, 263 bytes in all.
            QByteArray bytes("\x89PNG\r\n\x1a\n");
            for (int i = 1; i < 256; ++i) bytes.append(char(i));
            return bytes;
        }
    }
    // Reached only for a type that the switch has no case for; the field is then given an invalid
    // QVariant.
    return {};
}

// The record as the user sees it, field by field; a picture as its bytes.
QMap<QString, QString> shown(db::Table& t) {
    // QMap sorts by key, so the maps of two records can be compared by their key lists whatever
    // order the fields come in.
    QMap<QString, QString> values;
    for (const db::Field* f : t.fields()) {
        // Calculated fields are skipped here just as SetUp skips them when filling the record:
        // they are not values that were entered.
        if (f->calculated()) continue;
        values.insert(f->name(), f->type() == db::FieldType::Picture
                                     ? QString::fromLatin1(f->asBytes().toHex())
                                     : f->displayText());
    }
    return values;
}

// Each test starts from one employee who was added, changed once and then deleted through a table
// with its history armed, on the backend given as parameter. What the record looked like and its
// row id are kept from just before the delete, because neither can be read from the table
// afterwards. The tests then restore from the history, directly or through the window, and compare
// with these two.
class RestoreDeletedTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        m_world = std::make_unique<testsupport::BackendWorld>(GetParam(), m_env);
        m_world->create(ansatt());
        env::SetCurrentUserName(QStringLiteral("OLA"));
        m_people = std::make_unique<db::Table>(m_world->session(), ansatt());
        m_people->setDatabaseName(m_world->alias());
        // Armed before the first post, so that the adding, the change and the delete below all go
        // through the recorder.
        data::ArmHistory(*m_people);
        m_people->open();
        m_people->append();
        for (db::Field* f : m_people->fields()) {
            if (!f->calculated()) f->setValue(sampleValue(*f));
        }
        // These two replace the generated samples, because the tests look the employee up by
        // initials and expect the name in lists and messages.
        m_people->fieldByName(QStringLiteral("INITIALER")).setValue(QStringLiteral("AB"));
        m_people->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Åse Bø"));
        m_people->post();
        // A second post gives MOBIL a history of its own. The restore has to bring back 99887766,
        // the latest value, and not the sample that was posted first.
        m_people->edit();
        m_people->fieldByName(QStringLiteral("MOBIL")).setValue(QStringLiteral("99887766"));
        m_people->post();
        // Both must be taken before remove(): shown() reads the current record, and rowId() uses
        // the current record's initials to find the row.
        m_before = shown(*m_people);
        m_deletedId = rowId();
        m_people->remove();
    }
    void TearDown() override {
        // The table works on the world's session, so it goes before the world does.
        m_people.reset();
        m_world.reset();
    }
    db::Connection& connection() { return *m_world->session().connection(m_world->alias()); }
    // Reads the id by SQL, from the initials of the record that m_people stands on; it therefore
    // needs m_people to be on a stored employee.
    qint64 rowId() {
        return connection()
            .query(QStringLiteral("SELECT \"_rid\" FROM \"Ansatt\" WHERE \"INITIALER\" = ?"),
                   {m_people->fieldByName(QStringLiteral("INITIALER")).asString()})
            .value(0)
            .value(0)
            .toLongLong();
    }
    // The history table as earlier versions made it on the server.
    void narrowActionColumn() {
        // For PostgreSQL only, so callers check the backend first. The collation is repeated
        // because a change of type without one puts the column back to the default collation.
        // PostgreSQL also refuses the change if a stored value is too long, so this must run
        // before the history holds "gjenopprettet", which has 13 characters.
        connection().execute(QStringLiteral("ALTER TABLE ") +
                             db::Dialect::quote(QString::fromLatin1(data::kHistoryTable)) +
                             QStringLiteral(" ALTER COLUMN \"HENDELSE\" TYPE varchar(10)") +
                             connection().dialect().textCollation());
    }
    // A new employee posted through a table of its own, armed afresh.
    void addThrough(db::Session& session, const char* initials) {
        // The table lives only for this call, so each call arms a new recorder. The session is a
        // parameter so that a test can post as another database user.
        db::Table people(session, ansatt());
        people.setDatabaseName(m_world->alias());
        data::ArmHistory(people);
        people.open();
        people.append();
        people.fieldByName(QStringLiteral("INITIALER")).setValue(QLatin1String(initials));
        people.post();
    }

    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    std::unique_ptr<db::Table> m_people;
    QMap<QString, QString> m_before;
    // The "_rid" the employee had before the delete. It is what a restore is asked for, and what
    // the restore's history row keeps as its old value.
    qint64 m_deletedId = 0;
};

TEST_P(RestoreDeletedTest, EveryFieldComesBackAndTheRestoreIsInTheHistory) {
    const QList<data::DeletedEmployee> deleted = data::DeletedEmployees(connection());
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0].initials, QStringLiteral("AB"));
    EXPECT_EQ(deleted[0].name, QStringLiteral("Åse Bø"));
    EXPECT_EQ(deleted[0].recordId, m_deletedId);

    const data::RestoredEmployee restored =
        data::RestoreDeletedEmployee(m_world->session(), m_world->alias(), m_deletedId);
    // The employee comes back as a new row with an id of its own; the old id is not used again.
    EXPECT_NE(restored.recordId, m_deletedId);
    // The restore did not go through m_people, which has to read the table again before it can
    // find the new row.
    m_people->refresh();
    ASSERT_TRUE(m_people->findKey({QStringLiteral("AB")}));
    // The expectation is the record as it was before the delete, with only the three fields that
    // are not kept blanked. QString treats null and empty as equal, so it does not matter which of
    // them the table shows.
    QMap<QString, QString> expected = m_before;
    // The history keeps neither the passwords nor the photo.
    for (const QString& lost :
         {QStringLiteral("PASSORD"), QStringLiteral("PASSKRYPT"), QStringLiteral("BILDE")})
        expected[lost] = QString();
    const QMap<QString, QString> after = shown(*m_people);
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    // The loop alone would miss a blanked field that was absent from the result, since value()
    // gives an empty string for an unknown key. Comparing the key lists closes that gap.
    EXPECT_EQ(after.keys(), expected.keys());
    EXPECT_EQ(m_people->fieldByName(QStringLiteral("MOBIL")).asString(),
              QStringLiteral("99887766"));

    const QList<data::HistoryEntry> history = data::ReadHistory(connection(), QStringLiteral("AB"));
    ASSERT_FALSE(history.isEmpty());
    const data::HistoryEntry& last = history.constLast();
    EXPECT_EQ(last.action, QStringLiteral("gjenopprettet"));
    // The row is about the whole record, so it names no field, and the action is shown in the
    // field's place.
    EXPECT_TRUE(last.field.isEmpty());
    EXPECT_EQ(data::ShownHistoryField(last.action, last.field), QStringLiteral("gjenopprettet"));
    // The row links the two ids: the new one as its record, the deleted one as its old value.
    EXPECT_EQ(last.recordId, restored.recordId);
    EXPECT_EQ(last.oldValue, QString::number(m_deletedId));
    EXPECT_EQ(last.user, QStringLiteral("OLA"));
    EXPECT_TRUE(data::DeletedEmployees(connection()).isEmpty());
    // Restored once: a second restore of the same delete is refused.
    EXPECT_THROW(data::RestoreDeletedEmployee(m_world->session(), m_world->alias(), m_deletedId),
                 db::Error);
}

// The restore's row goes through the recorder's numbering: after every row
// before it, and a post through a recorder that did not write it still
// comes after it.
TEST_P(RestoreDeletedTest, TheRestoreRowIsNumberedAfterTheOthers) {
    const data::RestoredEmployee restored =
        data::RestoreDeletedEmployee(m_world->session(), m_world->alias(), m_deletedId);
    m_people->refresh();
    ASSERT_TRUE(m_people->findKey({QStringLiteral("AB")}));
    // m_people was armed in SetUp and knows nothing of the restore's row, so its next number must
    // come from more than its own count.
    m_people->edit();
    m_people->fieldByName(QStringLiteral("MOBIL")).setValue(QStringLiteral("11223344"));
    m_people->post();

    QList<qint64> numbers;
    QStringList actions;
    // Read in the order the rows were inserted, so that the numbers can be checked against it.
    for (const QVariantList& row :
         connection().query(QStringLiteral("SELECT \"LOPENR\", \"HENDELSE\", \"POSTID\" FROM ") +
                            db::Dialect::quote(QString::fromLatin1(data::kHistoryTable)) +
                            QStringLiteral(" ORDER BY \"_rid\""))) {
        numbers << row.value(0).toLongLong();
        actions << row.value(1).toString();
        if (row.value(1).toString() == QLatin1String("gjenopprettet")) {
            EXPECT_EQ(row.value(2).toLongLong(), restored.recordId);
        }
    }
    // With fewer rows the comparison below could pass without comparing anything, and there would
    // be no last two actions to look at.
    ASSERT_GE(numbers.size(), 3);
    for (qsizetype i = 1; i < numbers.size(); ++i) EXPECT_LT(numbers[i - 1], numbers[i]) << i;
    EXPECT_EQ(actions.count(QStringLiteral("gjenopprettet")), 1);
    // Only MOBIL was changed after the restore, so exactly one "endret" row follows it.
    EXPECT_EQ(actions.mid(actions.size() - 2),
              (QStringList{QStringLiteral("gjenopprettet"), QStringLiteral("endret")}));
    // The same rows read through the history's own function must also end with the latest change.
    const QList<data::HistoryEntry> byNumber = data::ReadHistory(connection());
    ASSERT_EQ(byNumber.size(), numbers.size());
    EXPECT_EQ(byNumber.constLast().newValue, QStringLiteral("11223344"));
}

// A history table of an earlier version, its action column ten characters
// wide (only the server keeps widths): whatever prepares the table widens it
// to what the declaration says, and the restore's row then fits.
TEST_P(RestoreDeletedTest, ANarrowActionColumnIsWidenedAndTakesTheRestoreRow) {
    const bool server = GetParam() == Backend::Postgres;
    // Asks the server's catalogue and not the declaration, so it shows what is really stored.
    // PostgreSQL only.
    const auto storedWidth = [&] {
        return connection()
            .query(QStringLiteral("SELECT character_maximum_length FROM information_schema.columns "
                                  "WHERE table_schema = current_schema() AND table_name = ? AND "
                                  "column_name = 'HENDELSE'"),
                   {QString::fromLatin1(data::kHistoryTable)})
            .value(0)
            .value(0)
            .toInt();
    };
    struct Preparer {
        const char* name;
        std::function<void()> prepare;
    };
    // The order matters: the restore must be last. Its 13-character action is then in the table,
    // and narrowing the column to ten once more would fail.
    const Preparer preparers[] = {
        {"the window's preparation", [&] { data::EnsureHistoryTable(connection()); }},
        {"a post through a newly armed table", [&] { addThrough(m_world->session(), "CD"); }},
        {"the restore itself",
         [&] { data::RestoreDeletedEmployee(m_world->session(), m_world->alias(), m_deletedId); }},
    };
    for (const Preparer& p : preparers) {
        SCOPED_TRACE(p.name);
        if (server) {
            narrowActionColumn();
            ASSERT_EQ(storedWidth(), 10);
            // Exactly one finding shows that the narrowing is the only difference from the
            // declaration, so an empty list afterwards means that the width was put right and
            // nothing else was disturbed.
            const QStringList before = db::CheckTable(connection(), data::HistoryTableDef());
            ASSERT_EQ(before.size(), 1) << before.join(u'\n').toStdString();
            EXPECT_TRUE(before[0].contains(QLatin1String("HENDELSE")));
        }
        // On SQLite the preparation runs as well, but there is no width to narrow or read; only
        // the check against the declaration applies.
        p.prepare();
        if (server) {
            EXPECT_EQ(storedWidth(), 16);
        }
        const QStringList after = db::CheckTable(connection(), data::HistoryTableDef());
        EXPECT_TRUE(after.isEmpty()) << after.join(u'\n').toStdString();
    }
    const QList<data::HistoryEntry> rows = data::ReadHistory(connection(), QStringLiteral("AB"));
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.constLast().action, QStringLiteral("gjenopprettet"));
    EXPECT_TRUE(data::DeletedEmployees(connection()).isEmpty());
}

// On the server only the table's owner may widen it: a role with the table
// rights alone goes on posting into the old width, and its restore is
// refused with what to do until the owner has prepared the table.
TEST_P(RestoreDeletedTest, ARoleThatDoesNotOwnTheHistoryIsToldToHaveItWidened) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "SQLite keeps no widths";
    testsupport::PgServer& server = testsupport::PgServer::shared();
    const QString role = QStringLiteral("gjenoppretter");
    const QString password = QStringLiteral("Gjen-Passord-5");
    // A role belongs to the whole PostgreSQL server and not to one database, so it may already be
    // there from an earlier test on the shared server.
    server.execute(
        QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') "
                       "THEN CREATE ROLE %1 LOGIN PASSWORD '%2'; END IF; END $$")
            .arg(role, password));
    // GRANT ON ALL TABLES covers only the tables that exist at that moment, so this has to come
    // after SetUp has made the employee and history tables. None of these rights allows ALTER
    // TABLE, which PostgreSQL keeps for the owner.
    for (const QString& grant :
         {QStringLiteral("GRANT USAGE ON SCHEMA public TO %1"),
          QStringLiteral(
              "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1"),
          QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO %1")})
        server.execute(grant.arg(role), m_world->alias());
    narrowActionColumn();

    // A separate engine and session log in as the role, while connection() stays the fixture's
    // own, used here for narrowing, widening and reading.
    db::Engine engine;
    engine.setProtocol(QString::fromLatin1(db::kTcpIp));
    engine.setServerName(QStringLiteral("testserver@") + server.host() + u':' +
                         QString::number(server.port()));
    engine.setUserName(role);
    engine.setPassword(password);
    engine.setActive(true);
    db::Session session(engine);
    session.setActive(true);
    // Arming and posting must not fail just because this role cannot widen the column.
    addThrough(session, "CD");
    EXPECT_EQ(data::ReadHistory(connection(), QStringLiteral("CD")).size(), 1);
    try {
        data::RestoreDeletedEmployee(session, m_world->alias(), m_deletedId);
        ADD_FAILURE() << "restored into the narrow column";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("varorer-db init"))) << e.text().toStdString();
    }
    // The refused restore has left the delete open, so it can be tried again.
    EXPECT_EQ(data::DeletedEmployees(connection()).size(), 1);

    data::EnsureHistoryTable(connection());  // the owner
    // The same session succeeds without logging in again once the column is wide enough.
    const data::RestoredEmployee restored =
        data::RestoreDeletedEmployee(session, m_world->alias(), m_deletedId);
    EXPECT_EQ(data::ReadHistory(connection(), QStringLiteral("AB")).constLast().action,
              QStringLiteral("gjenopprettet"));
    EXPECT_NE(restored.recordId, 0);
    EXPECT_TRUE(data::DeletedEmployees(connection()).isEmpty());
}

TEST_P(RestoreDeletedTest, InitialsTakenByANewEmployeeAreRefused) {
    // Adding the new AB through m_people is possible because the old one is gone from the table;
    // only the restore runs into the clash.
    m_people->append();
    m_people->fieldByName(QStringLiteral("INITIALER")).setValue(QStringLiteral("AB"));
    m_people->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Arne Berg"));
    m_people->post();
    try {
        data::RestoreDeletedEmployee(m_world->session(), m_world->alias(), m_deletedId);
        ADD_FAILURE() << "restored over the new AB";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("initialene AB brukes nå av Arne Berg")))
            << e.text().toStdString();
    }
    // The one row is Arne Berg's: the refused restore added nothing.
    EXPECT_EQ(connection()
                  .query(QStringLiteral("SELECT COUNT(*) FROM \"Ansatt\""))
                  .value(0)
                  .value(0)
                  .toInt(),
              1);
    EXPECT_EQ(data::DeletedEmployees(connection()).size(), 1);
}

// The window: listed with "Vis slettede ansatte", restored with
// "Gjenopprett" in administrator mode; outside it the button is off and the
// salary stays hidden.
TEST_P(RestoreDeletedTest, TheHistoryWindowListsAndRestoresADeletedEmployee) {
    testsupport::ScriptedDialogs dialogs;
    // The ordinary mode has to come first, since the administrator's turn restores the employee
    // and leaves no delete to list.
    for (const bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        personnel::HistoryWindow window(*m_people, admin);
        auto* toggle = window.findChild<QCheckBox*>(QStringLiteral("VisSlettede"));
        auto* choice = window.findChild<QComboBox*>(QStringLiteral("SlettetValg"));
        auto* restore = window.findChild<QPushButton*>(QStringLiteral("GjenopprettButton"));
        ASSERT_TRUE(toggle && choice && restore);
        // isHidden() is used because the window itself is never shown; isVisible() would be false
        // for every control in it.
        EXPECT_TRUE(choice->isHidden());
        toggle->setChecked(true);
        ASSERT_EQ(choice->count(), 1);
        EXPECT_TRUE(choice->currentText().startsWith(QStringLiteral("AB Åse Bø (slettet ")));
        // The salary's last value, as the delete's row shows it.
        QStringList salary;
        db::Table& rows = window.historyTable();
        for (rows.first(); !rows.eof(); rows.next()) {
            if (rows.fieldByName(QStringLiteral("FELT")).asString() == QLatin1String("FASTLONN") &&
                rows.fieldByName(QStringLiteral("HENDELSE")).asString() == QLatin1String("slettet"))
                salary << rows.fieldByName(QStringLiteral("GAMMEL")).asString();
        }
        // The list must hold exactly one value, so a salary row that was missing or shown twice
        // fails too. An administrator sees the amount as it was before the delete, others the
        // placeholder.
        EXPECT_EQ(salary, QStringList{admin ? m_before.value(QStringLiteral("FASTLONN"))
                                            : data::HiddenHistoryValue()});
        EXPECT_EQ(restore->isEnabled(), admin);
        if (!admin) continue;
        // Queued before the click, because mouseClick() runs the button's handler before it
        // returns and the answer is needed during it.
        dialogs.formAnswers.enqueue({true, QString()});
        QTest::mouseClick(restore, Qt::LeftButton);
        EXPECT_EQ(choice->count(), 0);
        ASSERT_FALSE(dialogs.calls.isEmpty());
        EXPECT_TRUE(dialogs.calls.constLast().contains(QStringLiteral("AB er gjenopprettet.")))
            << dialogs.calls.constLast().toStdString();
        EXPECT_TRUE(dialogs.calls.constLast().contains(QStringLiteral("Bildet og passordene")));
        // The test does not refresh or search here: the window's restore must itself leave
        // m_people on the employee who came back.
        EXPECT_EQ(m_people->fieldByName(QStringLiteral("INITIALER")).asString(),
                  QStringLiteral("AB"));
        toggle->setChecked(false);
        EXPECT_TRUE(choice->isHidden());
    }
}

// Every test above runs once for each backend; those that need column widths check the parameter
// themselves.
INSTANTIATE_TEST_SUITE_P(Backends, RestoreDeletedTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendName);

}  // namespace
