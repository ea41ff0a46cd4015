// The automatic copy at the end of the day: one a day, the newest N of our
// own copies kept, nothing else in the folder touched, and a planted link
// among the old copies neither followed nor removed.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "backup/autobackup.h"
#include "backup/backup.h"
#include "data/schema.h"
#include "tests/db/backendfixture.h"
#include "tests/support/asnobody.h"

namespace {

using testsupport::Backend;

// Turns a literal into a QString as UTF-8, which keeps the expected file names below short.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// A fixed date makes the expected names independent of the clock. It lies just after New Year, so
// the old copies fall on both sides of a change of year.
const QDate kToday(2027, 1, 2);

// Lists plain and system files but no directories, sorted by name so that a whole folder can be
// compared with one fixed list.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Each rejected name is one step away from the pattern: unpadded month and day, a character after
// the end, one before the start, and the manual copy's name. The last check asks the real manual
// name as well, so a manual copy cannot be counted among the automatic ones.
TEST(AutomaticBackupNames, OnlyTheAutomaticPatternCounts) {
    struct Case {
        const char* name;
        bool automatic;
    };
    const Case cases[] = {
        {"autokopi-2027-01-02.tar", true},
        {"autokopi-2027-1-2.tar", false},
        {"autokopi-2027-01-02.tar~", false},
        {"xautokopi-2027-01-02.tar", false},
        {"sikkerhetskopi-2027-01-02-1645.tar", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backup::IsAutomaticBackupName(s(c.name)), c.automatic) << c.name;
    EXPECT_EQ(backup::AutomaticBackupName(kToday), s("autokopi-2027-01-02.tar"));
    EXPECT_FALSE(
        backup::IsAutomaticBackupName(backup::ManualBackupName(QDateTime(kToday, QTime(16, 45)))));
}

TEST(AutomaticBackup, OnceADayAndTheNewestKept) {
    testsupport::TempEnvironment environment;
    testsupport::BackendWorld world(Backend::Sqlite, environment);
    world.create(*data::FindTable(s("Ansatt")));
    const QString folder = environment.root() + s("/backup");
    QDir().mkpath(folder);
    // The manual copy is older than the automatic ones, so it would be the first to go if age
    // alone decided.
    for (const char* name :
         {"autokopi-2026-12-28.tar", "autokopi-2026-12-30.tar", "autokopi-2027-01-01.tar",
          "sikkerhetskopi-2026-11-01-1200.tar", "notat.txt"})
        testsupport::WriteFileBytes(folder + u'/' + s(name), "old");

    // Today's copy counts towards the two that are kept. Of 12-28, 12-30, 01-01 and the new 01-02,
    // the last two stay, and the removed ones are reported newest first.
    const backup::AutomaticBackup first =
        backup::WriteAutomaticBackup(world.session(), world.alias(), folder, 2, kToday);
    EXPECT_EQ(first.written, folder + s("/autokopi-2027-01-02.tar"));
    EXPECT_EQ(first.removed,
              (QStringList{s("autokopi-2026-12-30.tar"), s("autokopi-2026-12-28.tar")}));
    EXPECT_EQ(entries(folder),
              (QStringList{s("autokopi-2027-01-01.tar"), s("autokopi-2027-01-02.tar"),
                           s("notat.txt"), s("sikkerhetskopi-2026-11-01-1200.tar")}));
    EXPECT_NO_THROW(backup::VerifyBackup(first.written));

    // The same day again: no second copy.
    const QDateTime written = QFileInfo(first.written).lastModified();
    const backup::AutomaticBackup again =
        backup::WriteAutomaticBackup(world.session(), world.alias(), folder, 2, kToday);
    // An empty written path is how the call says that it made no copy; the unchanged modification
    // time shows that the existing one was not written over.
    EXPECT_TRUE(again.written.isEmpty());
    EXPECT_TRUE(again.removed.isEmpty());
    EXPECT_EQ(QFileInfo(first.written).lastModified(), written);
}

TEST(AutomaticBackup, APlantedLinkAmongTheOldCopiesIsNotFollowed) {
    const char* const folderVariable = "VARORER_TEST_FOLDER";
    testsupport::TempEnvironment environment;
    // The body runs in two processes. The first plants the files and starts this same test again
    // as nobody; the second skips this block and does the backup below, finding the folder through
    // the environment variable.
    if (!testsupport::RunningAsNobodyChild()) {
        if (!testsupport::CanRunAsNobody())
            GTEST_SKIP() << "needs root and runuser to run as nobody";
        const QString base = environment.root() + s("/plant");
        testsupport::MakePlantingGround(base);
        testsupport::WriteFileBytes(base + s("/home/viktig"), "nobody's own file");
        testsupport::GiveToNobody(base + s("/home/viktig"));
        // The oldest "copy" is another user's link to nobody's file.
        testsupport::PlantOthersLink(base + s("/home/viktig"),
                                     base + s("/shared/autokopi-2020-01-01.tar"));
        const testsupport::ChildRun child =
            testsupport::RunCurrentTestAsNobody({{QString::fromLatin1(folderVariable), base}});
        ASSERT_TRUE(child.passed()) << child.output.toStdString();
        // These checks read what the child left behind: the linked file unchanged, both links
        // still in place, the ordinary old copy gone and today's copy a regular file.
        EXPECT_EQ(testsupport::ReadFileBytes(base + s("/home/viktig")),
                  QByteArray("nobody's own file"));
        EXPECT_TRUE(QFileInfo(base + s("/shared/autokopi-2020-01-01.tar")).isSymLink());
        EXPECT_TRUE(QFileInfo(base + s("/shared/autokopi-2019-01-01.tar")).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(base + s("/shared/autokopi-2026-12-31.tar")));
        EXPECT_TRUE(QFileInfo(base + s("/shared/autokopi-2027-01-02.tar")).isFile());
        return;
    }
    const QString shared = qEnvironmentVariable(folderVariable) + s("/shared");
    testsupport::BackendWorld world(Backend::Sqlite, environment);
    world.create(*data::FindTable(s("Ansatt")));
    testsupport::WriteFileBytes(shared + s("/autokopi-2026-12-31.tar"), "old");
    // A link of nobody's own by the name of an old copy is not a copy either.
    ASSERT_TRUE(QFile::link(qEnvironmentVariable(folderVariable) + s("/home/viktig"),
                            shared + s("/autokopi-2019-01-01.tar")));
    // With one copy to keep, today's is that one, so the regular file of 2026-12-31 goes. The
    // links of 2019 and 2020 are older still, yet must not be reported as removed.
    const backup::AutomaticBackup done =
        backup::WriteAutomaticBackup(world.session(), world.alias(), shared, 1, kToday);
    EXPECT_EQ(done.removed, QStringList{s("autokopi-2026-12-31.tar")});
}

}  // namespace
