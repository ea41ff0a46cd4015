// varorer-db: creates, fills, checks, imports and exports the suite's tables
// in a local database folder or a PostgreSQL database.

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

#include "data/schema.h"
#include "db/clientconfig.h"
#include "db/engine.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/table.h"
#include "platform/paths.h"
#include "platform/environ.h"
#include "tools/csv.h"
#include "tools/demo.h"

namespace {

constexpr const char* kHelp = R"(Commands:
  init                  create the suite's tables in the database (tables that
                        exist are left as they are)
  demo                  add a few dozen employees with photographs and some
                        rows in the other suite tables
  import-csv TABLE FILE import the rows of a CSV file into a table; the first
                        line names the fields; all rows or none are imported
  export-csv TABLE      write a table as CSV to standard output
  check                 compare the stored tables with the declarations

The database: a local folder (--folder, default the application folder
data/ff2 under $APPDATA/Tarvenor, registered as the alias --alias), or a
PostgreSQL server (--server NAME@HOST[:PORT] with --alias as the database and
--user; a password comes from PGPASSWORD or ~/.pgpass).

CSV: fields separated by ";", quoted with '"' where needed, UTF-8; values in
the program's display form (decimal comma, dd.mm.yyyy, the boolean words,
pictures in base64).
)";

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}
QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

struct Target {
    std::unique_ptr<db::Engine> engine;
    std::unique_ptr<db::Session> session;
    QString alias;
};

Target connect(const QCommandLineParser& args, bool create) {
    Target t;
    t.engine = std::make_unique<db::Engine>();
    t.alias = args.value(QStringLiteral("alias"));
    if (args.isSet(QStringLiteral("server"))) {
        t.engine->setProtocol(QString::fromLatin1(db::kTcpIp));
        t.engine->setServerName(args.value(QStringLiteral("server")));
        t.engine->setUserName(args.value(QStringLiteral("user")));
    }
    t.engine->setActive(true);
    t.session = std::make_unique<db::Session>(*t.engine);
    t.session->setActive(true);
    if (t.engine->isSingleUser()) {
        QString folder = args.value(QStringLiteral("folder"));
        if (folder.isEmpty()) folder = platform::appDataFolder() + QStringLiteral("/Tarvenor/data/ff2");
        folder = QDir(folder).absolutePath();
        const QString known = t.session->resolveAlias(t.alias);
        const bool sameFolder = !known.isEmpty() &&
                                QDir(db::ClientConfigAliasFolder(known)) == QDir(folder);
        if (!sameFolder) {
            if (!create && !QFile::exists(db::SingleUserDatabaseFile(folder))) {
                throw db::Error(QStringLiteral("Ingen database i ") + folder + QStringLiteral(" (kjør init først)"));
            }
            t.session->addAlias(t.alias, folder);
        }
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
    out() << "init: " << created << " tabeller laget i " << t.alias << Qt::endl;
    return 0;
}

int check(Target& t) {
    auto c = t.session->connection(t.alias);
    QStringList problems;
    for (const db::TableDef& def : data::SuiteTables()) problems << db::CheckTable(*c, def);
    for (const QString& p : problems) out() << p << Qt::endl;
    out() << "check: " << (problems.isEmpty() ? QStringLiteral("alle tabeller stemmer") : QString::number(problems.size()) + QStringLiteral(" avvik"))
          << Qt::endl;
    return problems.isEmpty() ? 0 : 1;
}

const db::TableDef& tableDef(const QString& name) {
    const db::TableDef* def = data::FindTable(name);
    if (!def) throw db::Error(QStringLiteral("Ukjent tabell: ") + name);
    return *def;
}

QString exportValue(db::Field& f) {
    if (f.isNull()) return QString();
    if (f.type() == db::FieldType::Picture) return QString::fromLatin1(f.asBytes().toBase64());
    if (f.type() == db::FieldType::DateTime || f.type() == db::FieldType::Date) {
        return f.asDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    if (f.type() == db::FieldType::Float || f.type() == db::FieldType::Currency) {
        return QString::number(f.asFloat(), 'g', 17).replace(u'.', u',');
    }
    return f.displayText();
}

int exportCsv(Target& t, const QString& name) {
    db::Table table(*t.session, tableDef(name));
    table.setDatabaseName(t.alias);
    table.setIndexName(QString());
    table.open();
    QStringList header;
    QList<db::Field*> fields;
    for (db::Field* f : table.fields()) {
        if (f->calculated()) continue;
        fields << f;
        header << f->name();
    }
    QTextStream stream(stdout);
    stream.setEncoding(QStringConverter::Utf8);
    stream << tools::CsvLine(header);
    for (table.first(); !table.eof(); table.next()) {
        QStringList row;
        for (db::Field* f : fields) row << exportValue(*f);
        stream << tools::CsvLine(row);
    }
    return 0;
}

int importCsv(Target& t, const QString& name, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw db::Error(QStringLiteral("Kan ikke lese ") + path + QStringLiteral(": ") + file.errorString());
    const QList<tools::CsvRecord> records = tools::ParseCsv(QString::fromUtf8(file.readAll()));
    if (records.isEmpty()) throw db::Error(path + QStringLiteral(": filen er tom"));
    db::Table table(*t.session, tableDef(name));
    table.setDatabaseName(t.alias);
    table.setIndexName(QString());
    QList<db::Field*> columns;
    for (const QString& h : records.first().fields) {
        db::Field* f = table.findField(h.trimmed());
        if (!f || f->calculated()) throw db::Error(QStringLiteral("linje 1: ukjent felt ") + h.trimmed());
        if (columns.contains(f)) throw db::Error(QStringLiteral("linje 1: feltet ") + h.trimmed() + QStringLiteral(" står to ganger"));
        columns << f;
    }
    table.open();
    auto c = t.session->connection(t.alias);
    c->begin();
    int line = 0;
    try {
        for (qsizetype r = 1; r < records.size(); ++r) {
            const tools::CsvRecord& record = records[r];
            line = record.line;
            if (record.fields.size() != columns.size()) {
                throw db::Error(QStringLiteral("%1 felt, ventet %2").arg(record.fields.size()).arg(columns.size()));
            }
            table.append();
            for (qsizetype i = 0; i < columns.size(); ++i) {
                const QString& text = record.fields[i];
                if (columns[i]->type() == db::FieldType::Picture) columns[i]->setValue(QByteArray::fromBase64(text.toLatin1()));
                else columns[i]->setAsString(text);
            }
            table.post();
        }
        c->commit();
    } catch (const db::Error& e) {
        table.cancel();
        c->rollback();
        throw db::Error(QStringLiteral("linje %1: ").arg(line) + e.text() + QStringLiteral(" (ingenting importert)"));
    }
    out() << "import-csv: " << records.size() - 1 << " poster importert i " << name << Qt::endl;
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
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("varorer-db"));
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("The database tool of Rivudaruzovezizi.\n\n") + QString::fromLatin1(kHelp));
    args.addHelpOption();
    args.addOption({QStringLiteral("folder"), QStringLiteral("Local database folder."), QStringLiteral("dir")});
    args.addOption({QStringLiteral("alias"), QStringLiteral("Alias or database name (default Sorvalen)."), QStringLiteral("name"),
                    QStringLiteral("Sorvalen")});
    args.addOption({QStringLiteral("server"), QStringLiteral("PostgreSQL server, NAME@HOST[:PORT]."), QStringLiteral("server")});
    args.addOption({QStringLiteral("user"), QStringLiteral("User name on the server."), QStringLiteral("user"),
                    qEnvironmentVariable("USER")});
    args.addOption({QStringLiteral("force"), QStringLiteral("demo: add the demo data also to a register that has employees.")});
    args.addPositionalArgument(QStringLiteral("command"), QStringLiteral("init, demo, import-csv, export-csv or check"));
    args.process(app);
    const QStringList pos = args.positionalArguments();
    if (pos.isEmpty()) {
        err() << "varorer-db: no command given; see --help" << Qt::endl;
        return 2;
    }
    const QString command = pos.first();
    const auto need = [&](int n) {
        if (pos.size() != n + 1) {
            err() << "varorer-db: " << command << " takes " << n << " argument(s); see --help" << Qt::endl;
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
                out() << "demo: Ansatt har allerede " << people.recordCount() << " poster; ingenting lagt til (--force legger til likevel)"
                      << Qt::endl;
                return 0;
            }
            people.close();
            for (const QString& line : tools::FillDemoData(*t.session, t.alias)) out() << "demo: " << line << Qt::endl;
            return 0;
        }
        if (command == QLatin1String("check")) {
            need(0);
            Target t = connect(args, false);
            return check(t);
        }
        if (command == QLatin1String("export-csv")) {
            need(1);
            Target t = connect(args, false);
            return exportCsv(t, pos[1]);
        }
        if (command == QLatin1String("import-csv")) {
            need(2);
            Target t = connect(args, false);
            return importCsv(t, pos[1], pos[2]);
        }
        err() << "varorer-db: unknown command " << command << "; see --help" << Qt::endl;
        return 2;
    } catch (const db::Error& e) {
        err() << "varorer-db: " << e.text() << Qt::endl;
        return 1;
    } catch (const std::exception& e) {
        err() << "varorer-db: " << e.what() << Qt::endl;
        return 1;
    }
}
