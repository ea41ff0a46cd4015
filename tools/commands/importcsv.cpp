// import-csv: the rows of a CSV file into a table, all or none; each row as
// a post in the program would (the suite's rules), unless --raw. One import
// at a time in a database.

#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "data/datafile.h"
#include "data/history.h"
#include "db/bulkinsert.h"
#include "db/session.h"
#include "db/table.h"
#include "env/environment.h"
#include "tools/command.h"
#include "tools/csv.h"
#include "tools/csvfields.h"
#include "tools/importdialogs.h"
#include "tools/toolcontext.h"

namespace tools::commands {
namespace {

// The module's tables on the target database, open as in the program, so
// that a rule finds the other tables it reads; the settings are the
// program's own, read and never written.
db::Table& openForRules(Target& t, const QString& name) {
    env::OpenProgramSettings();
    t.module->LoadRuleSettings();
    db::Table* target = nullptr;
    for (const auto& table : t.module->tables()) {
        table->setDatabaseName(t.alias);
        if (table->tableName().compare(name, Qt::CaseInsensitive) == 0) target = table.get();
    }
    if (!target) throw db::Error(QStringLiteral("Ukjent tabell: ") + name);
    for (const auto& table : t.module->tables()) table->open();
    return *target;
}

// How a user would answer the rules' questions for a row: the columns
// that tell, found once for the whole file.
class RowAnswerer {
  public:
    RowAnswerer(db::Table& table, const QList<db::Field*>& columns) {
        if (const char* number = table.def().numberField) m_number = columnOf(columns, number);
        if (table.findField(QStringLiteral("Kunde")) &&
            table.findField(QStringLiteral("Leverandor"))) {
            m_company = true;
            m_customer = columnOf(columns, "Kunde");
            m_supplier = columnOf(columns, "Leverandor");
            m_customerField = &table.fieldByName(QStringLiteral("Kunde"));
            m_supplierField = &table.fieldByName(QStringLiteral("Leverandor"));
        }
    }

    ImportDialogs::RowAnswers answersFor(const QStringList& texts) const {
        ImportDialogs::RowAnswers answers;
        if (m_number >= 0) answers.startNumber = texts.value(m_number);
        if (answers.startNumber.isEmpty()) answers.startNumber = QStringLiteral("1");
        if (m_company) {
            answers.company =
                says(m_customerField, m_customer, texts)   ? env::CompanyChoice::Customer
                : says(m_supplierField, m_supplier, texts) ? env::CompanyChoice::Supplier
                                                           : env::CompanyChoice::Cancelled;
        }
        return answers;
    }

  private:
    static qsizetype columnOf(const QList<db::Field*>& columns, const char* field) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (columns[i]->name().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    static bool says(const db::Field* field, qsizetype column, const QStringList& texts) {
        if (column < 0) return false;
        const QString t = texts.value(column);
        try {
            return !t.isEmpty() && field->coerce(t).toBool();
        } catch (const db::Error&) {
            return false;
        }
    }

    qsizetype m_number = -1;
    bool m_company = false;
    qsizetype m_customer = -1;
    qsizetype m_supplier = -1;
    const db::Field* m_customerField = nullptr;
    const db::Field* m_supplierField = nullptr;
};

// Whether each record can be posted with the rules of a post through one
// prepared insert, without its place among the table's records (the keyset
// and the cache are not kept up to date): when the table numbers nothing
// itself and its rules only fill in the new record. A rule around the
// insert or the post, on a field's change or on a move may look in the table
// itself for the records before it (the next number, a record of the same
// key), so such a table goes through the table's post.
bool postsWithoutPlace(db::Table& table) {
    const db::TableEvents& e = table.events();
    return db::BulkInsert::fits(table.def()) && !e.beforeInsert && !e.afterInsert &&
           !e.beforePost && !e.afterPost && !e.onFieldChange && !e.afterScroll;
}

// One import at a time in a database: the rows of another one, not yet
// committed, hold the numbers this one would take (on SQLite the whole
// database), for far longer than a table's time-out. The lock is a table
// lock under a name no table has, and goes with the process.
constexpr const char* kImportLock = "_varorer_import";
constexpr auto kImportLockPoll = std::chrono::milliseconds(100);

std::unique_ptr<db::Connection::Lock> waitForOtherImport(db::Connection& c, int seconds,
                                                         Progress& progress) {
    const QDeadlineTimer deadline{std::chrono::seconds(seconds)};
    for (bool told = false;; told = true) {
        if (auto lock = c.tryLock(QString::fromLatin1(kImportLock), true)) {
            progress.clear();
            return lock;
        }
        if (deadline.hasExpired()) {
            throw db::Error(
                QStringLiteral("ga opp etter %1 s: en annen import i databasen er ikke ferdig")
                    .arg(seconds));
        }
        if (!told) progress.waiting();
        std::this_thread::sleep_for(kImportLockPoll);
    }
}

}  // namespace

int importCsv(const Invocation& invocation) {
    const QString& name = invocation.arguments.at(0);
    const QString& path = invocation.arguments.at(1);
    const bool raw = invocation.options.raw;
    Target t = Connect(invocation.options, false);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw db::Error(QStringLiteral("Kan ikke lese ") + path + QStringLiteral(": ") +
                        file.errorString());
    // The file is read a record at a time while the rows go in; a record
    // that does not read fails the import as a refused row does.
    struct CsvFailure {
        QString text;
    };
    CsvReader reader(file);
    const auto nextRecord = [&](auto& record) {
        try {
            return reader.next(record);
        } catch (const std::runtime_error& e) {
            throw CsvFailure{QString::fromUtf8(e.what()) +
                             QStringLiteral(" (ingenting importert)")};
        }
    };
    CsvRecord header;
    try {
        if (!nextRecord(header)) throw db::Error(path + QStringLiteral(": filen er tom"));
    } catch (const CsvFailure& e) {
        throw db::Error(e.text);
    }
    // An unknown table is named before anything opens.
    const db::TableDef& def = tableDef(name);
    // Without the rules, a table that numbers nothing takes the rows
    // straight from the file's bytes.
    const bool straight = raw && db::BulkInsert::fits(def);
    std::unique_ptr<db::Table> rawTable;
    db::Table* table = nullptr;
    if (raw) {
        rawTable = std::make_unique<db::Table>(*t.session, def);
        rawTable->setDatabaseName(t.alias);
        rawTable->setIndexName(QString());
        // The employees' history is kept for every write, raw ones too.
        if (rawTable->tableName() == QLatin1String("Ansatt")) data::ArmHistory(*rawTable);
        table = rawTable.get();
    }
    const auto columnsOf = [&](db::Table& target) {
        QList<db::Field*> columns;
        for (const QString& h : header.fields) {
            db::Field* f = target.findField(h.trimmed());
            if (!f || f->calculated())
                throw db::Error(QStringLiteral("linje 1: ukjent felt ") + h.trimmed());
            if (columns.contains(f))
                throw db::Error(QStringLiteral("linje 1: feltet ") + h.trimmed() +
                                QStringLiteral(" står to ganger"));
            columns << f;
        }
        return columns;
    };
    QList<db::Field*> columns;
    if (raw) {
        columns = columnsOf(*table);
    } else {
        // The fields are known from the declaration before the tables open.
        db::Table probe(*t.session, def);
        columnsOf(probe);
    }
    Progress progress("import-csv", onTerminal(STDERR_FILENO));
    int line = 0;
    CsvBytesRecord bytes;
    CsvRecord record;
    const auto next = [&] {
        const bool more = straight ? nextRecord(bytes) : nextRecord(record);
        if (more) line = straight ? bytes.line : record.line;
        return more;
    };
    const auto failed = [&](const QString& text) {
        return db::Error(QStringLiteral("linje %1: ").arg(line) + text +
                         QStringLiteral(" (ingenting importert)"));
    };
    auto c = t.session->connection(t.alias);
    // Before the tables open, so that the rules read what another import
    // stored.
    bool more = false;
    std::unique_ptr<db::Connection::Lock> lock;
    try {
        more = next();
        if (more) lock = waitForOtherImport(*c, invocation.options.waitSeconds, progress);
    } catch (const CsvFailure& e) {
        throw db::Error(e.text);
    } catch (const db::Error& e) {
        throw failed(e.text());
    }
    if (raw) {
        table->open();
    } else {
        table = &openForRules(t, name);
        columns = columnsOf(*table);
    }
    std::unique_ptr<ImportDialogs> dialogs;
    std::unique_ptr<RowAnswerer> answerer;
    if (!raw) {
        dialogs = std::make_unique<ImportDialogs>();
        answerer = std::make_unique<RowAnswerer>(*table, columns);
    }
    std::unique_ptr<CsvBulkWriter> inserter;
    if (straight) inserter = std::make_unique<CsvBulkWriter>(*table, columns);
    std::unique_ptr<db::BulkInsert> posted;
    if (!raw && postsWithoutPlace(*table))
        posted = std::make_unique<db::BulkInsert>(*table, QList<db::Field*>());
    qint64 imported = 0;
    const auto checkSize = [&](qsizetype size) {
        if (size != columns.size())
            throw db::Error(QStringLiteral("%1 felt, ventet %2").arg(size).arg(columns.size()));
    };
    try {
        c->begin();
        for (; more; more = next()) {
            if (inserter) {
                checkSize(bytes.size());
                inserter->insert(bytes);
                ++imported;
                progress.row();
                continue;
            }
            checkSize(record.fields.size());
            if (dialogs) dialogs->setRow(answerer->answersFor(record.fields));
            try {
                table->append();
                if (!raw && table->state() == db::TableState::Browse)
                    throw db::Abort();  // the rule cancelled the new record
                for (qsizetype i = 0; i < columns.size(); ++i) {
                    // With the rules, a field left empty keeps what they filled in.
                    if (!raw && record.fields[i].isEmpty()) continue;
                    columns[i]->setValue(CsvFieldValue(*columns[i], record.fields[i]));
                }
                if (posted)
                    table->postThrough(*posted);
                else
                    table->post();
            } catch (const db::Abort&) {
                throw db::Error(QStringLiteral("programpakkens regler avviste posten"));
            }
            if (dialogs) {
                const QString failure = dialogs->takeFailure();
                if (!failure.isEmpty()) throw db::Error(failure);
                const QStringList notes = dialogs->takeNotes();
                if (!notes.isEmpty()) progress.clear();
                for (const QString& note : notes)
                    err() << "varorer-db: linje " << line << ": " << note << Qt::endl;
            }
            ++imported;
            progress.row();
        }
        c->commit();
    } catch (const CsvFailure& e) {
        table->cancel();
        c->rollback();
        throw db::Error(e.text);
    } catch (const db::Error& e) {
        table->cancel();
        c->rollback();
        throw failed(e.text());
    } catch (const std::exception& e) {
        // A rule's own failure, such as a setting it cannot read as a number.
        table->cancel();
        c->rollback();
        throw failed(QString::fromUtf8(e.what()));
    }
    progress.clear();
    out() << "import-csv: " << imported << " poster importert i " << name << Qt::endl;
    return 0;
}

}  // namespace tools::commands
