#pragma once

#include <QString>
#include <memory>

#include "db/connection.h"

namespace db {

class Session;

// A table's hold on its stored table while it is open: the session's
// opening (which excludes other openers in this process) and the
// connection's lock (which excludes them elsewhere), shared or exclusive.
// Both are let go when it goes, the lock first.
class TableOpening {
  public:
    // Takes both, or neither: throws db::Error with `busyText` when another
    // holder prevents one.
    TableOpening(Session& session, Connection& connection, const QString& alias,
                 const QString& storedName, bool exclusive, const QString& busyText);
    ~TableOpening();
    TableOpening(const TableOpening&) = delete;
    TableOpening& operator=(const TableOpening&) = delete;

    // The mode taken, which holds until the table closes.
    bool exclusive() const { return m_exclusive; }

  private:
    Session& m_session;
    QString m_alias;
    QString m_storedName;
    bool m_exclusive;
    std::unique_ptr<Connection::Lock> m_lock;
};

}  // namespace db
