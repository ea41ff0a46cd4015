// init: the suite's tables in the database, those missing made.

#include "data/history.h"
#include "data/schema.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "tools/command.h"
#include "tools/toolcontext.h"

namespace tools::commands {

int init(const Invocation& invocation) {
    Target t = Connect(invocation.options, true);
    auto c = t.session->connection(t.alias);
    int created = 0;
    for (const db::TableDef& def : data::SuiteTables()) {
        if (!db::StoredTableName(*c, QString::fromUtf8(def.tableName)).isEmpty()) continue;
        db::CreateTable(*c, def);
        ++created;
    }
    // Made by the owner now, so that roles with table rights alone can post.
    data::EnsureHistoryTable(*c);
    out() << "init: " << created << " tabeller laget i " << t.alias << Qt::endl;
    return 0;
}

}  // namespace tools::commands
