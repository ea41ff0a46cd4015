#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

#include "db/connection.h"
#include "db/engine.h"

// The session: the aliases (databases) the engine reaches, and one open
// connection per database, shared by the tables of that database.
namespace db {

class Session {
  public:
    explicit Session(Engine& engine, const QString& name = QStringLiteral("TarvenorSession"));
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    QString name() const { return m_name; }
    Engine& engine() { return m_engine; }
    bool active() const { return m_active; }
    // Requires an active engine; throws db::Error otherwise.
    void setActive(bool active);

    // Single User: the aliases of the client configuration. TCP/IP: the
    // databases on the server.
    QStringList aliasNames();
    bool isAlias(const QString& name);
    // The alias's name as it is known (letter case), or empty.
    QString resolveAlias(const QString& name);
    // Single User: records the folder and creates the database file there.
    // TCP/IP: creates the database on the server (the folder is unused).
    void addAlias(const QString& name, const QString& folder);
    // True when the alias's database can be opened.
    bool testAlias(const QString& name);

    // The open connection to an alias's database, opened on first use and
    // opened again when it was lost. Throws db::Error when the alias is
    // unknown or the database cannot be opened.
    std::shared_ptr<Connection> connection(const QString& alias);
    // Drops every connection (closing the session, tests).
    void closeConnections();

    // Openings in this process: a table open exclusively excludes every
    // other opener, here and (through the connection's locks) elsewhere.
    bool acquireOpening(const QString& alias, const QString& table, bool exclusive);
    void releaseOpening(const QString& alias, const QString& table, bool exclusive);

  private:
    struct Opening {
        int shared = 0;
        bool exclusive = false;
    };
    Engine& m_engine;
    QString m_name;
    bool m_active = false;
    QHash<QString, std::shared_ptr<Connection>> m_connections;  // by lower-case alias
    QHash<QString, Opening> m_openings;                         // alias/table, lower case
};

// The database file of a Single User alias folder.
QString SingleUserDatabaseFile(const QString& folder);

}  // namespace db
