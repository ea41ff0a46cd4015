#include "tools/csvimport.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "data/datafile.h"
#include "data/history.h"
#include "data/schema.h"
#include "db/clientconfig.h"
#include "db/datetime.h"
#include "db/engine.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/table.h"
#include "env/environment.h"
#include "platform/environ.h"
#include "platform/paths.h"
#include "tools/csv.h"
#include "tools/demo.h"
#include "tools/importdialogs.h"

namespace tools {
namespace {

// A field's value from its CSV text, refusing what the table layer would
// store otherwise than written: a text it would cut (at the size, or at a
// NUL on the server), a picture that is not base64. An empty text is an
// empty value (null), as the layer stores an empty field.
QVariant importedValue(const db::Field& f, const QString& text) {
    if (text.isEmpty()) return QVariant();
    switch (f.type()) {
        case db::FieldType::Picture: {
            const auto decoded = QByteArray::fromBase64Encoding(
                text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                throw db::Error(QStringLiteral("feltet ") + f.name() +
                                QStringLiteral(" er ikke gyldig base64"));
            }
            return f.coerce(*decoded);
        }
        case db::FieldType::Text:
        case db::FieldType::Memo:
            if (text.contains(QChar::Null))
                throw db::Error(QStringLiteral("feltet ") + f.name() +
                                QStringLiteral(" inneholder et NUL-tegn"));
            if (f.size() > 0 && text.size() > f.size()) {
                throw db::Error(QStringLiteral("teksten i feltet %1 har %2 tegn, feltet rommer %3")
                                    .arg(f.name())
                                    .arg(text.size())
                                    .arg(f.size()));
            }
            return f.coerce(text);
        default:
            return f.coerce(text);
    }
}

void setImported(db::Field& f, const QString& text) {
    f.setValue(importedValue(f, text));
}

// The raw import of a table that numbers nothing itself: each row goes
// straight to the stored table through one prepared INSERT, with what a post
// of a bare table writes: the declared defaults, the required fields checked,
// the values in their stored form. The cursor work of a post (the keyset,
// the record cache) is left out, since nothing reads the table meanwhile.
//
// A field in its usual written form is bound straight from the file's bytes;
// any other form goes the way of a post (Field::coerce, Dialect::toStorage),
// which also words the refusals, so the stored values and the messages are
// those of a post. A table with an afterWrite handler (the employees'
// history) gets it called with the values of the new record, as a post does.
class RawInserter {
  public:
    static bool fits(const db::TableDef& def) {
        if (def.numberField) return false;
        for (const db::FieldDef& f : def.fields) {
            if (f.type == db::FieldType::AutoInc && !f.calculated) return false;
        }
        return true;
    }

    RawInserter(db::Table& table, db::Connection& c, const QList<db::Field*>& columns)
        : m_table(&table), m_connection(&c), m_columnOf(columns.size(), -1) {
        QList<db::Field*> stored;
        for (db::Field* f : table.fields()) {
            if (f->calculated()) continue;
            const qsizetype at = columns.indexOf(f);
            if (at >= 0) m_columnOf[at] = static_cast<int>(stored.size());
            stored << f;
            Column column;
            column.field = f;
            column.type = f->type();
            column.size = f->size();
            if (f->def().defaultValue)
                column.value = f->coerce(QString::fromUtf8(f->def().defaultValue));
            column.stored = c.dialect().toStorage(f->type(), column.value);
            if (column.type == db::FieldType::Boolean) {
                column.trueWord = f->trueWord().toUtf8();
                column.falseWord = f->falseWord().toUtf8();
            }
            m_columns.push_back(std::move(column));
        }
        const QString storedTable = db::StoredTableName(c, table.tableName());
        m_insert = c.prepareInsert(storedTable, storedColumns(c, storedTable, stored));
        m_history = static_cast<bool>(table.events().afterWrite);
        m_null.resize(m_columns.size());
    }

    void insert(const tools::CsvBytesRecord& record) {
        for (std::size_t i = 0; i < m_columns.size(); ++i) m_null[i] = m_columns[i].stored.isNull();
        if (m_history) m_after = QVariantList(m_table->fieldCount());
        for (qsizetype i = 0; i < record.size(); ++i) {
            const int at = m_columnOf[i];
            m_null[at] = !bind(at, record.field(i));
        }
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const db::Field& f = *m_columns[i].field;
            if (f.required() && m_null[i]) {
                throw db::Error(QStringLiteral("Feltet ") + f.displayLabel() +
                                QStringLiteral(" må ha en verdi"));
            }
        }
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            Column& column = m_columns[i];
            if (!column.visited) {
                m_insert->bindValue(static_cast<int>(i), column.stored);
                if (m_history) m_after[column.field->index()] = column.value;
            }
            column.visited = false;
        }
        const qint64 id = m_insert->insert();
        if (m_history) {
            m_table->events().afterWrite(*m_table,
                                         db::RecordWrite{*m_connection, id, nullptr, &m_after});
        }
    }

  private:
    struct Column {
        db::Field* field = nullptr;
        db::FieldType type = db::FieldType::Text;
        int size = 0;
        QVariant value;   // the default, as the field holds it
        QVariant stored;  // and as it is stored
        QByteArray trueWord;
        QByteArray falseWord;
        bool visited = false;  // bound from the file in this row
    };

    // Binds a field of the file; false when its value is empty (null).
    bool bind(int at, QByteArrayView bytes) {
        Column& column = m_columns[static_cast<std::size_t>(at)];
        column.visited = true;
        if (bytes.isEmpty()) {
            m_insert->bindNull(at);
            return false;
        }
        if (!m_history && bindTyped(at, column, bytes)) return true;
        // The way of a post, for the history's values and the unusual forms.
        const QVariant value = importedValue(*column.field, db::TextFromUtf8(bytes));
        if (m_history) m_after[column.field->index()] = value;
        const QVariant stored = m_connection->dialect().toStorage(column.type, value);
        m_insert->bindValue(at, stored);
        return !stored.isNull();
    }

    // The usual forms, whose stored value is plain from the bytes; false
    // leaves the field to the way of a post.
    bool bindTyped(int at, const Column& column, QByteArrayView bytes) {
        switch (column.type) {
            case db::FieldType::Text:
            case db::FieldType::Memo:
                if (bytes.contains('\0')) return false;
                if (column.size > 0 && bytes.size() > column.size &&
                    utf16Length(bytes) > column.size)
                    return false;
                m_insert->bindText(at, bytes.data(), bytes.size());
                return true;
            case db::FieldType::Int16:
            case db::FieldType::UInt16:
            case db::FieldType::Int32: {
                qint64 n = 0;
                if (!plainInteger(bytes, &n) || !fitsType(column.type, n)) return false;
                m_insert->bindInteger(at, n);
                return true;
            }
            case db::FieldType::Float:
            case db::FieldType::Currency: {
                double d = 0;
                if (!plainDecimal(bytes, &d)) return false;
                m_insert->bindReal(at, d);
                return true;
            }
            case db::FieldType::Boolean:
                if (bytes == column.trueWord || bytes == "1") {
                    m_insert->bindInteger(at, 1);
                    return true;
                }
                if (bytes == column.falseWord || bytes == "0") {
                    m_insert->bindInteger(at, 0);
                    return true;
                }
                return false;
            case db::FieldType::Picture: {
                for (const char c : bytes) {
                    if (static_cast<unsigned char>(c) >= 0x80) return false;
                }
                const auto decoded = QByteArray::fromBase64Encoding(
                    bytes.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded || decoded.decoded.isEmpty()) return false;
                m_insert->bindBlob(at, decoded.decoded.constData(), decoded.decoded.size());
                return true;
            }
            default:
                return false;  // dates and times: the local time zone decides
        }
    }

    // Within the stored integer type (outside: the post's message).
    static bool fitsType(db::FieldType type, qint64 n) {
        switch (type) {
            case db::FieldType::Int16:
                return n >= std::numeric_limits<qint16>::min() &&
                       n <= std::numeric_limits<qint16>::max();
            case db::FieldType::UInt16:
                return n >= 0 && n <= std::numeric_limits<quint16>::max();
            default:
                return n >= std::numeric_limits<qint32>::min() &&
                       n <= std::numeric_limits<qint32>::max();
        }
    }
    // The length a QString of the bytes has (valid UTF-8).
    static qsizetype utf16Length(QByteArrayView bytes) {
        qsizetype n = 0;
        for (const char c : bytes) {
            const auto u = static_cast<unsigned char>(c);
            if ((u & 0xC0) != 0x80) ++n;
            if (u >= 0xF0) ++n;  // a surrogate pair
        }
        return n;
    }
    // "-12", "7": no sign of plus, no spaces, not so long it could overflow.
    static bool plainInteger(QByteArrayView bytes, qint64* n) {
        qsizetype i = bytes.startsWith('-') ? 1 : 0;
        if (i == bytes.size() || bytes.size() - i > 18) return false;
        qint64 v = 0;
        for (; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        *n = bytes.startsWith('-') ? -v : v;
        return true;
    }
    // "-12,5", "424": digits with a decimal comma, read as the C locale
    // reads them (correctly rounded, as QString::toDouble).
    static bool plainDecimal(QByteArrayView bytes, double* d) {
        char text[64];
        if (bytes.size() >= static_cast<qsizetype>(sizeof text)) return false;
        qsizetype i = bytes.startsWith('-') ? 1 : 0;
        bool digits = false;
        bool comma = false;
        for (qsizetype k = 0; k < bytes.size(); ++k) {
            const char c = bytes[k];
            text[k] = c == ',' ? '.' : c;
            if (k < i) continue;
            if (c >= '0' && c <= '9') {
                digits = true;
            } else if (c == ',' && !comma && digits) {
                comma = true;
            } else {
                return false;
            }
        }
        if (!digits || bytes.endsWith(',')) return false;
        const auto [end, error] = std::from_chars(text, text + bytes.size(), *d);
        return error == std::errc() && end == text + bytes.size() && std::isfinite(*d);
    }

    db::Table* m_table;
    db::Connection* m_connection;
    QList<int> m_columnOf;          // the CSV column's place in m_columns
    std::vector<Column> m_columns;  // the stored fields, in the table's order
    std::unique_ptr<db::PreparedInsert> m_insert;
    std::vector<char> m_null;
    bool m_history = false;
    QVariantList m_after;  // the new record's values, for the handler
};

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

// How a user would answer the rules' questions for this row.
tools::ImportDialogs::RowAnswers answersFor(db::Table& table, const QList<db::Field*>& columns,
                                            const QStringList& texts) {
    tools::ImportDialogs::RowAnswers answers;
    const auto text = [&](const char* field) -> QString {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (columns[i]->name().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return texts.value(i);
        }
        return QString();
    };
    const auto says = [&](const char* field) {
        const QString t = text(field);
        try {
            return !t.isEmpty() && table.fieldByName(QLatin1String(field)).coerce(t).toBool();
        } catch (const db::Error&) {
            return false;
        }
    };
    if (table.def().numberField) answers.startNumber = text(table.def().numberField);
    if (answers.startNumber.isEmpty()) answers.startNumber = QStringLiteral("1");
    if (table.findField(QStringLiteral("Kunde")) && table.findField(QStringLiteral("Leverandor"))) {
        answers.company = says("Kunde")        ? env::CompanyChoice::Customer
                          : says("Leverandor") ? env::CompanyChoice::Supplier
                                               : env::CompanyChoice::Cancelled;
    }
    return answers;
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

int ImportCsv(Target& t, const QString& name, const QString& path, bool raw, int waitSeconds) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw db::Error(QStringLiteral("Kan ikke lese ") + path + QStringLiteral(": ") +
                        file.errorString());
    // The file is read a record at a time while the rows go in; a record
    // that does not read fails the import as a refused row does.
    struct CsvFailure {
        QString text;
    };
    tools::CsvReader reader(file);
    const auto nextRecord = [&](auto& record) {
        try {
            return reader.next(record);
        } catch (const std::runtime_error& e) {
            throw CsvFailure{QString::fromUtf8(e.what()) +
                             QStringLiteral(" (ingenting importert)")};
        }
    };
    tools::CsvRecord header;
    try {
        if (!nextRecord(header)) throw db::Error(path + QStringLiteral(": filen er tom"));
    } catch (const CsvFailure& e) {
        throw db::Error(e.text);
    }
    // An unknown table is named before anything opens.
    const db::TableDef& def = tableDef(name);
    // Without the rules, a table that numbers nothing takes the rows
    // straight from the file's bytes.
    const bool straight = raw && RawInserter::fits(def);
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
    tools::CsvBytesRecord bytes;
    tools::CsvRecord record;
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
        if (more) lock = waitForOtherImport(*c, waitSeconds, progress);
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
    std::unique_ptr<tools::ImportDialogs> dialogs;
    if (!raw) dialogs = std::make_unique<tools::ImportDialogs>();
    std::unique_ptr<RawInserter> inserter;
    if (straight) inserter = std::make_unique<RawInserter>(*table, *c, columns);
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
            if (dialogs) dialogs->setRow(answersFor(*table, columns, record.fields));
            try {
                table->append();
                if (!raw && table->state() == db::TableState::Browse)
                    throw db::Abort();  // the rule cancelled the new record
                for (qsizetype i = 0; i < columns.size(); ++i) {
                    // With the rules, a field left empty keeps what they filled in.
                    if (!raw && record.fields[i].isEmpty()) continue;
                    setImported(*columns[i], record.fields[i]);
                }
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

}  // namespace tools
