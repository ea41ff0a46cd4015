// Restoring a backup of backup/backup.h into a database.

#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>

#include "backup/backup.h"
#include "backup/backuparchive.h"
#include "data/schema.h"
#include "db/schemabuilder.h"
#include "db/sqlite/sqliteconnection.h"
#include "db/types.h"
#include "env/safefile.h"

namespace backup {

namespace {

QString backendText(const QString& backend) {
    return backend == QLatin1String("sqlite") ? QStringLiteral("lokal (SQLite)")
                                              : QStringLiteral("PostgreSQL");
}

// Decides which tables restorePostgres may drop besides those named in the backup: names with the
// prefix in any letter case, and names data::FindTable knows. A table that matches neither and is
// not in the backup stays as it is.
bool suiteOrLayerTable(const QString& name) {
    if (name.startsWith(QLatin1String("_varorer_"), Qt::CaseInsensitive)) return true;
    return data::FindTable(name) != nullptr;
}

// The refusal of a database that has rows.
void refuseNonEmpty(const QString& alias, const QStringList& withRows) {
    Fail(QStringLiteral("Databasen %1 er ikke tom (%2 har poster); sikkerhetskopien legges bare "
                        "tilbake i en tom database, eller over innholdet med --replace")
             .arg(alias, withRows.join(QStringLiteral(", "))));
}

// The tables with rows, the index catalogue left out: `init` fills it.
QStringList tablesWithRows(db::Connection& c, const QStringList& tables) {
    // The result keeps the order of the given list. One row is enough to settle each table, so
    // LIMIT 1 keeps the query cheap on large ones.
    QStringList found;
    for (const QString& name : tables) {
        if (name.compare(QLatin1String(db::kIndexCatalog), Qt::CaseInsensitive) == 0) continue;
        if (!c.query(QStringLiteral("SELECT 1 FROM ") + db::Dialect::quote(name) +
                     QStringLiteral(" LIMIT 1"))
                 .isEmpty())
            found << name;
    }
    return found;
}

// The source is checked in full, then the target for rows, and the target is written last, so a
// refusal or a damaged copy leaves it as it was. The copy replaces the whole database file, which
// is why tables outside the suite count as content here too, unlike in restorePostgres.
void restoreSqlite(db::Session& session, const QString& alias, const QString& work, bool replace) {
    const QString copy = work + QStringLiteral("/") + QLatin1String(backup::kSqliteMember);
    if (!QFileInfo(copy).isFile()) Fail(QStringLiteral("Sikkerhetskopien mangler databasefilen"));
    backup::SqliteHandle source(copy, SQLITE_OPEN_READWRITE);
    // An index that uses a custom collation can be checked only on a connection that has it, so
    // this comes before the integrity check.
    db::RegisterTextCollation(source.get());
    {
        // A sound database answers with the single row "ok"; otherwise the first row describes
        // damage and goes into the message. When the statement cannot be prepared or stepped, the
        // connection's error text becomes the verdict, which also ends in refusal.
        sqlite3_stmt* check = nullptr;
        QString verdict;
        if (sqlite3_prepare_v2(source.get(), "PRAGMA integrity_check", -1, &check, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW)
            verdict =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
        else
            verdict = source.error();
        // Finalized before Fail, which does not return. The verdict is already a copy, since
        // SQLite's column text is gone after this call; a null statement is a harmless no-op.
        sqlite3_finalize(check);
        if (verdict != QLatin1String("ok"))
            Fail(QStringLiteral("Databasen i sikkerhetskopien er skadet: ") + verdict);
    }
    const std::shared_ptr<db::Connection> c = session.connection(alias);
    const auto* local = dynamic_cast<db::SqliteConnection*>(c.get());
    if (!local) Fail(QStringLiteral("Databasen er ikke en lokal database"));
    // Taken now because the connection it comes from is closed before the target is opened again
    // by path.
    const QString target = local->file();
    QStringList tables;
    // SQLite's own tables are left out: sqlite_sequence can keep rows when every user table is
    // empty, and would make an empty database look used.
    for (const QString& name : c->tableNames()) {
        if (!name.startsWith(QLatin1String("sqlite_"))) tables << name;
    }
    const QStringList withRows = tablesWithRows(*c, tables);
    if (!withRows.isEmpty() && !replace) refuseNonEmpty(alias, withRows);
    // The session's connection holds statements of the tables that go.
    session.closeConnections();
    backup::SqliteHandle destination(target, SQLITE_OPEN_READWRITE);
    backup::CopySqliteDatabase(source.get(), destination.get(), session.engine().timeoutMs(),
                               QStringLiteral("Kan ikke legge tilbake databasen ") + target);
}

// Works on a link of its own: old tables are dropped, then each table is created, filled and has
// its sequences set, and indexes and constraints follow when all rows are in. Only tables named in
// the backup or known to suiteOrLayerTable are looked at, so other tables may have rows without a
// refusal.
void restorePostgres(db::Session& session, const QString& alias, const QString& work,
                     const QJsonArray& tables, bool replace) {
    // Runs on the session's connection, not on the link below, so it is not part of the
    // transaction and a rollback there does not undo it. It comes first because table definitions
    // may name the collation.
    session.connection(alias)->ensureTextCollation();
    backup::PgCopyLink pg(session, alias);
    // One transaction: a failure anywhere leaves the database as it was
    // (the connection's end rolls it back).
    pg.exec(QStringLiteral("BEGIN"));
    // SET LOCAL lasts until the transaction ends, so it must follow BEGIN. The date order decides
    // how the server reads ambiguous text: 01/02/03 is 3 February 2001 under YMD, but 2 January
    // 2003 under MDY.
    pg.exec(QStringLiteral("SET LOCAL DateStyle = 'ISO, YMD'"));
    pg.exec(QStringLiteral("SET LOCAL extra_float_digits = 3"));
    QSet<QString> restored;
    for (const QJsonValue t : tables)
        restored << t.toObject().value(QStringLiteral("name")).toString();
    QStringList present;
    // Ordinary and partitioned tables of the current schema; views are not listed and therefore
    // never dropped here.
    for (const QStringList& row : pg.rows(QStringLiteral(
             "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
             "n.oid = c.relnamespace WHERE n.nspname = current_schema() AND c.relkind IN "
             "('r', 'p') ORDER BY c.oid"))) {
        if (restored.contains(row[0]) || suiteOrLayerTable(row[0])) present << row[0];
    }
    QStringList withRows;
    for (const QString& name : std::as_const(present)) {
        if (name.compare(QLatin1String(db::kIndexCatalog), Qt::CaseInsensitive) == 0) continue;
        // EXISTS always gives one row with one value, which arrives as the text "t" or "f", so the
        // indexing needs no check.
        if (pg.rows(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + db::Dialect::quote(name) +
                    u')')[0][0] == QLatin1String("t"))
            withRows << name;
    }
    if (!withRows.isEmpty() && !replace) refuseNonEmpty(alias, withRows);
    // All in one statement, so that ties between them need no order; others'
    // objects that depend on them (a view) make the restore fail instead of
    // going silently.
    if (!present.isEmpty()) {
        QStringList quoted;
        for (const QString& name : std::as_const(present)) quoted << db::Dialect::quote(name);
        pg.exec(QStringLiteral("DROP TABLE ") + quoted.join(QStringLiteral(", ")));
    }
    // Statements held back until every table is filled. Indexes go to the front and constraints to
    // the end: table A with indexes a1, a2 and constraint ka, then B with b1 and kb, gives b1, a2,
    // a1, ka, kb. A foreign key can thus refer to a table that comes later in the backup.
    QStringList later;
    for (const QJsonValue value : tables) {
        const QJsonObject t = value.toObject();
        const QString name = t.value(QStringLiteral("name")).toString();
        // One statement each (the server takes no more in a call), and only
        // of the kinds a backup writes, for this table.
        const QString create = t.value(QStringLiteral("create")).toString();
        if (!create.startsWith(QStringLiteral("CREATE TABLE ") + db::Dialect::quote(name) +
                               QStringLiteral(" (")))
            Fail(QStringLiteral("Sikkerhetskopien er skadet: definisjonen av ") + name);
        pg.exec(create);
        QStringList quoted;
        // The columns are named in COPY so that the data follows the backup's column list and not
        // the order in the table.
        for (const QJsonValue column : t.value(QStringLiteral("columns")).toArray())
            quoted << db::Dialect::quote(column.toString());
        const QString member = t.value(QStringLiteral("member")).toString();
        // The path is joined to the work folder below, so it must stay under tables/ in the
        // unpacked archive.
        if (!member.startsWith(QLatin1String("tables/")) || member.contains(QLatin1String("..")))
            Fail(QStringLiteral("Sikkerhetskopien er skadet: ukjent del ") + member);
        pg.copyIn(QStringLiteral("COPY ") + db::Dialect::quote(name) + QStringLiteral(" (") +
                      quoted.join(QStringLiteral(", ")) + QStringLiteral(") FROM STDIN"),
                  work + u'/' + member);
        for (const QJsonValue s : t.value(QStringLiteral("sequences")).toArray()) {
            const QJsonObject sequence = s.toObject();
            // pg_get_serial_sequence parses its first argument as an identifier, which needs
            // quoting to keep its case, but takes the column name literally. With last_value 41
            // and a step of 1, the next number is 42 when is_called is true and 41 when it is
            // false.
            pg.rows(QStringLiteral("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence($1, "
                                   "$2), $3::bigint, $4::boolean)"),
                    {db::Dialect::quote(name), sequence.value(QStringLiteral("column")).toString(),
                     sequence.value(QStringLiteral("last_value")).toString(),
                     sequence.value(QStringLiteral("is_called")).toString()});
        }
        // Ties an index to this table. It is searched for inside the statement because the index's
        // own name stands before it.
        const QString on =
            QStringLiteral(" ON ") + db::Dialect::quote(name) + QStringLiteral(" USING ");
        for (const QJsonValue ix : t.value(QStringLiteral("indexes")).toArray()) {
            const QString index = ix.toString();
            if (!(index.startsWith(QLatin1String("CREATE INDEX ")) ||
                  index.startsWith(QLatin1String("CREATE UNIQUE INDEX "))) ||
                !index.contains(on))
                Fail(QStringLiteral("Sikkerhetskopien er skadet: en indeks på ") + name);
            later.prepend(index);  // indexes before the constraints that need them
        }
        for (const QJsonValue k : t.value(QStringLiteral("constraints")).toArray()) {
            const QString constraint = k.toString();
            if (!constraint.startsWith(QStringLiteral("ALTER TABLE ") + db::Dialect::quote(name) +
                                       QStringLiteral(" ADD CONSTRAINT ")))
                Fail(QStringLiteral("Sikkerhetskopien er skadet: en regel på ") + name);
            later.append(constraint);
        }
    }
    for (const QString& statement : std::as_const(later)) pg.exec(statement);
    // The drops and the new tables take effect together here; a failure in any earlier statement
    // keeps the old tables.
    pg.exec(QStringLiteral("COMMIT"));
    session.closeConnections();
}

// The settings files: missing ones are written, existing ones replaced
// only when asked.
void restoreSettings(const QString& work, const QJsonArray& names, const QString& folder,
                     bool replace, RestoreSummary& summary) {
    // Without settings in the backup the folder is not even created.
    if (names.isEmpty()) return;
    if (!env::MakeFolders(folder, 0700)) Fail(QStringLiteral("Kan ikke opprette mappen ") + folder);
    for (const QJsonValue value : names) {
        const QString name = value.toString();
        // Only plain file names are accepted; an empty name, a path or a name with a leading dot,
        // ".." included, is passed over without a note in the summary.
        if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.')) continue;
        QFile in(work + QStringLiteral("/settings/") + name);
        if (!in.open(QIODevice::ReadOnly))
            Fail(QStringLiteral("Sikkerhetskopien mangler innstillingsfilen ") + name);
        const QByteArray bytes = in.readAll();
        const QString target = QDir(folder).filePath(name);
        // exists() follows links and is false for one whose target is gone, so isSymLink() makes
        // such a link count as present too.
        if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
            // An existing file does not stop the restore, as rows in the database do; it is kept
            // and reported.
            if (!replace) {
                summary.settingsKept << name;
                continue;
            }
            const env::FileWriteResult written = env::WriteFileSafely(target, bytes);
            if (!written.written())
                Fail(QStringLiteral("Kan ikke skrive %1: %2").arg(target, written.message));
        } else {
            // Readable and writable by the owner alone, since the key file can be among these.
            const env::OpenedFile made =
                env::OpenFileSafely(target, env::OpenIntent::CreateNew, 0600);
            if (!made.ok()) Fail(QStringLiteral("Kan ikke skrive %1: %2").arg(target, made.reason));
            // A short write counts as a failure.
            const bool ok = ::write(made.fd, bytes.constData(),
                                    static_cast<size_t>(bytes.size())) == bytes.size();
            // close stands first in the condition so that the descriptor is released even after a
            // failed write, and its own error counts as well.
            if (::close(made.fd) != 0 || !ok) Fail(QStringLiteral("Kan ikke skrive ") + target);
        }
        summary.settingsWritten << name;
    }
}

}  // namespace

// Returning normally is the success. The unpacked files vanish with the temporary folder, and no
// database is opened: SQLite's integrity check belongs to restoreSqlite.
void VerifyBackup(const QString& path) {
    QTemporaryDir work;
    if (!work.isValid())
        Fail(QStringLiteral("Kan ikke lage en midlertidig mappe: ") + work.errorString());
    backup::ReadArchive(path, work.path());
}

// The archive is read and checked whole before anything changes. The database goes before the
// settings, so a failed database restore writes no settings file, while a failure in the settings
// leaves the database already restored.
RestoreSummary RestoreBackup(db::Session& session, const QString& alias, const QString& path,
                             bool replace, const QString& settingsFolder) {
    QTemporaryDir work;
    if (!work.isValid())
        Fail(QStringLiteral("Kan ikke lage en midlertidig mappe: ") + work.errorString());
    const QJsonObject manifest = backup::ReadArchive(path, work.path());
    RestoreSummary summary;
    summary.backend = manifest.value(QStringLiteral("backend")).toString();
    const QJsonArray tables = manifest.value(QStringLiteral("tables")).toArray();
    // The table and row counts come from the manifest; they are not counted in the restored
    // database.
    summary.tables = static_cast<int>(tables.size());
    for (const QJsonValue t : tables)
        summary.rows += t.toObject().value(QStringLiteral("rows")).toInteger();
    const QString backend = session.connection(alias)->dialect().name();
    if (summary.backend != backend) {
        Fail(QStringLiteral("Sikkerhetskopien %1 er av en %2 database og kan bare legges tilbake i "
                            "en slik; %3 er en %4 database")
                 .arg(path, backendText(summary.backend), alias, backendText(backend)));
    }
    // Resolved before the database is touched, so that a failure here changes nothing.
    const QString settings = backup::SettingsFolder(settingsFolder);
    if (backend == QLatin1String("sqlite"))
        restoreSqlite(session, alias, work.path(), replace);
    else
        restorePostgres(session, alias, work.path(), tables, replace);
    restoreSettings(work.path(), manifest.value(QStringLiteral("settings")).toArray(), settings,
                    replace, summary);
    // As the check command does.
    const std::shared_ptr<db::Connection> c = session.connection(alias);
    // Deviations are collected and returned, not thrown: the data is in place by now.
    for (const db::TableDef& def : data::SuiteTables()) summary.problems << db::CheckTable(*c, def);
    return summary;
}

int RestoreCommand(db::Session& session, const QString& alias, const QString& path, bool replace,
                   QTextStream& out) {
    const RestoreSummary s = RestoreBackup(session, alias, path, replace);
    out << "restore: " << s.tables << " tabeller og " << s.rows << " poster lagt tilbake i "
        << alias << Qt::endl;
    if (!s.settingsWritten.isEmpty())
        out << "restore: innstillingsfiler skrevet: "
            << s.settingsWritten.join(QStringLiteral(", ")) << Qt::endl;
    if (!s.settingsKept.isEmpty())
        out << "restore: innstillingsfiler som fantes, er beholdt (--replace erstatter dem): "
            << s.settingsKept.join(QStringLiteral(", ")) << Qt::endl;
    for (const QString& p : s.problems) out << p << Qt::endl;
    out << "check: "
        << (s.problems.isEmpty() ? QStringLiteral("alle tabeller stemmer")
                                 : QString::number(s.problems.size()) + QStringLiteral(" avvik"))
        << Qt::endl;
    // Settings files that were kept do not affect the exit code; only deviations from the table
    // check give 1.
    return s.problems.isEmpty() ? 0 : 1;
}

}  // namespace backup
