#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QMap>
#include <QString>

#include "tests/support/childtest.h"

// Permission cases need an unprivileged user: the tests run as root, for
// whom permission bits do not hold. A test runs its own body again as user
// nobody in a child copy of the test program, alone (--gtest_filter):
//
//   if (!testsupport::RunningAsNobodyChild()) {
//       ... prepare files, GiveToNobody(...) ...
//       const testsupport::ChildRun child = testsupport::RunCurrentTestAsNobody({{"NAME", path}});
//       ASSERT_TRUE(child.passed()) << child.output;
//       ... check from outside ...
//       return;
//   }
//   ... the body, as nobody, reading its paths from the environment ...
namespace testsupport {

// True in the copy that RunCurrentTestAsNobody started.
bool RunningAsNobodyChild();
// Whether this process can start a child as nobody (it runs as root, and
// runuser and the user exist). A test that needs it skips, saying so,
// otherwise.
bool CanRunAsNobody();

// Runs the current test again in a child as nobody, with these variables
// added to this process's environment. Waits up to two minutes.
ChildRun RunCurrentTestAsNobody(const QMap<QString, QString>& environment = {});

uid_t NobodyUid();
gid_t NobodyGid();
// Gives path itself (a link itself, not its target) to the user and group.
void SetOwner(const QString& path, uid_t uid, gid_t gid);
// Hands path and everything below it to nobody, and lets nobody pass through
// the folders above it (search permission for others where it is missing).
void GiveToNobody(const QString& path);
void LetNobodyReach(const QString& path);

// Another user than root and nobody (daemon), who plants links.
uid_t OtherUid();
// A place to plant in: <base>/shared, a folder all may write to with the
// sticky bit (as /tmp), and <base>/home, nobody's own.
void MakePlantingGround(const QString& base);
// A link at link to target, owned by OtherUid(), that nobody can reach.
void PlantOthersLink(const QString& target, const QString& link);
// The usual planting: a planting ground at base, nobody's own file
// home/<file> holding content, and another user's link to it at
// shared/<link>.
void PlantLinkToNobodysFile(const QString& base, const QString& file, const QString& link,
                            const QByteArray& content);

}  // namespace testsupport
