// A new record posted through a bulk insert: the rules of a post without
// the cursor's work (the keyset, the record cache), which an import of many
// records does not need while it runs.

#include <stdexcept>

#include "db/bulkinsert.h"
#include "db/table.h"

namespace db {

void Table::postThrough(BulkInsert& insert) {
    requireActive();
    if (m_state != TableState::Insert)
        throw std::logic_error("Table::postThrough: no new record to post");
    requireWritable();
    updateRecordFromControls();
    if (m_events.beforePost) m_events.beforePost(*this);
    materialize(m_current);
    m_current.id = insert.insertRecord(m_current.values);
    m_current.revision = 1;
    m_state = TableState::Browse;
    m_modified = false;
    notifyState();
    notifyRecord();
    if (m_events.afterPost) m_events.afterPost(*this);
}

}  // namespace db
