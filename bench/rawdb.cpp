/*
 * Runs plain SQL straight through the sqlite3 and libpq C APIs, so that a load, a scan, lookups by
 * key and single-row inserts can be timed on both databases in the same way. openSqlite and
 * openPostgres connect in the constructor and hand back a RawDb; from then on the object works on
 * that one connection, and a failed database call comes out as std::runtime_error. Values travel
 * as Cells: the SQLite side binds them by kind, while the PostgreSQL side turns them into text
 * with textOf, both for COPY and for parameters. The two scans build the same totals, so their
 * results can be compared.
 */
#include "bench/rawdb.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "bench/benchclock.h"
#include "db/connection.h"
#include "db/datetime.h"
#include "db/sqlite/sqliteconnection.h"

namespace bench {
namespace {

// Day 0 of the day numbers, so 1 January 1900 is day 2. SQLite rows hold dates as such numbers,
// and the PostgreSQL scan converts its dates with the same epoch to reach equal sums.
const QDate kEpoch(1899, 12, 30);

// Builds the column list and, when marks is given, the matching VALUES list. For stored fields A
// and B the columns are _rev, A, B and the marks 1,?,?. The revision is a literal, so the first
// parameter belongs to the first stored field, and a row's cells must come in the order of
// storedFields().
QString insertColumns(const db::TableDef& def, QString* marks) {
    QStringList names{QStringLiteral("\"_rev\"")};
    QStringList m{QStringLiteral("1")};
    for (const db::FieldDef* f : def.storedFields()) {
        names << db::Dialect::quote(QString::fromUtf8(f->name));
        m << QStringLiteral("?");
    }
    if (marks) *marks = m.join(u',');
    return names.join(u',');
}

// ---- SQLite ----

class SqliteRaw final : public RawDb {
  public:
    explicit SqliteRaw(const QString& file) {
        // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
        // NOMUTEX leaves out the connection's own locking, so two threads must not use this object
        // at the same time.
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            // The message belongs to the connection, so it is copied before the close. sqlite3
            // usually gives a handle even when opening fails, and that handle has to be closed
            // too; it is null only when there was no memory for it.
            const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + file.toStdString() + ": " + why);
        }
        // Waits up to 10 seconds for another connection's lock before a statement fails as busy.
        sqlite3_busy_timeout(m_db, 10000);
        // sqlite3 keeps collations with the connection and not in the file, so this comes before
        // any SQL that could need one.
        db::RegisterTextCollation(m_db);
        execute(QStringLiteral("PRAGMA journal_mode=WAL"));
        execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    // sqlite3_close refuses while a statement is still open. The Statement objects are locals of
    // the methods here, so they have been finalized by the time this runs.
    ~SqliteRaw() override { sqlite3_close(m_db); }

    QString apiName() const override { return QStringLiteral("sqlite3 C API"); }

    void execute(const QString& sql) override {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = error ? error : "unknown error";
            // The error text is allocated by sqlite3 and must go back through sqlite3_free, after
            // it has been copied.
            sqlite3_free(error);
            throw std::runtime_error("sqlite: " + why + " in " + sql.toStdString());
        }
    }

    // One prepared INSERT is reused for the rows inside one explicit transaction. Without the
    // BEGIN each row would commit on its own, which would dominate the loading time.
    void bulkLoad(const db::TableDef& def, RowMaker& rows) override {
        QString marks;
        const QString columns = insertColumns(def, &marks);
        execute(QStringLiteral("BEGIN"));
        Statement s(*this, QStringLiteral("INSERT INTO ") +
                               db::Dialect::quote(QString::fromUtf8(def.tableName)) + u" (" +
                               columns + QStringLiteral(") VALUES (") + marks + u')');
        // Reused from row to row. The bound texts point into these cells, so they may change only
        // after stepDone has run the insert.
        std::vector<Cell> cells;
        for (qint64 row = 0; row < rows.count(); ++row) {
            rows.make(row, cells);
            s.bind(cells);
            s.stepDone();
        }
        // Finalized before the COMMIT, so that no statement is open when the transaction ends. The
        // destructor's second release does nothing, as the handle is null by then.
        s.release();
        execute(QStringLiteral("COMMIT"));
    }

    // The column numbers count from 0. A null in either summed column reads as 0.0 and so adds
    // nothing to the totals.
    ScanTotals scan(const QString& sql, int numberColumn, int dateColumn) override {
        Statement s(*this, sql);
        ScanTotals totals;
        const int columns = sqlite3_column_count(s.handle);
        std::size_t touched = 0;
        int rc;
        while ((rc = sqlite3_step(s.handle)) == SQLITE_ROW) {
            ++totals.rows;
            touched += touchColumns(s.handle, columns);
            totals.hours += sqlite3_column_double(s.handle, numberColumn);
            // A date column holds days with the time of day as the fraction, so the floor keeps
            // the whole day: 45000.75 counts as 45000.
            totals.days +=
                static_cast<qint64>(std::floor(sqlite3_column_double(s.handle, dateColumn)));
        }
        // The loop ends on any code other than a row; only SQLITE_DONE means that the result was
        // read to its end.
        if (rc != SQLITE_DONE) fail("scan");
        // Keeps the reads of every column from being optimised away.
        if (touched == 1) totals.rows = -totals.rows;
        return totals;
    }

    std::vector<double> seekEach(const QString& sql,
                                 const std::vector<std::string>& keys) override {
        Statement s(*this, sql);
        const int columns = sqlite3_column_count(s.handle);
        std::vector<double> times;
        std::size_t touched = 0;
        for (const std::string& key : keys) {
            // The clock covers binding, the first step and reading the columns; the statement was
            // prepared before the loop. A key without a match is timed as well, since SQLITE_DONE
            // is no error here.
            const Clock::time_point start = Clock::now();
            const std::vector<Cell> cells{Cell::ofText(key)};
            // Resets the statement first, which the previous key may have left standing on a row.
            s.bind(cells);
            const int rc = sqlite3_step(s.handle);
            if (rc == SQLITE_ROW)
                touched += touchColumns(s.handle, columns);
            else if (rc != SQLITE_DONE)
                fail("seek");
            times.push_back(secondsSince(start));
        }
        if (touched == 1) times.push_back(0);
        return times;
    }

    qint64 count(const QString& sql, const std::vector<Cell>& params) override {
        Statement s(*this, sql);
        s.bind(params);
        // A query that gives no row is an error here, whereas the PostgreSQL count answers 0.
        if (sqlite3_step(s.handle) != SQLITE_ROW) fail("count");
        return sqlite3_column_int64(s.handle, 0);
    }

    void insertEach(const QString& sql, const std::vector<std::vector<Cell>>& rows) override {
        Statement s(*this, sql);
        for (const std::vector<Cell>& row : rows) {
            // With no transaction opened by the caller, sqlite3 commits when the insert has
            // finished, so each row pays for its own commit.
            s.bind(row);
            s.stepDone();
        }
    }

    void analyze(const QString&) override {
        // The client layer never analyzes a local database, so the planner
        // works without statistics here too; only the log is folded in.
        execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }

  private:
    // Owns one prepared statement of the connection and finalizes it at the end of the scope, also
    // when an exception passes through. It must not outlive the SqliteRaw it refers to.
    struct Statement {
        Statement(SqliteRaw& owner, const QString& sql) : raw(owner) {
            const QByteArray text = sql.toUtf8();
            if (sqlite3_prepare_v2(raw.m_db, text.constData(), static_cast<int>(text.size()),
                                   &handle, nullptr) != SQLITE_OK) {
                // Throwing here skips the destructor, but nothing is left to free: sqlite3 sets
                // the handle to null when preparing fails.
                raw.fail("prepare " + sql.toStdString());
            }
        }
        ~Statement() { release(); }
        void release() {
            // Finalizing a null handle does nothing, so release may be called more than once.
            sqlite3_finalize(handle);
            handle = nullptr;
        }
        void bind(const std::vector<Cell>& cells) {
            // sqlite3 refuses new values on a statement that has been stepped and not reset. The
            // reset keeps the old values, so a row with fewer cells than marks would run with
            // leftovers from the row before.
            sqlite3_reset(handle);
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const Cell& c = cells[i];
                // Parameters count from 1, the cells from 0.
                const int n = static_cast<int>(i) + 1;
                int rc = SQLITE_OK;
                switch (c.kind) {
                    case Cell::Kind::Null:
                        rc = sqlite3_bind_null(handle, n);
                        break;
                    case Cell::Kind::Integer:
                    case Cell::Kind::Boolean:
                        rc = sqlite3_bind_int64(handle, n, c.integer);
                        break;
                    case Cell::Kind::Real:
                        rc = sqlite3_bind_double(handle, n, c.real);
                        break;
                    case Cell::Kind::Text:
                        // SQLITE_STATIC makes sqlite3 use the text where it lies, without a copy.
                        // The cells must therefore stay alive and unchanged until the statement
                        // has been stepped.
                        rc = sqlite3_bind_text(handle, n, c.text.data(),
                                               static_cast<int>(c.text.size()), SQLITE_STATIC);
                        break;
                    case Cell::Kind::DateTime:
                        // Dates are stored as a day number, the form that scan sums with its
                        // floor; the PostgreSQL side sends the same cell as a timestamp text.
                        rc = sqlite3_bind_double(
                            handle, n,
                            db::toDayNumber(
                                QDateTime(c.date, QTime::fromMSecsSinceStartOfDay(c.msecs))));
                        break;
                }
                if (rc != SQLITE_OK) raw.fail("bind");
            }
        }
        void stepDone() {
            // For statements without a result: a returned row counts as a failure too. The reset
            // afterwards ends the run, which lets an insert outside a transaction commit.
            if (sqlite3_step(handle) != SQLITE_DONE) raw.fail("step");
            sqlite3_reset(handle);
        }
        SqliteRaw& raw;
        sqlite3_stmt* handle = nullptr;
    };

    // Reads every column of the current row the way a client takes it.
    static std::size_t touchColumns(sqlite3_stmt* s, int columns) {
        std::size_t touched = 0;
        for (int c = 0; c < columns; ++c) {
            // Asks for the stored type first and then reads in that type, so sqlite3 has no
            // conversion to do. Nulls fall to the default and add nothing.
            switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER:
                    touched += static_cast<std::size_t>(sqlite3_column_int64(s, c));
                    break;
                case SQLITE_FLOAT:
                    touched += static_cast<std::size_t>(sqlite3_column_double(s, c));
                    break;
                case SQLITE_TEXT:
                    touched += sqlite3_column_text(s, c)[0];
                    // The length is asked for after the text, because sqlite3_column_text may
                    // convert the value and so change its byte count.
                    touched += static_cast<std::size_t>(sqlite3_column_bytes(s, c));
                    break;
                case SQLITE_BLOB:
                    touched += static_cast<std::size_t>(sqlite3_column_bytes(s, c));
                    break;
                default:
                    break;
            }
        }
        return touched;
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("sqlite: " + what + ": " + sqlite3_errmsg(m_db));
    }

    sqlite3* m_db = nullptr;
};

// ---- PostgreSQL ----

// "?" marks as $1, $2, ...; the benchmark's statements hold no "?" in quotes.
QByteArray numberedMarks(const QString& sql) {
    // Numbers the marks from left to right: "a = ? AND b = ?" becomes "a = $1 AND b = $2".
    QByteArray out;
    int n = 0;
    for (const char c : sql.toUtf8()) {
        if (c == '?')
            out += '$' + QByteArray::number(++n);
        else
            out += c;
    }
    return out;
}

// Takes the time as milliseconds since midnight and splits it by division: 45296789 gives
// 12:34:56.789. The ISO order of year, month and day matches the DateStyle set when connecting.
void appendTimestamp(std::string& out, const QDate& date, int msecs) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(),
                  date.month(), date.day(), msecs / 3600000, msecs / 60000 % 60, msecs / 1000 % 60,
                  msecs % 1000);
    out += text;
}

// to_chars writes the shortest digits that read back as the same double, with a point whatever the
// locale. Such a text takes at most 24 characters, so the 32 are enough.
void appendNumber(std::string& out, double v) {
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    out.append(text, r.ptr);
}

void appendNumber(std::string& out, qint64 v) {
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, v);
    out.append(text, r.ptr);
}

// A value in the server's text input form; false for null.
bool textOf(const Cell& c, std::string& out) {
    // The caller's string is emptied first, so one buffer can serve many cells and a null leaves
    // no text of an earlier cell behind.
    out.clear();
    switch (c.kind) {
        case Cell::Kind::Null:
            return false;
        case Cell::Kind::Integer:
            appendNumber(out, c.integer);
            return true;
        case Cell::Kind::Real:
            appendNumber(out, c.real);
            return true;
        case Cell::Kind::Boolean:
            out.push_back(c.integer ? 't' : 'f');
            return true;
        case Cell::Kind::Text:
            out = c.text;
            return true;
        case Cell::Kind::DateTime:
            appendTimestamp(out, c.date, c.msecs);
            return true;
    }
    return false;
}

// Text parameters of one statement; the server infers their types.
struct TextParams {
    // Both vectors get their full size at once because values holds pointers into texts; growing
    // texts later could move the strings and leave the pointers dangling. A null cell becomes a
    // null pointer, which libpq sends as NULL, while an empty text stays an empty string.
    explicit TextParams(const std::vector<Cell>& cells)
        : texts(cells.size()), values(cells.size()) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            values[i] = textOf(cells[i], texts[i]) ? texts[i].c_str() : nullptr;
    }
    int count() const { return static_cast<int>(values.size()); }
    std::vector<std::string> texts;
    std::vector<const char*> values;
};

class PgRaw final : public RawDb {
  public:
    PgRaw(const QString& host, int port, const QString& database, const QString& user,
          const QString& password) {
        // These arrays own the bytes that values points to, so they must live until
        // PQconnectdbParams has returned.
        const QByteArray h = host.toUtf8(), p = QByteArray::number(port), d = database.toUtf8(),
                         u = user.toUtf8(), w = password.toUtf8();
        // Runs in step with values, entry by entry, and both end with a null pointer. UTF8 fits
        // the toUtf8 texts sent later, and the ISO date style gives scan the fixed positions it
        // cuts dates at.
        const char* keys[] = {"host",    "port", "dbname", "user", "password", "client_encoding",
                              "options", nullptr};
        const char* values[] = {h.constData(), p.constData(), d.constData(),          u.constData(),
                                w.constData(), "UTF8",        "-c DateStyle=ISO,YMD", nullptr};
        m_conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(m_conn) != CONNECTION_OK) {
            const std::string why = PQerrorMessage(m_conn);
            // libpq hands out a connection object for a failed attempt too, so it is freed here,
            // after its message has been copied.
            PQfinish(m_conn);
            throw std::runtime_error("libpq: cannot connect: " + why);
        }
    }
    ~PgRaw() override { PQfinish(m_conn); }

    QString apiName() const override { return QStringLiteral("libpq"); }

    void execute(const QString& sql) override {
        check(PQexec(m_conn, sql.toUtf8().constData()), sql);
    }

    // Streams the rows through one COPY, which as a single statement is stored whole or not at
    // all. Each line holds the revision 1 and then the cells, separated by tabs: a null cell
    // followed by the number 5 gives 1, tab, \N, tab, 5.
    void bulkLoad(const db::TableDef& def, RowMaker& rows) override {
        const QString sql = QStringLiteral("COPY ") +
                            db::Dialect::quote(QString::fromUtf8(def.tableName)) + u" (" +
                            insertColumns(def, nullptr) + QStringLiteral(") FROM STDIN");
        PGresult* r = PQexec(m_conn, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COPY_IN) check(r, sql);
        PQclear(r);
        std::string buffer;
        std::string value;
        std::vector<Cell> cells;
        for (qint64 row = 0; row < rows.count(); ++row) {
            rows.make(row, cells);
            buffer += '1';
            for (const Cell& c : cells) {
                buffer += '\t';
                if (!textOf(c, value)) {
                    buffer += "\\N";
                    continue;
                }
                // Tab and line feed separate columns and rows in COPY's text form, and a backslash
                // starts an escape. Unescaped, a text of backslash and N would arrive as a null,
                // and a tab would shift the columns after it.
                for (const char ch : value) {
                    switch (ch) {
                        case '\\':
                            buffer += "\\\\";
                            break;
                        case '\t':
                            buffer += "\\t";
                            break;
                        case '\n':
                            buffer += "\\n";
                            break;
                        case '\r':
                            buffer += "\\r";
                            break;
                        default:
                            buffer += ch;
                    }
                }
            }
            buffer += '\n';
            // Sent once the buffer has passed 1 MiB (1048576 bytes), which keeps memory flat for a
            // load of any length. The test comes after the row's line feed, so a buffer holds
            // whole rows.
            if (buffer.size() > (1 << 20)) flushCopy(buffer);
        }
        flushCopy(buffer);
        if (PQputCopyEnd(m_conn, nullptr) != 1) fail("copy end");
        // PQputCopyEnd only says that the end was sent; whether the server took the rows shows in
        // this result. The loop after it reads until null, which leaves the connection free for
        // the next command.
        check(PQgetResult(m_conn), sql);
        while (PGresult* rest = PQgetResult(m_conn)) PQclear(rest);
    }

    ScanTotals scan(const QString& sql, int numberColumn, int dateColumn) override {
        if (!PQsendQuery(m_conn, sql.toUtf8().constData())) fail("send");
        // Must come right after PQsendQuery and before the first result is fetched. Without it
        // libpq would collect the whole table in memory before giving out the first row.
        if (!PQsetSingleRowMode(m_conn)) fail("single-row mode");
        ScanTotals totals;
        std::size_t touched = 0;
        bool ok = true;
        std::string error;
        while (PGresult* r = PQgetResult(m_conn)) {
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_SINGLE_TUPLE) {
                ++totals.rows;
                touched += touchColumns(r);
                const char* number = PQgetvalue(r, 0, numberColumn);
                double hours = 0;
                // A null has length 0, so nothing is parsed and hours stays 0, the same as in the
                // SQLite scan.
                std::from_chars(number, number + PQgetlength(r, 0, numberColumn), hours);
                totals.hours += hours;
                const char* date = PQgetvalue(r, 0, dateColumn);
                int y = 0, m = 0, d = 0;
                // Cuts by position: "2024-03-05 07:30:00" gives 2024, 3 and 5, and the time is
                // dropped. A null date has length 0 and is passed over.
                if (PQgetlength(r, 0, dateColumn) >= 10) {
                    std::from_chars(date, date + 4, y);
                    std::from_chars(date + 5, date + 7, m);
                    std::from_chars(date + 8, date + 10, d);
                    totals.days += dayNumberOf(QDate(y, m, d));
                }
            } else if (status != PGRES_TUPLES_OK) {
                // Remembered and thrown after the loop, so that the remaining results are still
                // fetched and the connection is not left in the middle of a query.
                ok = false;
                error = PQresultErrorMessage(r);
            }
            PQclear(r);
        }
        if (!ok) throw std::runtime_error("libpq: scan: " + error);
        if (touched == 1) totals.rows = -totals.rows;
        return totals;
    }

    qint64 count(const QString& sql, const std::vector<Cell>& params) override {
        const QByteArray text = numberedMarks(sql);
        const TextParams p(params);
        PGresult* r = PQexecParams(m_conn, text.constData(), p.count(), nullptr, p.values.data(),
                                   nullptr, nullptr, 0);
        // The result is kept because the next line reads it; check frees it itself only when it
        // throws.
        check(r, sql, false);
        const qint64 n = PQntuples(r) > 0 ? std::atoll(PQgetvalue(r, 0, 0)) : 0;
        PQclear(r);
        return n;
    }

    std::vector<double> seekEach(const QString& sql,
                                 const std::vector<std::string>& keys) override {
        const QByteArray text = numberedMarks(sql);
        // Prepared once outside the timing. The name lives as long as the connection, so the
        // DEALLOCATE below makes it free for the next call.
        check(PQprepare(m_conn, "bench_seek", text.constData(), 1, nullptr), sql);
        std::vector<double> times;
        std::size_t touched = 0;
        for (const std::string& key : keys) {
            const Clock::time_point start = Clock::now();
            const char* value = key.c_str();
            PGresult* r = PQexecPrepared(m_conn, "bench_seek", 1, &value, nullptr, nullptr, 0);
            check(r, sql, false);
            if (PQntuples(r) > 0) touched += touchColumns(r);
            PQclear(r);
            times.push_back(secondsSince(start));
        }
        execute(QStringLiteral("DEALLOCATE bench_seek"));
        if (touched == 1) times.push_back(0);
        return times;
    }

    void insertEach(const QString& sql, const std::vector<std::vector<Cell>>& rows) override {
        const QByteArray text = numberedMarks(sql);
        // The count comes from the first row. No parameter types are given, so the server infers
        // them; with no rows the statement is just prepared and dropped again.
        const int params = rows.empty() ? 0 : static_cast<int>(rows.front().size());
        check(PQprepare(m_conn, "bench_insert", text.constData(), params, nullptr), sql);
        for (const std::vector<Cell>& row : rows) {
            const TextParams p(row);
            check(PQexecPrepared(m_conn, "bench_insert", p.count(), p.values.data(), nullptr,
                                 nullptr, 0),
                  sql);
        }
        execute(QStringLiteral("DEALLOCATE bench_insert"));
    }

    void analyze(const QString& table) override {
        // What autovacuum does to a settled table: statistics and the
        // visibility map (index-only scans).
        execute(QStringLiteral("VACUUM ANALYZE ") + db::Dialect::quote(table));
    }

  private:
    // Reads every column of a result's first row the way a client takes it.
    static std::size_t touchColumns(const PGresult* r) {
        std::size_t touched = 0;
        for (int c = 0; c < PQnfields(r); ++c) {
            // Nulls are skipped as in the SQLite version. Reading the first byte of an empty value
            // is fine, because libpq ends each value with a zero byte.
            if (PQgetisnull(r, 0, c)) continue;
            touched += static_cast<unsigned char>(PQgetvalue(r, 0, c)[0]);
            touched += static_cast<std::size_t>(PQgetlength(r, 0, c));
        }
        return touched;
    }

    void flushCopy(std::string& buffer) {
        // Nothing is sent for an empty buffer, as when a load has no rows or the last row has just
        // been flushed.
        if (buffer.empty()) return;
        if (PQputCopyData(m_conn, buffer.data(), static_cast<int>(buffer.size())) != 1)
            fail("copy data");
        buffer.clear();
    }

    // Clears the result unless keep; throws when it failed.
    void check(PGresult* r, const QString& sql, bool clear = true) {
        // A null result, which libpq gives when it runs out of memory or cannot send, counts as a
        // fatal error here; the message then comes from the connection.
        const ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
            const std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn);
            PQclear(r);
            throw std::runtime_error("libpq: " + why + " in " + sql.left(200).toStdString());
        }
        if (clear) PQclear(r);
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("libpq: " + what + ": " + PQerrorMessage(m_conn));
    }

    PGconn* m_conn = nullptr;
};

}  // namespace

qint64 dayNumberOf(const QDate& date) {
    // Negative for days before the epoch. Qt gives 0 when the date is invalid.
    return kEpoch.daysTo(date);
}

std::unique_ptr<RawDb> openSqlite(const QString& file) {
    return std::make_unique<SqliteRaw>(file);
}

std::unique_ptr<RawDb> openPostgres(const QString& host, int port, const QString& database,
                                    const QString& user, const QString& password) {
    return std::make_unique<PgRaw>(host, port, database, user, password);
}

}  // namespace bench
