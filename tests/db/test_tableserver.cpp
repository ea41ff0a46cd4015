// db::Table with the PostgreSQL server going away in the middle of a session.

#include <gtest/gtest.h>

#include "db/datasource.h"
#include "db/table.h"
#include "tests/db/backendfixture.h"
#include "tests/db/testtables.h"
#include "tests/support/pgserver.h"
#include "tests/support/scripteddialogs.h"

namespace {

using db::Table;
using db::TableState;
using testsupport::Backend;

// The server going away in the middle of a session: errors, never a crash,
// and the next opening connects again.
TEST(ServerLost, OperationsFailAndTheNextOpeningReconnects) {
    testsupport::TempEnvironment environment;
    testsupport::BackendWorld world(Backend::Postgres, environment);
    world.create(testtables::kPerson);
    Table t(world.session(), testtables::kPerson);
    t.setDatabaseName(world.alias());
    t.open();
    t.append();
    t.fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Før"));
    t.post();

    testsupport::PgServer::shared().stop();
    t.append();
    t.fieldByName(QStringLiteral("NAVN")).setValue(QStringLiteral("Under"));
    EXPECT_THROW(t.post(), db::Error);
    EXPECT_EQ(t.state(), TableState::Insert);
    t.cancel();
    EXPECT_THROW(t.refresh(), db::Error);
    t.close();
    EXPECT_THROW(t.open(), db::Error);

    testsupport::PgServer::shared().restart();
    t.open();
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("Før"));
}

// With the server gone, a detail that follows its master fails on its own:
// the master's moves and its closing succeed, the detail's failure is
// reported, and no record of another master stays in view.
TEST(ServerLost, TheDetailsFailureStaysOutOfTheMastersOperations) {
    testsupport::TempEnvironment environment;
    environment.openSettingsAndLog();
    testsupport::ScriptedDialogs dialogs;
    testsupport::BackendWorld world(Backend::Postgres, environment);
    world.create(testtables::kPerson);
    world.create(testtables::kLine);
    Table people(world.session(), testtables::kPerson);
    people.setDatabaseName(world.alias());
    people.setIndexName(QStringLiteral("INITIALER"));
    people.open();
    for (const auto& [initials, age] : {std::pair{"AN", 1}, std::pair{"BB", 2}}) {
        people.append();
        people.fieldByName(QStringLiteral("INITIALER")).setValue(QString::fromLatin1(initials));
        people.fieldByName(QStringLiteral("ALDER")).setValue(age);
        people.post();
    }
    db::DataSource source;
    source.setTable(&people);
    Table lines(world.session(), testtables::kLine);
    lines.setDatabaseName(world.alias());
    lines.setMasterSource(&source, QStringLiteral("ALDER"), QStringLiteral("PERSON"));
    lines.open();
    for (const int person : {1, 2}) {
        lines.append();
        lines.fieldByName(QStringLiteral("PERSON")).setValue(person);
        lines.post();
    }
    people.first();
    ASSERT_EQ(lines.recordCount(), 1);

    testsupport::PgServer::shared().stop();
    EXPECT_NO_THROW(people.next());  // the record is read already; the detail asks the server
    EXPECT_EQ(people.fieldByName(QStringLiteral("INITIALER")).asString(), QStringLiteral("BB"));
    EXPECT_TRUE(lines.isEmpty());
    ASSERT_EQ(dialogs.errorWindows.size(), 1);
    EXPECT_EQ(dialogs.errorWindows[0].firstLine,
              QStringLiteral("Feil under oppdatering av tabellen"));
    EXPECT_EQ(dialogs.errorWindows[0].secondLine, QStringLiteral("Linjer"));
    // Without a master record the detail asks nothing, so the closing is clean.
    EXPECT_NO_THROW(people.close());
    EXPECT_FALSE(people.active());
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(dialogs.errorWindows.size(), 1);
    testsupport::PgServer::shared().restart();
}

}  // namespace
