#pragma once

#include <QByteArray>
#include <QString>

#include "db/session.h"

namespace tools {

// A portrait for an employee: a drawn head and shoulders on a coloured
// ground with the initials, as JPEG. Needs a Gui application object.
QByteArray DemoPortrait(const QString& initials, int seed);

// Fills a database that has the suite's tables with a few dozen plausible
// employees and some rows in the other tables. Returns what was added, one
// line a table. Throws db::Error.
QStringList FillDemoData(db::Session& session, const QString& alias);

}  // namespace tools
