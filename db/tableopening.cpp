#include "db/tableopening.h"

#include "db/session.h"
#include "db/types.h"

namespace db {

TableOpening::TableOpening(Session& session, Connection& connection, const QString& alias,
                           const QString& storedName, bool exclusive, const QString& busyText)
    : m_session(session), m_alias(alias), m_storedName(storedName), m_exclusive(exclusive) {
    if (!m_session.acquireOpening(m_alias, m_storedName, m_exclusive)) throw Error(busyText);
    // The destructor does not run for a constructor that throws.
    try {
        m_lock = connection.tryLock(m_storedName, m_exclusive);
        if (!m_lock) throw Error(busyText);
    } catch (...) {
        m_session.releaseOpening(m_alias, m_storedName, m_exclusive);
        throw;
    }
}

TableOpening::~TableOpening() {
    m_lock.reset();
    m_session.releaseOpening(m_alias, m_storedName, m_exclusive);
}

}  // namespace db
