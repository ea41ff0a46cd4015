// Undoing a delete from the change history: the record comes back with
// every field it had (passwords aside, which the history never keeps), the
// restore is written to the history, and initials taken again are refused.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "data/history.h"
#include "data/historyrestore.h"
#include "data/schema.h"
#include "db/field.h"
#include "db/table.h"
#include "db/types.h"
#include "env/settings.h"
#include "personnel/historywindow.h"
#include "tests/db/backendfixture.h"
#include "tests/support/scripteddialogs.h"

namespace {

using testsupport::Backend;

const db::TableDef& ansatt() {
    return *data::FindTable(QStringLiteral("Ansatt"));
}

// A value for every stored field, of its type and within its size.
QVariant sampleValue(const db::Field& f) {
    const int n = f.index() + 1;
    switch (f.type()) {
        case db::FieldType::Text:
        case db::FieldType::Memo: {
            const QString text = QStringLiteral("æø%1å").arg(n);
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
            return QDateTime(QDate(2021, 3, 1), QTime(8, n % 60, 0));
        case db::FieldType::Picture: {
            QByteArray bytes("\x89PNG\r\n\x1a\n");
            for (int i = 1; i < 256; ++i) bytes.append(char(i));
            return bytes;
        }
    }
    return {};
}

// The record as the user sees it, field by field; a picture as its bytes.
QMap<QString, QString> shown(db::Table& t) {
    QMap<QString, QString> values;
    for (const db::Field* f : t.fields()) {
        if (f->calculated()) continue;
        values.insert(f->name(), f->type() == db::FieldType::Picture
                                     ? QString::fromLatin1(f->asBytes().toHex())
                                     : f->displayText());
    }
    return values;
}

class RestoreDeletedTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        m_world = std::make_unique<testsupport::BackendWorld>(GetParam(), m_env);
        m_world->create(ansatt());
        env::SetCurrentUserName(QStringLiteral("OLA"));
        m_people = std::make_unique<db::Table>(m_world->session(), ansatt());
        m_people->setDatabaseName(m_world->alias());
        data::ArmHistory(*m_people);
        m_people->open();
        m_people->append();
        for (db::Field* f : m_people->fields()) {
            if (!f->calculated()) f->setValue(sampleValue(*f));
        }
        m_people->fieldByName(QStringLiteral("INITIALER")).setValue(QStringLiteral("AB"));
        m_people->fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Åse Bø"));
        m_people->post();
        m_people->edit();
        m_people->fieldByName(QStringLiteral("MOBIL")).setValue(QStringLiteral("99887766"));
        m_people->post();
        m_before = shown(*m_people);
        m_deletedId = rowId();
        m_people->remove();
    }
    void TearDown() override {
        m_people.reset();
        m_world.reset();
    }
    db::Connection& connection() { return *m_world->session().connection(m_world->alias()); }
    qint64 rowId() {
        return connection()
            .query(QStringLiteral("SELECT \"_rid\" FROM \"Ansatt\" WHERE \"INITIALER\" = ?"),
                   {m_people->fieldByName(QStringLiteral("INITIALER")).asString()})
            .value(0)
            .value(0)
            .toLongLong();
    }

    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    std::unique_ptr<db::Table> m_people;
    QMap<QString, QString> m_before;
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
    EXPECT_NE(restored.recordId, m_deletedId);
    m_people->refresh();
    ASSERT_TRUE(m_people->findKey({QStringLiteral("AB")}));
    QMap<QString, QString> expected = m_before;
    // The history keeps neither the passwords nor the photo.
    for (const QString& lost :
         {QStringLiteral("PASSORD"), QStringLiteral("PASSKRYPT"), QStringLiteral("BILDE")})
        expected[lost] = QString();
    const QMap<QString, QString> after = shown(*m_people);
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(after.keys(), expected.keys());
    EXPECT_EQ(m_people->fieldByName(QStringLiteral("MOBIL")).asString(),
              QStringLiteral("99887766"));

    const QList<data::HistoryEntry> history = data::ReadHistory(connection(), QStringLiteral("AB"));
    ASSERT_FALSE(history.isEmpty());
    const data::HistoryEntry& last = history.constLast();
    EXPECT_EQ(last.action, QStringLiteral("ny"));
    EXPECT_EQ(last.field, QStringLiteral("gjenopprettet"));
    EXPECT_EQ(last.recordId, restored.recordId);
    EXPECT_EQ(last.oldValue, QString::number(m_deletedId));
    EXPECT_EQ(last.user, QStringLiteral("OLA"));
    EXPECT_TRUE(data::DeletedEmployees(connection()).isEmpty());
    // Restored once: a second restore of the same delete is refused.
    EXPECT_THROW(data::RestoreDeletedEmployee(m_world->session(), m_world->alias(), m_deletedId),
                 db::Error);
}

TEST_P(RestoreDeletedTest, InitialsTakenByANewEmployeeAreRefused) {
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
    for (const bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        personnel::HistoryWindow window(*m_people, admin);
        auto* toggle = window.findChild<QCheckBox*>(QStringLiteral("VisSlettede"));
        auto* choice = window.findChild<QComboBox*>(QStringLiteral("SlettetValg"));
        auto* restore = window.findChild<QPushButton*>(QStringLiteral("GjenopprettButton"));
        ASSERT_TRUE(toggle && choice && restore);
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
        EXPECT_EQ(salary, QStringList{admin ? m_before.value(QStringLiteral("FASTLONN"))
                                            : data::HiddenHistoryValue()});
        EXPECT_EQ(restore->isEnabled(), admin);
        if (!admin) continue;
        dialogs.formAnswers.enqueue({true, QString()});
        QTest::mouseClick(restore, Qt::LeftButton);
        EXPECT_EQ(choice->count(), 0);
        ASSERT_FALSE(dialogs.calls.isEmpty());
        EXPECT_TRUE(dialogs.calls.constLast().contains(QStringLiteral("AB er gjenopprettet.")))
            << dialogs.calls.constLast().toStdString();
        EXPECT_TRUE(dialogs.calls.constLast().contains(QStringLiteral("Bildet og passordene")));
        EXPECT_EQ(m_people->fieldByName(QStringLiteral("INITIALER")).asString(),
                  QStringLiteral("AB"));
        toggle->setChecked(false);
        EXPECT_TRUE(choice->isHidden());
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RestoreDeletedTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendName);

}  // namespace
