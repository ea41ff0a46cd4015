// Backup and restore of a whole database, on both backends: the tables
// and the change history come back as the backup had them; a database with
// rows is not overwritten unless asked; a writer in another process does
// not make the backup inconsistent; the archive is never written through a
// planted link; a damaged archive changes nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>

#include "backup/backup.h"
#include "data/history.h"
#include "data/schema.h"
#include "db/postgres/pgconnection.h"
#include "db/schemabuilder.h"
#include "db/sqlite/sqliteconnection.h"
#include "db/table.h"
#include "env/safefile.h"
#include "env/settings.h"
#include "tests/db/backendfixture.h"
#include "tests/support/asnobody.h"
#include "tests/support/childtest.h"
#include "tests/support/pgserver.h"

namespace {

using testsupport::Backend;

// The literals hold Norwegian letters as UTF-8, so they are decoded as such. Reading stops at the
// first NUL byte, so binary data must not go through here.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// The lookup result is dereferenced unchecked, so the name must be one that FindTable knows.
const db::TableDef& ansatt() {
    return *data::FindTable(s("Ansatt"));
}

// Pairs of rows, each pair written in one transaction by the writer.
constexpr db::FieldDef kPairFields[] = {
    {.name = "PAR", .type = db::FieldType::Int32},
    {.name = "DEL", .type = db::FieldType::Int32},
};
// PAR numbers the pair and DEL is 1 or 2 within it, so a pair cut in half shows as a PAR with a
// single row.
const db::TableDef kPairs{.objectName = "ParTable", .tableName = "Par", .fields = kPairFields};

// Bulk that makes a backup take a while.
constexpr db::FieldDef kBulkFields[] = {
    {.name = "NR", .type = db::FieldType::Int32},
    {.name = "DATA", .type = db::FieldType::Picture},
};
const db::TableDef kBulk{.objectName = "BulkTable", .tableName = "Bulk", .fields = kBulkFields};

// Every table of the database, each as its rows (every column, as text)
// in order.
using Snapshot = QMap<QString, QList<QStringList>>;

// Reads each table that tableNames() lists into plain text, so that two databases, or one at two
// moments, can be compared with ==. The map compares its keys too: a table missing on one side
// makes the snapshots differ even if it has no rows.
Snapshot snapshot(db::Connection& c) {
    Snapshot tables;
    for (const QString& name : c.tableNames()) {
        QList<QStringList> rows;
        for (const QVariantList& row :
             c.query(QStringLiteral("SELECT * FROM ") + db::Dialect::quote(name))) {
            QStringList values;
            // A null gets its own mark so that it differs from an empty string, and bytes become
            // hex because arbitrary bytes would not survive a conversion to text.
            for (const QVariant& v : row)
                values << (v.isNull() ? s("<null>")
                           : v.typeId() == QMetaType::QByteArray
                               ? QString::fromLatin1(v.toByteArray().toHex())
                               : v.toString());
            rows << values;
        }
        // The SELECT has no ORDER BY, so the database may give the rows in another order after a
        // restore. Sorting leaves only the contents to compare.
        std::sort(rows.begin(), rows.end());
        tables.insert(name, rows);
    }
    return tables;
}

// The fixture gives each test a database of its own with the suite's tables, the history table and
// two settings files. Tests fill it through people(), which records history, and look at it
// through snapshot(), which reads past the table objects.
class BackupTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        // The child process opens its own connection to the parent's database. It gets no world
        // here, so m_world stays null there and connection() and people() must not be called in
        // it.
        if (testsupport::RunningAsChildTest()) return;
        m_world = std::make_unique<testsupport::BackendWorld>(GetParam(), m_env);
        env::SetCurrentUserName(s("OLA"));
        for (const db::TableDef& def : data::SuiteTables()) m_world->create(def);
        data::EnsureHistoryTable(connection());
        QDir().mkpath(m_env.etcFolder());
        testsupport::WriteFileBytes(m_env.etcFolder() + s("TARVENOR.INI"),
                                    "[STANDARD]\r\nFirma=Vårt firma\r\n");
        testsupport::WriteFileBytes(m_env.etcFolder() + s("OLA.INI"), "[STANDARD]\r\nX=1\r\n");
    }
    void TearDown() override {
        // The table was opened on the world's session, so it has to go before the world does. In a
        // child process both pointers are null and the resets do nothing.
        m_people.reset();
        m_world.reset();
    }
    db::Connection& connection() { return *m_world->session().connection(m_world->alias()); }
    // Opens the employee table at the first call and keeps it open until closePeople(). History is
    // armed before the table opens, so changes made through it are recorded. A call after
    // closePeople() opens a new table, which reads the database as it is then.
    db::Table& people() {
        if (!m_people) {
            m_people = std::make_unique<db::Table>(m_world->session(), ansatt());
            m_people->setDatabaseName(m_world->alias());
            data::ArmHistory(*m_people);
            m_people->open();
        }
        return *m_people;
    }
    void closePeople() { m_people.reset(); }
    // Employees with every kind of value the COPY form has to carry.
    void addPeople() {
        // The length is given because the bytes contain a NUL: without it the array would end
        // after four bytes instead of ten.
        const QByteArray picture("\x89PNG\0\r\n\\\x01\xff", 10);
        // The note has a line break, a tab and a backslash, which are the characters that
        // PostgreSQL's COPY text form must escape.
        add(s("AB"), s("Åse Bø"), s("linje 1\nlinje 2\t\\ «sitat»"), picture);
        // A null note and no picture leave both fields unset, so the backup also has nulls to
        // carry.
        add(s("CD"), s("Ola Ødegård"), QString(), QByteArray());
        add(s("EF"), s("Zoë Ærø"), s("notat"), QByteArray(3000, 'x'));
        people().first();
        people().edit();
        people().fieldByName(s("NAVN")).setValue(s("Åse Bø-Li"));
        people().post();
        // The highest number taken, by one who left before the backup.
        add(s("XY"), s("Borte"), QString(), QByteArray());
        // A failed ASSERT leaves only this function, not the test that called it. Callers
        // therefore wrap addPeople() in ASSERT_NO_FATAL_FAILURE. After the removal three employees
        // are left, with four inserts, one edit and one delete behind them.
        ASSERT_TRUE(people().findKey({s("XY")}));
        people().remove();
    }
    void add(const QString& initials, const QString& name, const QString& note,
             const QByteArray& picture) {
        people().append();
        people().fieldByName(s("INITIALER")).setValue(initials);
        people().fieldByName(s("NAVN")).setValue(name);
        // A null note leaves the field untouched, while an empty but non-null one would be set.
        // For pictures, empty and null are treated alike.
        if (!note.isNull()) people().fieldByName(s("NOTAT")).setValue(note);
        if (!picture.isEmpty()) people().fieldByName(s("BILDE")).setValue(picture);
        people().fieldByName(s("START")).setValue(QDateTime(QDate(2019, 3, 14), QTime(0, 0)));
        people().post();
    }
    // An edit, a delete and a new employee: history rows of all three.
    void changeEverything() {
        people().first();
        people().edit();
        people().fieldByName(s("NAVN")).setValue(s("Endret"));
        people().post();
        // Goes to the first record again, since the position after a post is not relied on. Of AB,
        // CD and EF one is removed and GH is added, so there are three employees as before: a
        // comparison by row count would not notice the change, only one by contents.
        people().first();
        people().remove();
        add(s("GH"), s("Ny Person"), s("ny"), QByteArray());
        closePeople();
    }
    QString archive(const char* name = "kopi.tar") { return m_env.root() + u'/' + s(name); }
    QString settingsFolder() { return m_env.etcFolder(); }

    // Members are destroyed in reverse order, so the table goes first, then the world, and last
    // the environment whose folders the world was given.
    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    std::unique_ptr<db::Table> m_people;
};

// Each TEST_P below runs once for each of the two backends, and BackendName makes the test's
// suffix.
INSTANTIATE_TEST_SUITE_P(Backends, BackupTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::BackendName);

TEST_P(BackupTest, BackupChangeRestoreGivesEveryTableBackHistoryIncluded) {
    ASSERT_NO_FATAL_FAILURE(addPeople());
    closePeople();
    const Snapshot before = snapshot(connection());
    // Without history rows the comparison after the restore would say nothing about the history,
    // so the test stops here if there are too few.
    ASSERT_GE(before.value(QString::fromLatin1(data::kHistoryTable)).size(), 4);
    const backup::BackupSummary done =
        backup::WriteBackup(m_world->session(), m_world->alias(), archive(), settingsFolder());
    EXPECT_EQ(done.settings, QStringList({s("OLA.INI"), s("TARVENOR.INI")}));
    // The summary's count is compared with the rows of the snapshot, less those of
    // sqlite_sequence, SQLite's own table of the highest numbers given out. On PostgreSQL value()
    // finds no such table and gives an empty list, so nothing is subtracted.
    EXPECT_EQ(done.rows, [&] {
        qint64 n = 0;
        for (const auto& rows : before) n += rows.size();
        return n - before.value(s("sqlite_sequence")).size();
    }());
    // lstat looks at the name itself and would not follow a link. The mask 07777 drops the file
    // type and keeps the permission, setuid, setgid and sticky bits.
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(archive()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, env::NewDataFileMode(m_env.root()));

    changeEverything();
    // Makes sure there is something to undo; otherwise a restore that did nothing would pass.
    ASSERT_NE(snapshot(connection()), before);
    const backup::RestoreSummary restored = backup::RestoreBackup(
        m_world->session(), m_world->alias(), archive(), true, settingsFolder());
    EXPECT_EQ(restored.problems, QStringList());
    EXPECT_EQ(restored.settingsKept, QStringList());
    EXPECT_EQ(snapshot(connection()), before);

    // A new record after the restore takes a number none had before it:
    // the history of a deleted employee stays its own.
    const qint64 highest = connection()
                               .query(s("SELECT max(\"_rid\") FROM \"Ansatt\""))
                               .value(0)
                               .value(0)
                               .toLongLong();
    // Worked through: if the three employees hold numbers 1 to 3 and the removed XY had 4, highest
    // is 3 and the new one must get more than 4. A restore that set the counter from the rows
    // alone would give out 4 again, and XY's history would seem to belong to the new employee.
    add(s("IJ"), s("Etter"), QString(), QByteArray());
    closePeople();
    EXPECT_GT(connection()
                  .query(s("SELECT max(\"_rid\") FROM \"Ansatt\""))
                  .value(0)
                  .value(0)
                  .toLongLong(),
              highest + 1);
}

TEST_P(BackupTest, RestoreIntoAnEmptyDatabaseWithTheSettingsFiles) {
    ASSERT_NO_FATAL_FAILURE(addPeople());
    closePeople();
    const Snapshot before = snapshot(connection());
    backup::WriteBackup(m_world->session(), m_world->alias(), archive(), settingsFolder());

    // A second database of the same kind beside the first, with its own session and alias.
    testsupport::BackendWorld fresh(GetParam(), m_env);
    // As `init` leaves it: the tables there, empty.
    for (const db::TableDef& def : data::SuiteTables()) fresh.create(def);
    // Nothing in the test makes this folder, so the restore has to.
    const QString otherSettings = m_env.root() + s("/andre-innstillinger");
    const backup::RestoreSummary restored =
        backup::RestoreBackup(fresh.session(), fresh.alias(), archive(), false, otherSettings);
    EXPECT_EQ(restored.problems, QStringList());
    EXPECT_EQ(restored.settingsWritten, QStringList({s("OLA.INI"), s("TARVENOR.INI")}));
    EXPECT_EQ(snapshot(*fresh.session().connection(fresh.alias())), before);
    // Compared as bytes, so the line ends and the non-ASCII letter must come back unchanged too.
    EXPECT_EQ(testsupport::ReadFileBytes(otherSettings + s("/TARVENOR.INI")),
              testsupport::ReadFileBytes(settingsFolder() + s("TARVENOR.INI")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(otherSettings + s("/OLA.INI")).constData(), &st), 0);
    // Restored settings are readable and writable by their owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_P(BackupTest, ANonEmptyDatabaseIsRefusedWithoutReplace) {
    ASSERT_NO_FATAL_FAILURE(addPeople());
    closePeople();
    backup::WriteBackup(m_world->session(), m_world->alias(), archive(), settingsFolder());
    changeEverything();
    const Snapshot changed = snapshot(connection());
    // Changed after the backup, so that a refused restore which still wrote the settings files
    // would be seen.
    testsupport::WriteFileBytes(settingsFolder() + s("OLA.INI"), "endret");
    try {
        backup::RestoreBackup(m_world->session(), m_world->alias(), archive(), false,
                              settingsFolder());
        // Reached only when nothing was thrown. An exception of a type other than db::Error is not
        // caught here and fails the test by itself.
        ADD_FAILURE() << "restored over a database with rows";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(s("er ikke tom"))) << e.text().toStdString();
        // The message must also name the option that allows the overwriting.
        EXPECT_TRUE(e.text().contains(s("--replace"))) << e.text().toStdString();
    }
    EXPECT_EQ(snapshot(connection()), changed);
    EXPECT_EQ(testsupport::ReadFileBytes(settingsFolder() + s("OLA.INI")), QByteArray("endret"));
}

TEST_P(BackupTest, ADamagedOrCutArchiveIsRefusedAndChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(addPeople());
    closePeople();
    backup::WriteBackup(m_world->session(), m_world->alias(), archive(), settingsFolder());
    changeEverything();
    const Snapshot changed = snapshot(connection());
    const QByteArray whole = testsupport::ReadFileBytes(archive());
    QByteArray flipped = whole;
    // A tar header takes 512 bytes, so offset 600 is byte 88 of the first member's data, provided
    // the member is longer than that. The XOR flips one bit, so the byte surely differs. The
    // header's checksum does not cover the data, so only a check of the contents can find this.
    flipped[600] = static_cast<char>(flipped[600] ^ 0x20);  // in the first member's data
    QByteArray header = whole;
    header[10] = 'Q';  // the first header's name: its checksum no longer holds
    // A tar archive ends with two zero blocks of 512 bytes, 1024 in all. Without them the members
    // are still whole, so the restore has to notice the missing end itself.
    const QList<std::pair<const char*, QByteArray>> damaged = {
        {"cut in a member", whole.left(whole.size() / 2)},
        {"cut before its end blocks", whole.left(whole.size() - 1024)},
        {"one byte changed", flipped},
        {"a damaged header", header},
        {"empty", QByteArray()},
        {"not an archive", QByteArray("[STANDARD]\r\nX=1\r\n")},
    };
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        const QString file = archive("skadet.tar");
        QFile::remove(file);
        testsupport::WriteFileBytes(file, bytes);
        try {
            // Replacing is allowed here, so the refusal must come from the archive's state and not
            // from the rows in the database.
            backup::RestoreBackup(m_world->session(), m_world->alias(), file, true,
                                  settingsFolder());
            ADD_FAILURE() << "a damaged archive was restored";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.text().startsWith(s("Sikkerhetskopien ")) &&
                        e.text().contains(s("er skadet eller ufullstendig")))
                << e.text().toStdString();
        }
        // Checked after each case, so that a partial restore is reported under the name of the
        // damage that caused it.
        EXPECT_EQ(snapshot(connection()), changed);
    }
}

// A writer in another process adds pairs of rows, each pair in one
// transaction, all through the backup: the backup has both rows of a pair
// or neither.
TEST_P(BackupTest, AWriterInAnotherProcessLeavesTheBackupConsistent) {
    // The same test runs in two processes. The child takes this branch and writes pairs; the
    // parent skips it, starts the child and makes the backup meanwhile. The connection details
    // come through environment variables set by the parent.
    if (testsupport::RunningAsChildTest()) {
        std::unique_ptr<db::Connection> c;
        if (GetParam() == Backend::Sqlite) {
            c = db::SqliteConnection::open(qEnvironmentVariable("VARORER_TEST_FILE"), s("Test"),
                                           false, 10000);
        } else {
            c = db::PgConnect(db::PgParams{qEnvironmentVariable("VARORER_TEST_HOST"),
                                           qEnvironmentVariable("VARORER_TEST_PORT").toInt(),
                                           qEnvironmentVariable("VARORER_TEST_DB"),
                                           qEnvironmentVariable("VARORER_TEST_USER"),
                                           qEnvironmentVariable("VARORER_TEST_PASSWORD"),
                                           10000,
                                           {}});
        }
        // Both inserts are in one transaction, so another connection sees two rows of a pair or
        // none. The backup must keep that.
        const auto writePair = [&](int pair) {
            c->begin();
            c->insert(s("Par"), {s("PAR"), s("DEL")}, {pair, 1});
            c->insert(s("Par"), {s("PAR"), s("DEL")}, {pair, 2});
            c->commit();
        };
        int pair = 0;
        // Twenty pairs are committed before the parent is told, so its first count is at least 40
        // rows.
        for (; pair < 20; ++pair) writePair(pair);
        testsupport::TellParent(s("ready"));
        // Until the parent's backup is done: it makes the stop file then.
        for (; pair < 200000; ++pair) {
            // Writes before looking for the stop file, so at least one pair follows the ready
            // line. The loop's upper limit ends the child even if the file never appears.
            writePair(pair);
            if (::access(QFile::encodeName(qEnvironmentVariable("VARORER_TEST_STOP")).constData(),
                         F_OK) == 0)
                break;
        }
        // The break comes before ++pair, and pairs are numbered from 0: stopping at 57 means 58
        // pairs written.
        testsupport::TellParent(QStringLiteral("pairs %1").arg(pair + 1));
        // The rest is the parent's part and needs the world, which the child does not have.
        return;
    }
    m_world->create(kPairs);
    m_world->create(kBulk);
    {
        db::Connection& c = connection();
        c.begin();
        // 300 rows of 40000 bytes make 12 MB, so that the writer has time to commit while the
        // backup runs. The modulo keeps the fill byte between a and z.
        for (int i = 0; i < 300; ++i)
            c.insert(s("Bulk"), {s("NR"), s("DATA")}, {i, QByteArray(40000, char('a' + i % 26))});
        c.commit();
    }
    const QString stop = m_env.root() + s("/stopp");
    QMap<QString, QString> variables{{s("VARORER_TEST_STOP"), stop}};
    if (GetParam() == Backend::Sqlite) {
        variables.insert(s("VARORER_TEST_FILE"),
                         dynamic_cast<db::SqliteConnection&>(connection()).file());
    } else {
        testsupport::PgServer& server = testsupport::PgServer::shared();
        variables.insert(s("VARORER_TEST_HOST"), server.host());
        variables.insert(s("VARORER_TEST_PORT"), QString::number(server.port()));
        variables.insert(s("VARORER_TEST_DB"), m_world->alias());
        variables.insert(s("VARORER_TEST_USER"), server.user());
        variables.insert(s("VARORER_TEST_PASSWORD"), server.password());
    }
    testsupport::ChildTest writer(variables);
    // The backup must not start before the child is writing, or there would be nothing concurrent
    // to test.
    ASSERT_TRUE(writer.waitForLine(s("ready"))) << writer.output().toStdString();
    // Counts rows, not pairs: 20 pairs give 40. The sum taken from the restored database below is
    // in rows as well.
    const auto pairsNow = [&] {
        return connection().query(s("SELECT count(*) FROM \"Par\"")).value(0).value(0).toLongLong();
    };
    // The two counts bracket the backup. The stop file is written after the second one, so the
    // writer is still at work when it is taken, unless it has reached its limit.
    const qint64 atStart = pairsNow();
    backup::WriteBackup(m_world->session(), m_world->alias(), archive(), settingsFolder());
    const qint64 atEnd = pairsNow();
    testsupport::WriteFileBytes(stop, "stopp");
    const testsupport::ChildRun run = writer.finish();
    ASSERT_TRUE(run.passed()) << run.output.toStdString();

    testsupport::BackendWorld fresh(GetParam(), m_env);
    backup::RestoreBackup(fresh.session(), fresh.alias(), archive(), false,
                          m_env.root() + s("/andre"));
    db::Connection& restored = *fresh.session().connection(fresh.alias());
    const db::Rows counts = restored.query(
        s("SELECT \"PAR\", count(*), min(\"DEL\"), max(\"DEL\") FROM \"Par\" GROUP BY \"PAR\""));
    qint64 rows = 0;
    // Two rows with smallest DEL 1 and largest 2 can only be one of each. A pair caught half
    // written would give a count of 1.
    for (const QVariantList& row : counts) {
        EXPECT_EQ(row.value(1).toInt(), 2) << "pair " << row.value(0).toInt();
        EXPECT_EQ(row.value(2).toInt(), 1);
        EXPECT_EQ(row.value(3).toInt(), 2);
        rows += row.value(1).toInt();
    }
    // The copy is of one moment while the writer wrote.
    EXPECT_GE(rows, atStart);
    // Rows committed after the second count cannot be in the backup, and those committed before
    // the first must be.
    EXPECT_LE(rows, atEnd);
    EXPECT_EQ(restored.query(s("SELECT count(*) FROM \"Bulk\"")).value(0).value(0).toInt(), 300);
    // If the count had stood still, the checks above would prove nothing about a concurrent
    // writer.
    EXPECT_GT(atEnd, atStart) << "the writer did not write during the backup";
}

// A backup goes back into a database of its own kind only.
TEST(BackupKinds, ALocalBackupIsRefusedOnAServer) {
    testsupport::TempEnvironment environment;
    testsupport::BackendWorld local(Backend::Sqlite, environment);
    local.create(ansatt());
    const QString file = environment.root() + s("/lokal.tar");
    backup::WriteBackup(local.session(), local.alias(), file, environment.etcFolder());
    testsupport::BackendWorld server(Backend::Postgres, environment);
    try {
        // Replacing is allowed and the server's database has no tables, so what remains to refuse
        // is the kind of the backup.
        backup::RestoreBackup(server.session(), server.alias(), file, true,
                              environment.etcFolder());
        ADD_FAILURE() << "a local backup went onto a server";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(s("kan bare legges tilbake"))) << e.text().toStdString();
    }
    // The refusal must come before any table is made.
    EXPECT_EQ(server.session().connection(server.alias())->tableNames(), QStringList());
}

// The archive is made at its name only: another user's link planted there
// is refused, and what it points to stays as it was.
TEST(BackupFile, APlantedLinkIsRefusedAndItsTargetUntouched) {
    const char* const folderVariable = "VARORER_TEST_FOLDER";
    testsupport::TempEnvironment environment;
    // The test runs twice. The parent, as root, lays out the folders and the link, starts itself
    // again as nobody and checks the target afterwards; the child makes the backups.
    if (!testsupport::RunningAsNobodyChild()) {
        if (!testsupport::CanRunAsNobody())
            GTEST_SKIP() << "needs root and runuser to run as nobody";
        const QString base = environment.root() + s("/plant");
        testsupport::MakePlantingGround(base);
        testsupport::WriteFileBytes(base + s("/home/viktig"), "nobody's own file");
        // The target belongs to the user who makes the backup, so file permissions would not stop
        // a write through the link. Only the refusal protects it.
        testsupport::GiveToNobody(base + s("/home/viktig"));
        testsupport::PlantOthersLink(base + s("/home/viktig"), base + s("/shared/kopi.tar"));
        const testsupport::ChildRun child =
            testsupport::RunCurrentTestAsNobody({{QString::fromLatin1(folderVariable), base}});
        ASSERT_TRUE(child.passed()) << child.output.toStdString();
        EXPECT_EQ(testsupport::ReadFileBytes(base + s("/home/viktig")),
                  QByteArray("nobody's own file"));
        // The link must still be there: the backup may neither follow it nor put its own file in
        // its place.
        EXPECT_TRUE(QFileInfo(base + s("/shared/kopi.tar")).isSymLink());
        return;
    }
    const QString base = qEnvironmentVariable(folderVariable);
    // The child has its own environment and database; only the folder with the link is shared with
    // the parent.
    testsupport::BackendWorld world(Backend::Sqlite, environment);
    world.create(ansatt());
    try {
        backup::WriteBackup(world.session(), world.alias(), base + s("/shared/kopi.tar"),
                            environment.etcFolder());
        ADD_FAILURE() << "the backup went through a planted link";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().startsWith(s("Kan ikke lage sikkerhetskopien")))
            << e.text().toStdString();
    }
    // A name that is free is written, with the mode of a data file there.
    const QString free = base + s("/shared/egen.tar");
    backup::WriteBackup(world.session(), world.alias(), free, environment.etcFolder());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(free).constData(), &st), 0);
    // lstat does not follow links, so this also shows that the name is a file itself.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

// The tool's commands, end to end on a local database.
TEST(BackupTool, BackupAndRestoreCommands) {
    testsupport::TempEnvironment environment;
    const QString tool = QStringLiteral(VARORER_BINARY_DIR "/tools/varorer-db");
    // Runs the tool in the test's folder and gives its exit code. Error output is merged into
    // standard output, so text holds the messages of failed commands too.
    const auto run = [&](const QStringList& args, QString* output = nullptr) {
        QProcess p;
        p.setWorkingDirectory(environment.root());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, args);
        p.waitForFinished(60000);
        if (output) *output = QString::fromUtf8(p.readAll());
        return p.exitCode();
    };
    const QString folder = environment.root() + s("/db");
    const QString file = environment.root() + s("/kopi.tar");
    QString text;
    ASSERT_EQ(run({s("--help")}, &text), 0);
    EXPECT_TRUE(text.contains(s("  backup FIL ")) && text.contains(s("  restore FIL ")) &&
                text.contains(s("--replace")))
        << text.toStdString();
    ASSERT_EQ(run({s("--folder"), folder, s("init")}), 0);
    ASSERT_EQ(run({s("--folder"), folder, s("demo")}, &text), 0) << text.toStdString();
    ASSERT_EQ(run({s("--folder"), folder, s("backup"), file}, &text), 0) << text.toStdString();
    EXPECT_TRUE(text.startsWith(s("backup: "))) << text.toStdString();
    // The file is never overwritten.
    EXPECT_EQ(run({s("--folder"), folder, s("backup"), file}, &text), 1);
    EXPECT_TRUE(text.contains(s("Kan ikke lage sikkerhetskopien"))) << text.toStdString();
    // The demo rows are in the database, so the restore without --replace must be refused.
    EXPECT_EQ(run({s("--folder"), folder, s("restore"), file}, &text), 1);
    EXPECT_TRUE(text.contains(s("er ikke tom"))) << text.toStdString();
    ASSERT_EQ(run({s("--folder"), folder, s("restore"), file, s("--replace")}, &text), 0)
        << text.toStdString();
    EXPECT_TRUE(text.contains(s("check: alle tabeller stemmer"))) << text.toStdString();
    // Into a new database; a damaged file makes none.
    const QString other = environment.root() + s("/ny");
    testsupport::WriteFileBytes(environment.root() + s("/kuttet.tar"),
                                testsupport::ReadFileBytes(file).left(5000));
    // The archive has to be checked before the database is made: a folder left behind here would
    // fail the check below, and the next restore would no longer start from nothing.
    EXPECT_EQ(run({s("--folder"), other, s("--alias"), s("Ny"), s("restore"),
                   environment.root() + s("/kuttet.tar")},
                  &text),
              1);
    EXPECT_TRUE(text.contains(s("er skadet eller ufullstendig"))) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(other));
    // No --replace is needed, since there is no database in the folder yet.
    ASSERT_EQ(run({s("--folder"), other, s("--alias"), s("Ny"), s("restore"), file}, &text), 0)
        << text.toStdString();
    QString a;
    QString b;
    run({s("--folder"), folder, s("export-csv"), s("Ansatt")}, &a);
    run({s("--folder"), other, s("--alias"), s("Ny"), s("export-csv"), s("Ansatt")}, &b);
    EXPECT_EQ(a, b);
    // The exit codes of the two exports are not looked at, so equal output alone could be two
    // empty texts. The size shows that there were rows to compare.
    EXPECT_GT(a.size(), 1000);
}

}  // namespace
