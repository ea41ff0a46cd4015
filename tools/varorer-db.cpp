// varorer-db: creates, fills, checks, imports and exports the suite's tables
// in a local database folder or a PostgreSQL database.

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

namespace {

constexpr const char* kCommands = R"(Kommandoer:
  init                   lager tabellene til programpakken i databasen (tabeller
                         som finnes, blir stående som de er)
  demo                   legger inn noen titalls ansatte med fotografier og noen
                         poster i de andre tabellene
  import-csv TABELL FIL  importerer postene i en CSV-fil til en tabell; første
                         linje navngir feltene; alle poster eller ingen
                         importeres; hver post får programpakkens regler
                         (utfylling, beregning, nummerering) som når den
                         registreres i programmet, med mindre --raw er gitt
  export-csv TABELL      skriver en tabell som CSV til standard ut
  history [INITIALER]    skriver endringsloggen for de ansatte (alle, eller den
                         ene) som CSV til standard ut, eldste endring først;
                         verdiene til lønnsfeltene, PERSONNR, PASSORD og
                         PASSKRYPT vises som (skjult)
  check                  sammenligner de lagrede tabellene med deklarasjonene
  upgrade                bringer lagrede tabeller fra eldre versjoner opp til
                         deklarasjonene, alt i én transaksjon: tekstfelt og
                         indeksene over dem får norsk alfabetisk rekkefølge,
                         og nummervernet legges på der det mangler
)";

constexpr const char* kDetails = R"(
Databasen: en lokal mappe (--folder, som standard programmappen data/ff2
under $APPDATA/Tarvenor, registrert som aliaset --alias), eller en
PostgreSQL-server (--server NAVN@VERT[:PORT] med --alias som database og
--user; et passord kommer fra PGPASSWORD eller ~/.pgpass).

CSV: felt skilt med ";", i anførselstegn (") der det trengs, UTF-8; verdiene
i programmets visningsform (desimalkomma, dd.mm.åååå, ordene for sann og
usann, bilder i base64). Et tomt felt er en tom verdi med --raw; ellers
beholder feltet verdien reglene fyller ut for en ny post.

Reglene bruker innstillingene programmet leser (TARVENOR.INI), og svarer
selv der programmet ville spurt: en tom nummerert tabell starter på nummeret
i første rad (ellers 1), og et firma er kunde eller leverandør etter feltene
Kunde og Leverandor. Postene behandles én og én i filens rekkefølge.

Én import om gangen i en database: pågår en annen, venter import-csv på den
i opptil --wait sekunder og gir så opp, med linjen, uten å importere noe.
)";

// The options, with their Norwegian texts for the help.
struct OptionText {
    const char* name;
    const char* valueName = nullptr;  // nullptr: a switch
    const char* description;
    const char* defaultValue = nullptr;
    const char* defaultVariable = nullptr;  // the environment variable that gives the default
};
constexpr OptionText kOptions[] = {
    {.name = "folder", .valueName = "mappe", .description = "Lokal databasemappe."},
    {.name = "alias",
     .valueName = "navn",
     .description = "Alias eller databasenavn (standard Sorvalen).",
     .defaultValue = "Sorvalen"},
    {.name = "server",
     .valueName = "server",
     .description = "PostgreSQL-server, NAVN@VERT[:PORT]."},
    {.name = "user",
     .valueName = "bruker",
     .description = "Brukernavn på serveren (standard $USER).",
     .defaultVariable = "USER"},
    {.name = "force",
     .description = "demo: legger inn demodataene også i et register som har ansatte."},
    {.name = "raw",
     .description = "import-csv: lagrer verdiene slik de står, uten programpakkens regler."},
    {.name = "wait",
     .valueName = "sekunder",
     .description = "import-csv: så lenge venter den på en annen import i databasen "
                    "(standard 300).",
     .defaultValue = "300"},
};

QString helpText() {
    QString text = QStringLiteral(
                       "Bruk: varorer-db [valg] kommando [argumenter]\n\nDatabaseverktøyet til "
                       "Rivudaruzovezizi.\n\n") +
                   QString::fromUtf8(kCommands) + QStringLiteral("\nValg:\n");
    const auto line = [&](const QString& option, const QString& description) {
        text += QStringLiteral("  ") + option.leftJustified(22) + u' ' + description + u'\n';
    };
    for (const OptionText& o : kOptions) {
        QString option = QStringLiteral("--") + QString::fromLatin1(o.name);
        if (o.valueName) option += QStringLiteral(" <") + QString::fromUtf8(o.valueName) + u'>';
        line(option, QString::fromUtf8(o.description));
    }
    line(QStringLiteral("-h, --help"), QStringLiteral("Viser denne hjelpen."));
    return text + QString::fromUtf8(kDetails);
}

// QCommandLineParser words its errors in English only.
QString parseErrorText(const QCommandLineParser& args) {
    const QStringList unknown = args.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("ukjent valg: ") + unknown.join(QStringLiteral(", "));
    const QString error = args.errorText();
    const qsizetype open = error.indexOf(u'\'');
    const QString option =
        open < 0 ? QString() : error.mid(open + 1, error.indexOf(u'\'', open + 1) - open - 1);
    if (error.startsWith(QLatin1String("Missing value")))
        return QStringLiteral("valget ") + option + QStringLiteral(" mangler en verdi");
    if (error.startsWith(QLatin1String("Unexpected value")))
        return QStringLiteral("valget ") + option + QStringLiteral(" tar ingen verdi");
    return QStringLiteral("feil i valgene");
}

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}
QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// The data module gives the tool the same tables, with the suite's rules
// armed, that the program has; its engine and session reach the database.
struct Target {
    std::unique_ptr<data::TDataFiler> module;
    db::Engine* engine = nullptr;
    db::Session* session = nullptr;
    QString alias;
};

Target connect(const QCommandLineParser& args, bool create) {
    Target t;
    t.module = std::make_unique<data::TDataFiler>();
    t.engine = &t.module->StavhallEngine();
    t.session = &t.module->Serversession();
    t.alias = args.value(QStringLiteral("alias"));
    if (args.isSet(QStringLiteral("server"))) {
        t.engine->setProtocol(QString::fromLatin1(db::kTcpIp));
        t.engine->setServerName(args.value(QStringLiteral("server")));
        t.engine->setUserName(args.value(QStringLiteral("user")));
    }
    t.engine->setActive(true);
    t.session->setActive(true);
    if (t.engine->isSingleUser()) {
        QString folder = args.value(QStringLiteral("folder"));
        if (folder.isEmpty())
            folder = platform::appDataFolder() + QStringLiteral("/Tarvenor/data/ff2");
        folder = QDir(folder).absolutePath();
        const QString known = t.session->resolveAlias(t.alias);
        const bool sameFolder =
            !known.isEmpty() && QDir(db::ClientConfigAliasFolder(known)) == QDir(folder);
        // A known alias whose file was deleted is made again by init: adding
        // it once more creates the folder and the file.
        const bool missing = !QFile::exists(db::SingleUserDatabaseFile(folder));
        if (!create && missing) {
            throw db::Error(QStringLiteral("Ingen database i ") + folder +
                            QStringLiteral(" (kjør init først)"));
        }
        if (!sameFolder || missing) t.session->addAlias(sameFolder ? known : t.alias, folder);
    } else if (!t.session->isAlias(t.alias)) {
        if (!create) throw db::Error(QStringLiteral("Databasen finnes ikke: ") + t.alias);
        t.session->addAlias(t.alias, QString());
    }
    return t;
}

int init(Target& t) {
    auto c = t.session->connection(t.alias);
    int created = 0;
    for (const db::TableDef& def : data::SuiteTables()) {
        if (!db::StoredTableName(*c, QString::fromUtf8(def.tableName)).isEmpty()) continue;
        db::CreateTable(*c, def);
        ++created;
    }
    // Made by the owner now, so that roles with table rights alone can post.
    data::EnsureHistoryTable(*c);
    out() << "init: " << created << " tabeller laget i " << t.alias << Qt::endl;
    return 0;
}

int check(Target& t) {
    auto c = t.session->connection(t.alias);
    QStringList problems;
    for (const db::TableDef& def : data::SuiteTables()) problems << db::CheckTable(*c, def);
    for (const QString& p : problems) out() << p << Qt::endl;
    out() << "check: "
          << (problems.isEmpty() ? QStringLiteral("alle tabeller stemmer")
                                 : QString::number(problems.size()) + QStringLiteral(" avvik"))
          << Qt::endl;
    return problems.isEmpty() ? 0 : 1;
}

int upgrade(Target& t) {
    auto c = t.session->connection(t.alias);
    QList<const db::TableDef*> defs;
    for (const db::TableDef& def : data::SuiteTables()) defs << &def;
    const QStringList done = db::UpgradeTables(*c, defs);
    for (const QString& line : done) out() << "upgrade: " << line << Qt::endl;
    out() << "upgrade: "
          << (done.isEmpty() ? QStringLiteral("ingenting å gjøre, alle tabeller er oppdatert")
                             : QString::number(done.size()) + QStringLiteral(" endringer"))
          << Qt::endl;
    return 0;
}

const db::TableDef& tableDef(const QString& name) {
    const db::TableDef* def = data::FindTable(name);
    if (!def) throw db::Error(QStringLiteral("Ukjent tabell: ") + name);
    return *def;
}

// A line on the terminal while a long file goes through: the rows done and
// the rows per second, rewritten in place; never in a pipe or a file.
class Progress {
  public:
    Progress(const char* command, bool shown) : m_command(command), m_shown(shown) {
        m_clock.start();
    }
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void row() {
        ++m_rows;
        if (!m_shown || m_rows % 256 != 0 || m_rows < kLongFile) return;
        if (m_written && m_last.elapsed() < 200) return;
        const double seconds = static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
        std::fprintf(stderr, "\r%s: %lld poster, %.0f poster/s\033[K", m_command,
                     static_cast<long long>(m_rows), seconds > 0 ? m_rows / seconds : 0.0);
        std::fflush(stderr);
        m_written = true;
        m_last.start();
    }
    // While the import waits for another one to end.
    void waiting() {
        if (!m_shown) return;
        std::fprintf(stderr, "\r%s: venter på en annen import …\033[K", m_command);
        std::fflush(stderr);
        m_written = true;
    }
    // Before other text on the terminal, and at the end.
    void clear() {
        if (!m_written) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_written = false;
    }

  private:
    static constexpr qint64 kLongFile = 4096;  // rows; a shorter file shows nothing
    const char* m_command;
    bool m_shown;
    bool m_written = false;
    qint64 m_rows = 0;
    QElapsedTimer m_clock;
    QElapsedTimer m_last;
};

bool onTerminal(int fd) {
    return isatty(fd) == 1;
}

QString twoDigits(int n) {
    return QString::number(n).rightJustified(2, u'0');
}

// A stored value in the file's form.
QString exportValue(const db::FieldDef& def, const QVariant& v) {
    if (v.isNull()) return QString();
    switch (def.type) {
        case db::FieldType::Picture:
            return QString::fromLatin1(v.toByteArray().toBase64());
        case db::FieldType::DateTime:
        case db::FieldType::Date: {
            // dd.MM.yyyy hh:mm:ss
            const QDateTime when = db::toDateTime(v);
            if (!when.isValid()) return QString();
            const QDate d = when.date();
            const QTime t = when.time();
            return twoDigits(d.day()) + u'.' + twoDigits(d.month()) + u'.' +
                   QString::number(d.year()).rightJustified(4, u'0') + u' ' + twoDigits(t.hour()) +
                   u':' + twoDigits(t.minute()) + u':' + twoDigits(t.second());
        }
        case db::FieldType::Float:
        case db::FieldType::Currency:
            return QString::number(v.toDouble(), 'g', 17).replace(u'.', u',');
        // Plain, whatever display format the field has, so that it reads back.
        case db::FieldType::Int16:
        case db::FieldType::UInt16:
        case db::FieldType::Int32:
        case db::FieldType::AutoInc:
            return QString::number(v.typeId() == QMetaType::Double ? std::llround(v.toDouble())
                                                                   : v.toLongLong());
        default:
            return db::Field::displayTextOf(def, v);
    }
}

// The stored column of each field, matched without regard to letter case
// as the table matches them.
QStringList storedColumns(db::Connection& c, const QString& storedTable,
                          const QList<db::Field*>& fields) {
    const QStringList stored = c.columnNames(storedTable);
    QStringList columns;
    for (const db::Field* f : fields) {
        QString column;
        for (const QString& s : stored) {
            if (s.compare(f->name(), Qt::CaseInsensitive) == 0) column = s;
        }
        if (column.isEmpty()) throw db::Error(QStringLiteral("Ukjent felt: ") + f->name());
        columns << column;
    }
    return columns;
}

// Written through a buffer of a fixed size; a failed write is an error, not
// a short file.
class Output {
  public:
    void add(const QString& line) {
        m_buffer += line.toUtf8();
        if (m_buffer.size() >= kSize) flush();
    }
    // A field of a line, quoted as tools::CsvLine quotes it.
    void addField(QByteArrayView bytes) {
        bool quote = false;
        for (const char c : bytes) {
            if (c == ';' || c == '"' || c == '\n' || c == '\r') {
                quote = true;
                break;
            }
        }
        if (!quote) {
            m_buffer.append(bytes);
            return;
        }
        m_buffer += '"';
        for (const char c : bytes) {
            if (c == '"') m_buffer += '"';
            m_buffer += c;
        }
        m_buffer += '"';
    }
    void addSeparator() { m_buffer += ';'; }
    void endLine() {
        m_buffer += "\r\n";
        if (m_buffer.size() >= kSize) flush();
    }
    void flush() {
        if (!m_buffer.isEmpty() &&
            std::fwrite(m_buffer.constData(), 1, static_cast<std::size_t>(m_buffer.size()),
                        stdout) != static_cast<std::size_t>(m_buffer.size())) {
            fail();
        }
        m_buffer.resize(0);
        if (std::fflush(stdout) != 0) fail();
    }

  private:
    [[noreturn]] static void fail() {
        throw db::Error(QStringLiteral("kan ikke skrive til standard ut: ") +
                        QString::fromLocal8Bit(std::strerror(errno)));
    }
    static constexpr qsizetype kSize = 64 * 1024;
    QByteArray m_buffer;
};

int exportCsv(Target& t, const QString& name) {
    // Opened for its checks and its lock; the rows are read by ranges of
    // row ids, a page at a time, in the insertion order of the table.
    db::Table table(*t.session, tableDef(name));
    table.setDatabaseName(t.alias);
    table.setIndexName(QString());
    table.open();
    QStringList header;
    QList<db::Field*> fields;
    QList<db::FieldType> types;
    for (db::Field* f : table.fields()) {
        if (f->calculated()) continue;
        fields << f;
        header << f->name();
        types << f->type();
    }
    db::Connection& c = *t.session->connection(t.alias);
    const QString stored = db::StoredTableName(c, table.tableName());
    QStringList select{QStringLiteral("\"_rid\"")};
    for (const QString& column : storedColumns(c, stored, fields))
        select << db::Dialect::quote(column);
    constexpr int kPage = 1000;
    const QString sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM ") + db::Dialect::quote(stored) +
                        QStringLiteral(" WHERE \"_rid\" > ? ORDER BY \"_rid\" LIMIT %1").arg(kPage);
    Output output;
    output.add(tools::CsvLine(header));
    Progress progress("export-csv", onTerminal(STDERR_FILENO) && !onTerminal(STDOUT_FILENO));
    // Texts go out as the bytes stored, integers (and whole decimals, which
    // exportValue writes as the same digits) without a QString; the other
    // types in exportValue's form.
    enum class Form { Text, Integer, Decimal, Other };
    QList<Form> forms;
    for (const db::Field* f : fields) {
        switch (f->type()) {
            case db::FieldType::Text:
            case db::FieldType::Memo:
                forms << Form::Text;
                break;
            case db::FieldType::Int16:
            case db::FieldType::UInt16:
            case db::FieldType::Int32:
            case db::FieldType::AutoInc:
                forms << Form::Integer;
                break;
            case db::FieldType::Float:
            case db::FieldType::Currency:
                forms << Form::Decimal;
                break;
            default:
                forms << Form::Other;
        }
    }
    qint64 last = std::numeric_limits<qint64>::min();
    for (;;) {
        const std::shared_ptr<const db::RowSet> page = c.queryRowSet(sql, {last}, 1, types);
        const int rows = page->rowCount();
        for (int r = 0; r < rows; ++r) {
            for (qsizetype i = 0; i < fields.size(); ++i) {
                if (i > 0) output.addSeparator();
                const int column = static_cast<int>(i) + 1;
                const char* data = nullptr;
                qsizetype size = 0;
                if (forms[i] == Form::Text && page->textBytes(r, column, &data, &size)) {
                    output.addField(QByteArrayView(data, size));
                    continue;
                }
                const QVariant v = page->value(r, column);
                if (v.isNull()) continue;
                if (forms[i] == Form::Integer && v.typeId() == QMetaType::Int) {
                    char digits[16];
                    const auto done = std::to_chars(digits, digits + sizeof digits, v.toInt());
                    output.addField(QByteArrayView(digits, done.ptr - digits));
                    continue;
                }
                if (forms[i] == Form::Decimal && v.typeId() == QMetaType::Double) {
                    // Below 10^15 a whole number has all its digits within the
                    // 17 of exportValue, and no exponent (-0 is "0" there too).
                    const double d = v.toDouble();
                    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
                        char digits[24];
                        const auto done = std::to_chars(digits, digits + sizeof digits,
                                                        static_cast<long long>(d));
                        output.addField(QByteArrayView(digits, done.ptr - digits));
                        continue;
                    }
                }
                output.addField(exportValue(fields[i]->def(), v).toUtf8());
            }
            output.endLine();
            progress.row();
        }
        if (rows < kPage) break;
        last = page->integer(rows - 1, 0);
    }
    output.flush();
    return 0;
}

// The change history of the employees, as export-csv writes a table. The
// tool has no administrator mode: what only that mode shows stays hidden.
int history(Target& t, const QString& initials) {
    auto c = t.session->connection(t.alias);
    QTextStream stream(stdout);
    stream.setEncoding(QStringConverter::Utf8);
    stream << tools::CsvLine(
        {QStringLiteral("TIDSPUNKT"), QStringLiteral("BRUKER"), QStringLiteral("VERTSBRUKER"),
         QStringLiteral("POSTID"), QStringLiteral("INITIALER"), QStringLiteral("HENDELSE"),
         QStringLiteral("FELT"), QStringLiteral("FRA"), QStringLiteral("TIL")});
    for (const data::HistoryEntry& e : data::ReadHistory(*c, initials)) {
        stream << tools::CsvLine({e.time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), e.user,
                                  e.hostUser, QString::number(e.recordId), e.initials, e.action,
                                  e.field, data::ShownHistoryValue(e.field, e.oldValue, false),
                                  data::ShownHistoryValue(e.field, e.newValue, false)});
    }
    return 0;
}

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

int importCsv(Target& t, const QString& name, const QString& path, bool raw, int waitSeconds) {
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

}  // namespace

int main(int argc, char** argv) {
    platform::SettleLocalTimeZone();
    // The portraits of the demo need fonts, hence a windowless Gui object
    // for that command alone.
    bool demo = false;
    for (int i = 1; i < argc; ++i) demo = demo || std::strcmp(argv[i], "demo") == 0;
    std::unique_ptr<QCoreApplication> application;
    if (demo) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            static QTemporaryDir runtime;
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        }
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("varorer-db"));
    QCommandLineParser args;
    for (const OptionText& o : kOptions) {
        QCommandLineOption option(QString::fromLatin1(o.name), QString::fromUtf8(o.description));
        if (o.valueName) option.setValueName(QString::fromUtf8(o.valueName));
        if (o.defaultValue) option.setDefaultValue(QString::fromUtf8(o.defaultValue));
        if (o.defaultVariable) option.setDefaultValue(qEnvironmentVariable(o.defaultVariable));
        args.addOption(option);
    }
    args.addOption(
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                           QStringLiteral("Viser denne hjelpen.")));
    if (!args.parse(QCoreApplication::arguments())) {
        err() << "varorer-db: " << parseErrorText(args) << "; se --help" << Qt::endl;
        return 2;
    }
    if (args.isSet(QStringLiteral("help"))) {
        out() << helpText() << Qt::flush;
        return 0;
    }
    bool waitIsNumber = false;
    const int waitSeconds = args.value(QStringLiteral("wait")).toInt(&waitIsNumber);
    if (!waitIsNumber || waitSeconds < 0) {
        err() << "varorer-db: valget --wait må være et helt antall sekunder; se --help" << Qt::endl;
        return 2;
    }
    const QStringList pos = args.positionalArguments();
    if (pos.isEmpty()) {
        err() << "varorer-db: ingen kommando er gitt; se --help" << Qt::endl;
        return 2;
    }
    const QString command = pos.first();
    const auto need = [&](int n) {
        if (pos.size() != n + 1) {
            const QString count = n == 0   ? QStringLiteral("ingen argumenter")
                                  : n == 1 ? QStringLiteral("ett argument")
                                           : QStringLiteral("%1 argumenter").arg(n);
            err() << "varorer-db: " << command << " tar " << count << "; se --help" << Qt::endl;
            std::exit(2);
        }
    };
    try {
        if (command == QLatin1String("init")) {
            need(0);
            Target t = connect(args, true);
            return init(t);
        }
        if (command == QLatin1String("demo")) {
            need(0);
            Target t = connect(args, false);
            // Demo data go into an empty register only, unless asked.
            db::Table people(*t.session, tableDef(QStringLiteral("Ansatt")));
            people.setDatabaseName(t.alias);
            people.open();
            if (!people.isEmpty() && !args.isSet(QStringLiteral("force"))) {
                out() << "demo: Ansatt har allerede " << people.recordCount()
                      << " poster; ingenting lagt til (--force legger til likevel)" << Qt::endl;
                return 0;
            }
            people.close();
            for (const QString& line : tools::FillDemoData(*t.session, t.alias))
                out() << "demo: " << line << Qt::endl;
            return 0;
        }
        if (command == QLatin1String("check")) {
            need(0);
            Target t = connect(args, false);
            return check(t);
        }
        if (command == QLatin1String("upgrade")) {
            need(0);
            Target t = connect(args, false);
            return upgrade(t);
        }
        if (command == QLatin1String("export-csv")) {
            need(1);
            Target t = connect(args, false);
            return exportCsv(t, pos[1]);
        }
        if (command == QLatin1String("history")) {
            if (pos.size() > 2) need(1);
            Target t = connect(args, false);
            return history(t, pos.value(1));
        }
        if (command == QLatin1String("import-csv")) {
            need(2);
            Target t = connect(args, false);
            return importCsv(t, pos[1], pos[2], args.isSet(QStringLiteral("raw")), waitSeconds);
        }
        err() << "varorer-db: ukjent kommando " << command << "; se --help" << Qt::endl;
        return 2;
    } catch (const db::Error& e) {
        err() << "varorer-db: " << e.text() << Qt::endl;
        return 1;
    } catch (const std::exception& e) {
        err() << "varorer-db: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}
