#include "db/sqlite/sqliteconnection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <string>
#include <utility>

#include "db/collation.h"
#include "db/datetime.h"
#include "db/hiddencolumns.h"
#include "db/types.h"
#include "env/safefile.h"
#include "env/tableerror.h"
#include "env/textfil.h"

namespace db {

namespace {

// An inode number is unique within one file system only, so the device has to match too.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the lock file's name still leads to the file behind fd: a lock
// taken on a file that a closing connection removed meanwhile guards
// nothing.
bool stillNamed(int fd, const QByteArray& path) {
    struct stat held {};
    struct stat named {};
    // lstat looks at the name itself: a symbolic link put in its place has its own inode and does
    // not match. A name that is gone makes lstat fail, which also counts as no longer named.
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 &&
           sameFile(held, named);
}

// A lock file lives as long as someone holds it: the last one out removes
// it, while still holding it alone, so that no empty files pile up.
class FileLock final : public Connection::Lock {
  public:
    // Takes over the descriptor, which must already hold the flock; the destructor closes it.
    FileLock(int fd, QByteArray path) : m_fd(fd), m_path(std::move(path)) {}
    ~FileLock() override {
        // Asking for the exclusive lock without waiting succeeds only when nobody else holds the
        // file, so a remaining holder keeps it. The name is checked first, or a newer lock file of
        // the same name could be removed. Removal comes before unlocking: whoever opened the old
        // file and locks it afterwards finds the name gone and starts over in tryLock().
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(m_fd, m_path))
            ::unlink(m_path.constData());
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }

  private:
    int m_fd;
    QByteArray m_path;
};

// The database and the files SQLite keeps beside it hold every salary:
// only their owner may read them. Files of another user are left alone.
QStringList tightenedFiles(const QString& file) {
    // The write-ahead log holds committed pages not yet copied into the database file, so it is as
    // confidential as the file itself. Names that do not exist are passed over when the open below
    // fails.
    QStringList names = {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")};
    const QFileInfo info(file);
    const QDir folder = info.absoluteDir();
    for (const QString& lock : folder.entryList({info.fileName() + QStringLiteral(".lock-*")},
                                                QDir::Files | QDir::Hidden))
        names << folder.filePath(lock);
    QStringList tightened;
    for (const QString& name : std::as_const(names)) {
        // Checks and change go through one descriptor, so the file examined is the file changed.
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from hanging should
        // the name be a pipe.
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st {};
        // Only files open to group or others are changed and reported. Mode 0644 has 044 within
        // 077 and becomes 0600, while 0600 has nothing there and is left out of the list.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) == 0) {
            tightened << name;
        }
        ::close(fd);
    }
    return tightened;
}

// A new database gets a folder and a file of its owner's alone; SQLite
// gives its journal files the mode of the database file.
void createPrivately(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    if (!env::MakeFolders(folder, 0700))
        throw Error(QStringLiteral("Kan ikke opprette mappen ") + folder);
    // SQLite takes an empty file for a new database, so the file can be made beforehand with mode
    // 0600; left to itself, SQLite would create it with its default mode and the umask. An
    // existing file (EEXIST) is kept as it is and opened later.
    const env::OpenedFile made = env::OpenFileSafely(file, env::OpenIntent::CreateNew, 0600);
    if (made.ok()) {
        ::close(made.fd);
    } else if (made.error != EEXIST) {
        throw Error(QStringLiteral("Kan ikke lage databasen ") + file + QStringLiteral(": ") +
                    made.reason);
    }
}

}  // namespace

namespace {

// SQLite passes lengths in bytes and texts without a guaranteed terminator. Indexes on collated
// columns are stored in the order this gives, so a change in the order would leave existing ones
// wrongly sorted until they are rebuilt.
int compareTexts(void*, int aLength, const void* a, int bLength, const void* b) {
    return collation::compareUtf8(static_cast<const char*>(a), aLength, static_cast<const char*>(b),
                                  bLength);
}

// varorer_contains(text, folded needle): the filter's CONTAINS.
void containsText(sqlite3_context* context, int, sqlite3_value** values) {
    // A null on either side gives null, as SQL's own operators do; in a WHERE the row is then left
    // out.
    if (sqlite3_value_type(values[0]) == SQLITE_NULL ||
        sqlite3_value_type(values[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its length: fetching may convert the value, and the byte count
    // must be that of the UTF-8 form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const int length = sqlite3_value_bytes(values[0]);
    const auto* needle = reinterpret_cast<const char*>(sqlite3_value_text(values[1]));
    // Wraps SQLite's bytes without copying them, so it must not be kept beyond this call.
    const QByteArray folded = QByteArray::fromRawData(needle, sqlite3_value_bytes(values[1]));
    sqlite3_result_int(context, collation::searchContains(text, length, folded) ? 1 : 0);
}

}  // namespace

void RegisterTextCollation(sqlite3* db) {
    collation::require();
    // Collations and functions belong to the connection, not to the database file. Each connection
    // has to register them before it runs a statement that uses them, or SQLite reports them as
    // unknown.
    if (sqlite3_create_collation_v2(db, collation::kName, SQLITE_UTF8, nullptr, compareTexts,
                                    nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(db, collation::kContainsFunction, 2,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   containsText, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw Error(QStringLiteral("Kan ikke registrere sorteringen ") +
                    QString::fromLatin1(collation::kName) + QStringLiteral(": ") +
                    QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString& file,
                                                         const QString& databaseName, bool create,
                                                         int timeoutMs) {
    // Tested ahead of SQLite's own open so that a missing file is reported as DatabaseMissing
    // rather than as a general open error.
    if (!create && !QFileInfo(file).isFile())
        throw Error(QStringLiteral("Databasefilen finnes ikke: ") + file,
                    env::TableError::DatabaseMissing);
    if (const QString reason = env::UnsafeLinkReason(file); !reason.isEmpty())
        throw Error(QStringLiteral("Kan ikke åpne databasen ") + file + QStringLiteral(": ") +
                    reason);
    // Comes after the link check, so that no folder or file is made through a path that check
    // refuses.
    if (create) createPrivately(file);
    for (const QString& name : tightenedFiles(file)) {
        env::WriteLog(QStringLiteral("ADVARSEL: Andre brukere kunne lese ") + name +
                      QStringLiteral("; nå kan bare eieren lese og skrive den"));
    }
    sqlite3* handle = nullptr;
    // Without create, the flags let SQLite open an existing file but not make one. NOMUTEX leaves
    // it to the callers not to use the connection from two threads at once.
    const int flags =
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and has to be
        // closed. When there was no memory even for that, the text comes from the result code, and
        // closing a null handle does nothing.
        const QString reason = handle ? QString::fromUtf8(sqlite3_errmsg(handle))
                                      : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(handle);
        throw Error(QStringLiteral("Kan ikke åpne databasen ") + file + QStringLiteral(": ") +
                    reason);
    }
    // From here the object owns the handle, so a throw from a step below closes the database
    // through the destructor.
    std::unique_ptr<SqliteConnection> c(new SqliteConnection(handle, file, databaseName));
    RegisterTextCollation(handle);
    // Set before the switch to WAL, which needs a lock on the file and may have to wait for
    // another process.
    c->setTimeout(timeoutMs);
    c->query(QStringLiteral("PRAGMA journal_mode=WAL"));
    // With WAL, NORMAL flushes at checkpoints rather than at each commit. A power cut may lose the
    // latest commits but leaves the database consistent.
    c->execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
    c->execute(QStringLiteral("PRAGMA foreign_keys=OFF"));
    // Statement journals of savepoints and sorter spill stay in memory
    // rather than going to temporary files row by row.
    c->execute(QStringLiteral("PRAGMA temp_store=MEMORY"));
    // A checkpoint costs two flushes to disk whatever it copies; with a
    // post writing a few pages (the record, its history row and index),
    // the default of 1000 pages would run one every few hundred posts.
    c->query(QStringLiteral("PRAGMA wal_autocheckpoint=10000"));
    return c;
}

SqliteConnection::SqliteConnection(sqlite3* db, const QString& file, const QString& name)
    : m_db(db), m_file(file), m_name(name) {}

SqliteConnection::~SqliteConnection() {
    // The cached statements go first: sqlite3_close refuses to close a connection that still has
    // unfinalized ones.
    for (sqlite3_stmt* s : std::as_const(m_statements)) sqlite3_finalize(s);
    sqlite3_close(m_db);
}

// Does not return: it turns the connection's latest error into an exception, so it must be called
// before another SQLite call replaces that error. A taken unique or primary key becomes
// UniqueViolationError, so that callers can tell it from other failures; a busy or locked database
// gets its own wording.
void SqliteConnection::fail(const QString& what) const {
    const int code = sqlite3_errcode(m_db);
    QString text = what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db));
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        text = QStringLiteral("Databasen er opptatt (") + text + u')';
    const int extended = sqlite3_extended_errcode(m_db);
    if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY)
        throw UniqueViolationError(text);
    throw Error(text);
}

// The cache key is the exact SQL text, and entries stay until the connection closes. Values should
// therefore go in as parameters: SQL with changing literals adds a statement for each value. The
// same text gives the same statement, so two uses of it must not overlap.
sqlite3_stmt* SqliteConnection::statement(const QString& sql) {
    sqlite3_stmt* s = m_statements.value(sql);
    if (!s) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v3(m_db, text.constData(), static_cast<int>(text.size()),
                               SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
            fail(QStringLiteral("Feil i spørring"));
        }
        m_statements.insert(sql, s);
    }
    return s;
}

sqlite3_stmt* SqliteConnection::prepare(const QString& sql, const QVariantList& params) {
    sqlite3_stmt* s = statement(sql);
    // SQLite reads a parameter left unbound as null, so too few values would otherwise run the
    // statement with silent nulls.
    if (sqlite3_bind_parameter_count(s) != params.size()) {
        throw Error(QStringLiteral("Feil antall parametre i spørring"));
    }
    // SQLite counts parameters from 1, the list from 0.
    for (int i = 0; i < params.size(); ++i) bind(s, i + 1, params[i]);
    return s;
}

void SqliteConnection::bind(sqlite3_stmt* s, int n, const QVariant& v) {
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(s, n);
    } else {
        switch (v.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(s, n, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                rc = sqlite3_bind_int64(s, n, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(s, n, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the local byte
                // array is gone before the statement runs.
                rc = sqlite3_bind_blob64(s, n, bytes.constData(),
                                         static_cast<sqlite3_uint64>(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDateTime:
            case QMetaType::QDate:
            case QMetaType::QTime:
                // Dates and times are stored as real day numbers, so SQL compares and sorts them
                // as numbers. queryRecords() and the row set turn them back with fromDayNumber();
                // query() returns the bare number.
                rc = sqlite3_bind_double(s, n, toDayNumber(toDateTime(v)));
                break;
            // Types without a case of their own are stored as the UTF-8 of their string form.
            default: {
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text64(s, n, text.constData(),
                                         static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            }
        }
    }
    if (rc != SQLITE_OK) {
        sqlite3_reset(s);
        fail(QStringLiteral("Kan ikke binde parameter"));
    }
}

// The reset ends the statement's hold on the database: an unfinished read would keep its snapshot
// open. Clearing the bindings frees the copies of bound texts and pictures, which a cached
// statement would otherwise keep until its next use.
void SqliteConnection::finish(sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

// Returns SQLITE_ROW or SQLITE_DONE and nothing else, so loops need only test for a row. On an
// error the statement is made ready for its next use first; resetting after a failed step reports
// the same error again, so fail() still finds it.
int SqliteConnection::step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        finish(statement);
        fail(QStringLiteral("Databasefeil"));
    }
    return rc;
}

// The type of each value follows what is stored in that cell, not the column's declaration:
// integers come as qint64, reals as double, and dates as the number they are stored as. All rows
// are read before returning, so the cached statement is free again at once.
Rows SqliteConnection::query(const QString& sql, const QVariantList& params) {
    sqlite3_stmt* s = prepare(sql, params);
    Rows rows;
    const int columns = sqlite3_column_count(s);
    while (step(s) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER:
                    row.append(static_cast<qint64>(sqlite3_column_int64(s, c)));
                    break;
                case SQLITE_FLOAT:
                    row.append(sqlite3_column_double(s, c));
                    break;
                case SQLITE_TEXT:
                    row.append(TextFromUtf8(
                        QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                       sqlite3_column_bytes(s, c))));
                    break;
                case SQLITE_BLOB:
                    // Copied, because SQLite's pointer is valid only until the next step or reset.
                    row.append(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, c)),
                                          sqlite3_column_bytes(s, c)));
                    break;
                default:
                    row.append(QVariant());
            }
        }
        rows.append(std::move(row));
    }
    finish(s);
    return rows;
}

// Each column straight into the field's value, without an intermediate one.
Rows SqliteConnection::queryRecords(const QString& sql, const QVariantList& params, int leading,
                                    const QList<FieldType>& types) {
    sqlite3_stmt* s = prepare(sql, params);
    Rows rows;
    const int columns = sqlite3_column_count(s);
    while (step(s) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            // The first columns are plain integers outside the field list. With leading 2, column
            // 3 takes its type from types[1]; a column beyond the list becomes null.
            if (c < leading) {
                row.append(static_cast<qint64>(sqlite3_column_int64(s, c)));
                continue;
            }
            if (sqlite3_column_type(s, c) == SQLITE_NULL || c - leading >= types.size()) {
                row.append(QVariant());
                continue;
            }
            switch (types[c - leading]) {
                case FieldType::Int16:
                case FieldType::UInt16:
                case FieldType::Int32:
                case FieldType::AutoInc:
                    // Here the field's type decides, unlike in query(): whole-number fields come
                    // as int and not as qint64.
                    row.append(static_cast<int>(sqlite3_column_int64(s, c)));
                    break;
                case FieldType::Boolean:
                    row.append(sqlite3_column_int64(s, c) != 0);
                    break;
                case FieldType::Float:
                case FieldType::Currency:
                    row.append(sqlite3_column_double(s, c));
                    break;
                case FieldType::Date:
                case FieldType::Time:
                case FieldType::DateTime:
                    row.append(fromDayNumber(sqlite3_column_double(s, c)));
                    break;
                case FieldType::Picture:
                    row.append(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, c)),
                                          sqlite3_column_bytes(s, c)));
                    break;
                default:
                    row.append(TextFromUtf8(
                        QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                       sqlite3_column_bytes(s, c))));
            }
        }
        rows.append(std::move(row));
    }
    finish(s);
    return rows;
}

namespace {

// Numbers inline, texts and pictures as their bytes in one buffer; values
// are made as queryRecords makes them, when read.
class SqliteRows final : public RowSet {
  public:
    // The cell does not record which union member it holds; the column's field type tells. read()
    // and value() must therefore group the types alike, or value() would read a member that read()
    // did not set.
    struct Cell {
        union {
            qint64 integer = 0;
            double real;
            struct {
                quint32 offset;
                quint32 length;
            } bytes;
        };
        // Cells that read() does not fill, for stored nulls and for columns beyond the type list,
        // stay null.
        bool null = true;
    };
    SqliteRows(int columns, int leading, const QList<FieldType>& types)
        : m_columns(columns), m_leading(leading), m_types(types) {}

    // A number's type and value through the column's value: one call that
    // takes the connection's mutex instead of two (read on this thread only,
    // and never converted, which the library allows of such a value). Texts
    // and pictures go through the column calls, which convert under it.
    void read(sqlite3_stmt* s) {
        for (int c = 0; c < m_columns; ++c) {
            Cell cell;
            sqlite3_value* v = sqlite3_column_value(s, c);
            // Leading columns are not tested for null; a null there reads as 0.
            if (c < m_leading) {
                cell.null = false;
                cell.integer = sqlite3_value_int64(v);
            } else if (sqlite3_value_type(v) != SQLITE_NULL && c - m_leading < m_types.size()) {
                cell.null = false;
                switch (m_types[c - m_leading]) {
                    case FieldType::Int16:
                    case FieldType::UInt16:
                    case FieldType::Int32:
                    case FieldType::AutoInc:
                    case FieldType::Boolean:
                        cell.integer = sqlite3_value_int64(v);
                        break;
                    case FieldType::Float:
                    case FieldType::Currency:
                    case FieldType::Date:
                    case FieldType::Time:
                    case FieldType::DateTime:
                        cell.real = sqlite3_value_double(v);
                        break;
                    case FieldType::Picture:
                        keep(static_cast<const char*>(sqlite3_column_blob(s, c)),
                             sqlite3_column_bytes(s, c), &cell);
                        break;
                    default:
                        keep(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                             sqlite3_column_bytes(s, c), &cell);
                }
            }
            // Null cells are added too: each row must take exactly m_columns cells for at() to
            // find its place.
            m_cells.push_back(cell);
        }
        ++m_rows;
    }

    int rowCount() const override { return m_rows; }
    qint64 integer(int row, int column) const override { return at(row, column).integer; }
    // Hands out a text without copying it: the pointer leads into this row set's buffer and is
    // valid as long as the row set lives. False for leading columns, for fields other than Text
    // and Memo, and for nulls; an empty text gives true with size 0.
    bool textBytes(int row, int column, const char** data, qsizetype* size) const override {
        if (column < m_leading || column - m_leading >= m_types.size()) return false;
        const FieldType type = m_types[column - m_leading];
        if (type != FieldType::Text && type != FieldType::Memo) return false;
        const Cell& cell = at(row, column);
        if (cell.null) return false;
        *data = m_bytes.data() + cell.bytes.offset;
        *size = static_cast<qsizetype>(cell.bytes.length);
        return true;
    }
    QVariant value(int row, int column) const override {
        const Cell& cell = at(row, column);
        // Leading columns keep all 64 bits, where a whole-number field below is given as int.
        if (column < m_leading) return cell.integer;
        if (cell.null) return QVariant();
        switch (m_types[column - m_leading]) {
            case FieldType::Int16:
            case FieldType::UInt16:
            case FieldType::Int32:
            case FieldType::AutoInc:
                return static_cast<int>(cell.integer);
            case FieldType::Boolean:
                return cell.integer != 0;
            case FieldType::Float:
            case FieldType::Currency:
                return cell.real;
            case FieldType::Date:
            case FieldType::Time:
            case FieldType::DateTime:
                return fromDayNumber(cell.real);
            case FieldType::Picture:
                return QByteArray(m_bytes.data() + cell.bytes.offset, cell.bytes.length);
            default:
                return TextFromUtf8(QByteArrayView(m_bytes.data() + cell.bytes.offset,
                                                   static_cast<qsizetype>(cell.bytes.length)));
        }
    }

  private:
    // Rows lie one after another: with 5 columns, row 2, column 3 is cell 2 * 5 + 3 = 13. The
    // factors are widened first so that large results do not overflow int. The indexes are not
    // checked, so callers stay below rowCount() and the column count.
    const Cell& at(int row, int column) const {
        return m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) +
                       static_cast<std::size_t>(column)];
    }
    // Cells keep offsets and not pointers because the buffer may move as it grows. "Ola" followed
    // by "Kari" gives offsets 0 and 3, lengths 3 and 4. An empty value appends nothing, as SQLite
    // may give a null pointer for it.
    void keep(const char* data, int length, Cell* cell) {
        cell->bytes.offset = static_cast<quint32>(m_bytes.size());
        cell->bytes.length = static_cast<quint32>(length);
        if (length > 0) m_bytes.append(data, static_cast<std::size_t>(length));
    }

    int m_columns;
    int m_leading;
    QList<FieldType> m_types;
    int m_rows = 0;
    std::vector<Cell> m_cells;
    std::string m_bytes;
};

}  // namespace

std::shared_ptr<const RowSet> SqliteConnection::queryRowSet(const QString& sql,
                                                            const QVariantList& params, int leading,
                                                            const QList<FieldType>& types) {
    sqlite3_stmt* s = prepare(sql, params);
    // Filled here and returned as const, so the buffer behind textBytes() no longer moves. The
    // rows hold copies, so they do not depend on the statement or the connection afterwards.
    auto rows = std::make_shared<SqliteRows>(sqlite3_column_count(s), leading, types);
    while (step(s) == SQLITE_ROW) rows->read(s);
    finish(s);
    return rows;
}

qint64 SqliteConnection::execute(const QString& sql, const QVariantList& params) {
    sqlite3_stmt* s = prepare(sql, params);
    // Rows the statement may give are passed over; it has to be stepped to the end for its work to
    // be complete.
    while (step(s) == SQLITE_ROW) {
    }
    finish(s);
    return sqlite3_changes64(m_db);
}

std::vector<qint64> SqliteConnection::queryIds(const QString& sql, const QVariantList& params) {
    sqlite3_stmt* s = prepare(sql, params);
    // Takes the first column only, read as an integer; a null there would give 0.
    std::vector<qint64> ids;
    while (step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s, 0));
    finish(s);
    return ids;
}

// Room made once, so that a growing array never holds the ids it has and
// their new place together.
CompactIds SqliteConnection::queryCompactIds(const QString& sql, const QVariantList& params,
                                             const QString& wholeTable) {
    CompactIds ids = roomForRows(wholeTable);
    sqlite3_stmt* s = prepare(sql, params);
    while (step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s, 0));
    finish(s);
    return ids;
}

// The statement stays in the connection's cache; each value is bound
// straight from what the caller holds (SQLITE_TRANSIENT copies it).
class SqliteInsert final : public PreparedInsert {
  public:
    // Borrows the statement from the connection's cache and does not finalize it, so this object
    // must not be used after the connection is gone. Its columns count from 0, hence the + 1 in
    // each bind.
    SqliteInsert(SqliteConnection& c, sqlite3_stmt* s) : m_connection(c), m_statement(s) {}
    void bindNull(int column) override { check(sqlite3_bind_null(m_statement, column + 1)); }
    void bindInteger(int column, qint64 value) override {
        check(sqlite3_bind_int64(m_statement, column + 1, value));
    }
    void bindReal(int column, double value) override {
        check(sqlite3_bind_double(m_statement, column + 1, value));
    }
    void bindText(int column, const char* utf8, qsizetype size) override {
        check(sqlite3_bind_text64(m_statement, column + 1, utf8, static_cast<sqlite3_uint64>(size),
                                  SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void bindBlob(int column, const char* data, qsizetype size) override {
        check(sqlite3_bind_blob64(m_statement, column + 1, data, static_cast<sqlite3_uint64>(size),
                                  SQLITE_TRANSIENT));
    }
    // Goes through the connection's own bind(), so dates and other variants are stored in the same
    // form as parameters of a query.
    void bindValue(int column, const QVariant& stored) override {
        m_connection.bind(m_statement, column + 1, stored);
    }
    qint64 insert() override {
        while (m_connection.step(m_statement) == SQLITE_ROW) {
        }
        // Ready for the next row, but the bindings stay: a column not bound again repeats the
        // value of the row before. Callers must bind each column, with bindNull() where there is
        // no value.
        sqlite3_reset(m_statement);
        return sqlite3_last_insert_rowid(m_connection.m_db);
    }

  private:
    void check(int rc) {
        if (rc == SQLITE_OK) return;
        sqlite3_reset(m_statement);
        m_connection.fail(QStringLiteral("Kan ikke binde parameter"));
    }
    SqliteConnection& m_connection;
    sqlite3_stmt* m_statement;
};

std::unique_ptr<PreparedInsert> SqliteConnection::prepareInsert(const QString& table,
                                                                const QStringList& columns) {
    QStringList names;
    QStringList marks;
    for (const QString& c : columns) {
        names << Dialect::quote(c);
        marks << QStringLiteral("?");
    }
    // SQL has no form with an empty column list, so a row without columns needs DEFAULT VALUES.
    const QString sql =
        QStringLiteral("INSERT INTO ") + Dialect::quote(table) +
        (names.isEmpty()
             ? QStringLiteral(" DEFAULT VALUES")
             : u" (" + names.join(u", ") + QStringLiteral(") VALUES (") + marks.join(u", ") + u')');
    // The statement is shared through the cache: two inserts prepared for the same table and
    // columns would overwrite each other's bindings.
    return std::make_unique<SqliteInsert>(*this, statement(sql));
}

// Builds the SQL and fills params to match its question marks in order. When the number column is
// given without a value, it gets no parameter but is computed in the statement, and numbered tells
// the caller so.
QString SqliteConnection::insertStatement(const QString& table, const QStringList& columns,
                                          const QVariantList& values, const QString& autoIncColumn,
                                          OnTaken onTaken, QVariantList* params,
                                          bool* numbered) const {
    QStringList names;
    QStringList marks;
    QString autoColumn;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // A number the caller supplies is stored as given, like any other column. value(i) gives
        // null past the end of the list, so a missing value counts as none.
        if (!autoIncColumn.isEmpty() && columns[i] == autoIncColumn && values.value(i).isNull()) {
            autoColumn = columns[i];
            continue;
        }
        names << Dialect::quote(columns[i]);
        marks << QStringLiteral("?");
        *params << values.value(i);
    }
    *numbered = !autoColumn.isEmpty();
    QString sql;
    if (autoColumn.isEmpty()) {
        sql = QStringLiteral("INSERT INTO ") + Dialect::quote(table) +
              (names.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                               : u" (" + names.join(u", ") + QStringLiteral(") VALUES (") +
                                     marks.join(u", ") + u')');
    } else {
        // One statement: the next number cannot be taken twice.
        names << Dialect::quote(autoColumn);
        // With 41 as the highest number the new row gets 42. On an empty table MAX is null,
        // COALESCE makes it 0, and the row gets 1; the aggregate yields one row even then, so the
        // SELECT still inserts. A deleted highest number is given out again.
        marks << QStringLiteral("COALESCE(MAX(") + Dialect::quote(autoColumn) +
                     QStringLiteral("), 0) + 1");
        sql = QStringLiteral("INSERT INTO ") + Dialect::quote(table) + u" (" + names.join(u", ") +
              QStringLiteral(") SELECT ") + marks.join(u", ") + QStringLiteral(" FROM ") +
              Dialect::quote(table);
        // The upsert clause needs a WHERE after a SELECT to parse.
        if (onTaken == OnTaken::Skip) sql += QStringLiteral(" WHERE true");
    }
    // SQLite's grammar does not allow this clause after DEFAULT VALUES, which is what a statement
    // without names became.
    if (onTaken == OnTaken::Skip && !names.isEmpty())
        sql += QStringLiteral(" ON CONFLICT DO NOTHING");
    return sql;
}

qint64 SqliteConnection::insertReturning(const QString& table, const QStringList& columns,
                                         const QVariantList& values, const QString& autoIncColumn,
                                         OnTaken onTaken, qint64* autoNumber, const QString& sql,
                                         const QVariantList& params, FollowingQuery following,
                                         Rows* rows) {
    // The query runs after the insert on this connection either way.
    (void)following;
    QVariantList insertParams;
    bool numbered = false;
    const QString insertSql =
        insertStatement(table, columns, values, autoIncColumn, onTaken, &insertParams, &numbered);
    qint64 id = 0;
    if (numbered) {
        // The number the statement gave, without a read of the row.
        const Rows written = query(insertSql + QStringLiteral(" RETURNING ") + kRowIdSql +
                                       QStringLiteral(", ") + Dialect::quote(autoIncColumn),
                                   insertParams);
        // No row came back, so under Skip the new row met a taken key and was left out.
        if (written.isEmpty()) {
            if (onTaken == OnTaken::Skip) return kTaken;
        } else {
            id = written.first().value(0).toLongLong();
            *autoNumber = written.first().value(1).toLongLong();
        }
    } else {
        // The finished SQL is asked rather than onTaken, because an insert of DEFAULT VALUES
        // carries no conflict clause even under Skip.
        const bool skip = insertSql.endsWith(QLatin1String(" ON CONFLICT DO NOTHING"));
        // Has to return before the row id is read: a skipped insert leaves SQLite's last row id
        // unchanged, and an earlier row's id would be taken for this one's.
        if (execute(insertSql, insertParams) == 0 && skip) return kTaken;
        id = sqlite3_last_insert_rowid(m_db);
    }
    // Reached only when the insert was not skipped; for a taken key neither the query runs nor is
    // rows changed.
    if (!sql.isEmpty()) *rows = query(sql, params);
    return id;
}

void SqliteConnection::begin() {
    // Takes the write lock at once, waiting up to the busy timeout. A plain BEGIN would take it at
    // the first write, where a transaction that has already read can be refused without any wait.
    execute(QStringLiteral("BEGIN IMMEDIATE"));
}
void SqliteConnection::commit() {
    execute(QStringLiteral("COMMIT"));
}
void SqliteConnection::rollback() {
    // SQLite ends the transaction by itself after some errors, such as a full disk. ROLLBACK would
    // then fail and hide the first error, so it is sent only while a transaction is open.
    if (!sqlite3_get_autocommit(m_db)) execute(QStringLiteral("ROLLBACK"));
}
bool SqliteConnection::inTransaction() {
    return !sqlite3_get_autocommit(m_db);
}

QStringList SqliteConnection::tableNames() {
    QStringList names;
    // The underscore is a wildcard in LIKE; escaped, it excludes just the names beginning with
    // "sqlite_", which SQLite reserves for itself, and not a table called "sqlitedata".
    for (const QVariantList& row :
         query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                              "LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"))) {
        names << row.value(0).toString();
    }
    return names;
}

QStringList SqliteConnection::columnNames(const QString& table) {
    QStringList names;
    for (const QVariantList& row :
         query(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table})) {
        names << row.value(0).toString();
    }
    return names;
}

namespace {

// A column's collation as declared (BINARY when none is); the type the
// pragmas give leaves it out.
QString declaredCollation(sqlite3* db, const QString& table, const QString& column) {
    // A failed lookup, as for a table or column that does not exist, is answered with BINARY too
    // and not with an error.
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(db, "main", table.toUtf8().constData(),
                                      column.toUtf8().constData(), nullptr, &collation, nullptr,
                                      nullptr, nullptr) != SQLITE_OK ||
        !collation) {
        return QStringLiteral("BINARY");
    }
    return QString::fromUtf8(collation);
}

}  // namespace

QList<Connection::StoredColumn> SqliteConnection::storedColumns(const QString& table) {
    QList<StoredColumn> columns;
    for (const QVariantList& row : query(
             QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"), {table})) {
        // A non-default collation is added to the type, giving "TEXT COLLATE" and its name, so a
        // text column in plain byte order can be told from one in the registered order. BINARY is
        // left out, whatever its letter case.
        StoredColumn column{row.value(0).toString(), row.value(1).toString()};
        const QString collation = declaredCollation(m_db, table, column.name);
        if (collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
            column.type += QStringLiteral(" COLLATE ") + collation;
        columns << column;
    }
    return columns;
}

QList<Connection::StoredIndex> SqliteConnection::storedIndexes(const QString& table) {
    QList<StoredIndex> indexes;
    for (const QVariantList& row : query(QStringLiteral("SELECT name, \"unique\", origin, partial "
                                                        "FROM pragma_index_list(?) ORDER BY name"),
                                         {table})) {
        StoredIndex index;
        index.name = row.value(0).toString();
        index.unique = row.value(1).toLongLong() != 0;
        // SQLite marks the origin "pk" for a primary key, "u" for a UNIQUE constraint and "c" for
        // CREATE INDEX. An INTEGER PRIMARY KEY is the row id itself and has no index to list.
        index.primaryKey = row.value(2).toString() == QLatin1String("pk");
        index.partial = row.value(3).toLongLong() != 0;
        // key = 1 leaves out the columns SQLite adds at the end of an index to find the row, so
        // only the declared ones are listed.
        for (const QVariantList& column :
             query(QStringLiteral("SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?) "
                                  "WHERE key = 1 ORDER BY seqno"),
                   {index.name})) {
            StoredIndexColumn c;
            // A negative cid is the row id or an expression, neither of which is a named column;
            // the name then stays empty.
            if (column.value(0).toLongLong() >= 0) c.name = column.value(1).toString();
            c.descending = column.value(2).toLongLong() != 0;
            c.nullsFirst = !c.descending;  // nulls are the smallest values
            const QString collation = column.value(3).toString();
            // Set only where the index sorts a column otherwise than the column's own collation,
            // so an empty collation means that the two agree.
            if (!c.name.isEmpty() && collation.compare(declaredCollation(m_db, table, c.name),
                                                       Qt::CaseInsensitive) != 0) {
                c.collation = collation;
            }
            index.columns << c;
        }
        indexes << index;
    }
    return indexes;
}

// Does not wait: a null pointer means that another opening holds the table, while an exception
// means that the lock could not be tried. The name is lower-cased before hashing, so all spellings
// of a table share one lock file.
std::unique_ptr<Connection::Lock> SqliteConnection::tryLock(const QString& table, bool exclusive) {
    // Table names may hold any character: the lock file is named by a hash.
    const QByteArray hash =
        QCryptographicHash::hash(table.toLower().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    const QString path = m_file + QStringLiteral(".lock-") + QString::fromLatin1(hash);
    const QByteArray native = QFile::encodeName(path);
    // A closing holder may remove the file between our open and our lock:
    // then the lock is taken again on the file that has the name now.
    for (int round = 0; round < 16; ++round) {
        const env::OpenedFile file = env::OpenFileSafely(path, env::OpenIntent::Reuse, 0600);
        if (!file.ok())
            throw Error(QStringLiteral("Kan ikke lage låsefilen ") + path + QStringLiteral(": ") +
                        file.reason);
        // flock goes with the opened file, and each call opens it anew, so two locks within this
        // process exclude each other just as those of two processes do.
        const bool locked = ::flock(file.fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
        // Asked before the result of the lock is used: on a file that has lost its name, a refusal
        // says as little as a success, so both lead to another round.
        if (stillNamed(file.fd, native)) {
            if (locked) return std::make_unique<FileLock>(file.fd, native);
            ::close(file.fd);
            return nullptr;
        }
        ::close(file.fd);
    }
    // Reached when the file lost its name in each of the 16 rounds; giving up keeps the loop from
    // running on without end.
    throw Error(QStringLiteral("Kan ikke låse ") + path);
}

void SqliteConnection::setTimeout(int milliseconds) {
    // Zero, and a negative value made zero, turns waiting off, so a busy database fails at once.
    // This governs SQLite's own locks; tryLock() does not wait whatever is set here.
    sqlite3_busy_timeout(m_db, std::max(0, milliseconds));
}

}  // namespace db
