// check and upgrade: the stored tables against their declarations.

#include "data/schema.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "tools/command.h"
#include "tools/toolcontext.h"

namespace tools::commands {

// Compares the tables of data::SuiteTables() with the stored ones, or brings the stored ones up to
// date. Both commands print a line for each finding or change and then a summary. check returns 1
// when anything deviates, so that a script can act on it, while upgrade returns 0 whether or not
// it had something to do.
int check(const Invocation& invocation) {
    Target t = Connect(invocation.options, false);
    auto c = t.session->connection(t.alias);
    QStringList problems;
    for (const db::TableDef& def : data::SuiteTables()) problems << db::CheckTable(*c, def);
    for (const QString& p : problems) out() << p << Qt::endl;
    out() << "check: "
          << (problems.isEmpty() ? QStringLiteral("alle tabeller stemmer")
                                 : QString::number(problems.size()) + QStringLiteral(" avvik"))
          << Qt::endl;
    return problems.isEmpty() ? 0 : 1;
}

int upgrade(const Invocation& invocation) {
    Target t = Connect(invocation.options, false);
    auto c = t.session->connection(t.alias);
    // Holds addresses, not copies, so the declarations must outlive the call to UpgradeTables.
    QList<const db::TableDef*> defs;
    for (const db::TableDef& def : data::SuiteTables()) defs << &def;
    const QStringList done = db::UpgradeTables(*c, defs);
    for (const QString& line : done) out() << "upgrade: " << line << Qt::endl;
    out() << "upgrade: "
          << (done.isEmpty() ? QStringLiteral("ingenting å gjøre, alle tabeller er oppdatert")
                             : QString::number(done.size()) + QStringLiteral(" endringer"))
          << Qt::endl;
    return 0;
}

}  // namespace tools::commands
