// demo: a few dozen employees with portraits and some records of the other
// tables, into an empty register unless forced.

#include "tools/demo.h"

#include "db/table.h"
#include "tools/command.h"
#include "tools/toolcontext.h"

namespace tools::commands {

int demo(const Invocation& invocation) {
    Target t = Connect(invocation.options, false);
    db::Table people(*t.session, tableDef(QStringLiteral("Ansatt")));
    people.setDatabaseName(t.alias);
    people.open();
    if (!people.isEmpty() && !invocation.options.force) {
        out() << "demo: Ansatt har allerede " << people.recordCount()
              << " poster; ingenting lagt til (--force legger til likevel)" << Qt::endl;
        return 0;
    }
    people.close();
    for (const QString& line : FillDemoData(*t.session, t.alias))
        out() << "demo: " << line << Qt::endl;
    return 0;
}

}  // namespace tools::commands
