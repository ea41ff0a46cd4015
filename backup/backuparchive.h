#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "db/session.h"

// The parts that backup/backup.cpp and backup/restore.cpp share: the archive
// (a POSIX ustar tar of regular files, written and read here), the settings
// files, and a libpq connection of its own for COPY.
typedef struct pg_conn PGconn;
struct sqlite3;

namespace backup {

inline constexpr char kManifestName[] = "varorer-backup.json";
inline constexpr char kSqliteMember[] = "database/tarvenor.db";
inline constexpr int kFormat = 1;

[[noreturn]] void Fail(const QString& text);

// Writes members one after the other into an open file. A member of unknown
// size is streamed and its header written again once the size is known.
// Every member's size and SHA-256 are kept for the description.
class TarWriter {
  public:
    explicit TarWriter(int fd) : m_fd(fd) {}
    void add(const QString& name, const QByteArray& bytes);
    void begin(const QString& name);
    void write(const char* data, qsizetype size);
    void end();
    // The description as the last member, the end blocks, and fsync.
    void finish(QJsonObject manifest);

  private:
    void put(const char* data, qsizetype size);
    void header(const QString& name, qint64 size, qint64 at);
    int m_fd;
    qint64 m_offset = 0;
    QString m_name;
    qint64 m_headerAt = -1;
    qint64 m_size = 0;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    QJsonObject m_members;
};

// Reads the archive whole into folder (one file per member, under its
// name) and checks it: the tar structure, every member against the
// description's size and digest, nothing missing or left over. Gives the
// description. A damaged or cut archive throws db::Error.
QJsonObject ReadArchive(const QString& path, const QString& folder);

// A sqlite3 connection of its own, closed when it goes.
class SqliteHandle {
  public:
    SqliteHandle(const QString& file, int flags);
    ~SqliteHandle();
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;
    sqlite3* get() const { return m_db; }
    QString error() const;

  private:
    sqlite3* m_db = nullptr;
};

// Copies the whole database from one connection to the other with the
// online backup API, in one step; what stands in its way is tried again
// until the time-out. Throws db::Error starting with what.
void CopySqliteDatabase(sqlite3* from, sqlite3* to, int timeoutMs, const QString& what);

// The settings folder: the one given, else the one the program uses.
QString SettingsFolder(const QString& given);
// The settings files of the folder taken into a backup: the .ini files and
// the key file, regular files of this user only.
QStringList SettingsFiles(const QString& folder);

// A libpq connection of its own to the alias's database on the engine's
// server, as the session's user.
class PgCopyLink {
  public:
    PgCopyLink(db::Session& session, const QString& alias);
    ~PgCopyLink();
    PgCopyLink(const PgCopyLink&) = delete;
    PgCopyLink& operator=(const PgCopyLink&) = delete;

    void exec(const QString& sql);
    // Text values; a null is a null QString. $1, $2 ... for the parameters.
    QList<QStringList> rows(const QString& sql, const QStringList& params = {});
    // COPY ... TO STDOUT: each piece of data to sink.
    void copyOut(const QString& sql, const std::function<void(const char*, qsizetype)>& sink);
    // COPY ... FROM STDIN from the file.
    void copyIn(const QString& sql, const QString& file);

  private:
    [[noreturn]] void fail(const QString& what) const;
    PGconn* m_conn = nullptr;
    QString m_database;
};

}  // namespace backup
