// import-csv --raw: what it stores is what a post stores, and an export reads back.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <functional>

#include "data/schema.h"
#include "db/engine.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/sqlite/sqliteconnection.h"
#include "db/table.h"
#include "tests/support/pgserver.h"
#include "tests/support/testenv.h"
#include "tests/tools/toolfixture.h"
#include "tools/csv.h"

namespace {

using tooltest::raw;
using tooltest::ToolRun;
using tooltest::ToolTest;

// Export, import into a fresh database and export again give the same
// bytes, on both backends: empty texts, null numbers and dates, pictures.
// An empty field is stored as null.
TEST_F(ToolTest, AnExportImportsBackUnchanged) {
    // The run starts with an empty environment, so init has to make the tables before demo can
    // fill them. Both are asserted because the comparison further down would be worth little
    // without rows.
    ASSERT_EQ(run({QStringLiteral("init")}).code, 0);
    ASSERT_EQ(run({QStringLiteral("demo")}).code, 0);
    {
        // The two rows go in by SQL, past the tool, because only there can an empty text and a
        // null be told apart on the way in. The block lets go of the connection before the tool
        // opens the same file.
        auto c = db::SqliteConnection::open(localFile(), QStringLiteral("S"), false, 1000);
        // ZZ gets an empty NAVN but a null ADR. The two bound values are a text with a line break,
        // a semicolon, quotes and Norwegian letters, and five picture bytes: 00, 01, FF and the
        // CSV's own separator and quote.
        c->execute(QStringLiteral("INSERT INTO \"Ansatt\" (\"INITIALER\", \"NAVN\", \"ADR\", "
                                  "\"NOTAT\", \"FASTLONN\", \"START\", "
                                  "\"KJELEDRESS\", \"FASTANSATT\", \"BILDE\") VALUES ('ZZ', '', "
                                  "NULL, ?, NULL, NULL, NULL, NULL, ?)"),
                   {QStringLiteral("to\r\nlinjer; \"sitat\" og æøå"), raw("\0\x01\xFF;\"")});
        // QByteArray("") is empty without being null, so an empty picture is bound here and not
        // NULL. The check at the end expects it to come back as null.
        c->execute(QStringLiteral("INSERT INTO \"Ansatt\" (\"INITIALER\", \"NAVN\", \"BILDE\") "
                                  "VALUES ('YY', 'Tom', ?)"),
                   {QByteArray("")});
    }
    // The map is walked in the order of the table names, so the imports below run in that order
    // and not in the schema's.
    QMap<QString, QString> exported;
    for (const db::TableDef& def : data::SuiteTables()) {
        const QString table = QString::fromUtf8(def.tableName);
        const ToolRun r = run({QStringLiteral("export-csv"), table});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // The header is the first record of an export, so more than one record means at least one
        // row. Tables without rows are left out.
        if (tools::ParseCsv(r.out).size() > 1) exported.insert(table, r.out);
    }
    // Guards the loops below, which would pass without comparing anything if the map were empty.
    ASSERT_GE(exported.size(), 4);
    // The local copy lies in a folder of its own under the test's root, and the server database
    // carries the process id, so that two runs on one server do not meet.
    const QStringList local{QStringLiteral("--folder"), m_env.root() + QStringLiteral("/kopi"),
                            QStringLiteral("--alias"), QStringLiteral("Kopi")};
    for (const QStringList& target :
         {local, serverTarget(QStringLiteral("kopi%1").arg(QCoreApplication::applicationPid()))}) {
        ASSERT_EQ(run(QStringList{QStringLiteral("init")} + target).code, 0);
        for (auto it = exported.cbegin(); it != exported.cend(); ++it) {
            const QString file = csvFile(it.key() + QStringLiteral(".csv"), it.value().toUtf8());
            // A copy of an export: the values as they stand, without the rules.
            const ToolRun in = run(
                QStringList{QStringLiteral("--raw"), QStringLiteral("import-csv"), it.key(), file} +
                target);
            ASSERT_EQ(in.code, 0) << it.key().toStdString() << ": " << in.err.toStdString();
            const ToolRun back = run(QStringList{QStringLiteral("export-csv"), it.key()} + target);
            // The whole output is compared, so the header, the order of the rows and the written
            // form of numbers and dates have to survive, not just the values.
            EXPECT_EQ(back.out.toStdString(), it.value().toStdString())
                << it.key().toStdString() << " " << target.join(u' ').toStdString();
        }
    }
    // The CSV shows a null and an empty text alike, so the stored copy is opened directly to see
    // which it is. Only the local copy is looked at this way.
    auto copy = db::SqliteConnection::open(
        db::SingleUserDatabaseFile(m_env.root() + QStringLiteral("/kopi")), QStringLiteral("K"),
        false, 1000);
    // Each IS NULL gives 0 or 1, and the sort puts YY before ZZ. YY reads 0, 1, 1, 1, as only its
    // name is set; ZZ reads 1, 1, 1, 0, as its empty name became null and its picture stayed.
    const db::Rows nulls = copy->query(QStringLiteral(
        "SELECT \"NAVN\" IS NULL, \"ADR\" IS NULL, \"FASTLONN\" IS NULL, \"BILDE\" IS NULL "
        "FROM \"Ansatt\" WHERE \"INITIALER\" IN ('ZZ', 'YY') ORDER BY \"INITIALER\""));
    QStringList seen;
    for (const QVariantList& row : nulls) {
        QString flags;
        for (const QVariant& v : row) flags += QString::number(v.toInt());
        seen << flags;
    }
    // YY: a name and an empty picture; ZZ: an empty name and a picture.
    EXPECT_EQ(seen.join(u' ').toStdString(), "0111 1110");
}

// The stored rows of a table, each value with its storage class, in the
// order they went in.
QStringList storedRows(db::Connection& c, const QString& table) {
    // Columns whose name starts with an underscore are left out of the comparison, though "_rid"
    // still gives the order of the rows.
    QStringList columns;
    for (const QString& name : c.columnNames(table)) {
        if (!name.startsWith(u'_')) columns << db::Dialect::quote(name);
    }
    QStringList rows;
    for (const QVariantList& row :
         c.query(QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") +
                 db::Dialect::quote(table) + QStringLiteral(" ORDER BY \"_rid\""))) {
        QStringList values;
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QVariant& v = row[i];
            // 17 significant digits tell any two different doubles apart, so 0,30000000000000004
            // does not pass for 0,3. Bytes are shown in hex, which keeps a NUL or a broken
            // character visible.
            QString shown =
                v.isNull()                            ? QStringLiteral("null")
                : v.typeId() == QMetaType::Double     ? QString::number(v.toDouble(), 'g', 17)
                : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                      : v.toString();
            // The type name stands before the value, so a number 424 and a text 424 give different
            // strings. typeName is null for an invalid variant, hence the fallback.
            values << columns[i] + u'=' + QString::fromUtf8(v.typeName() ? v.typeName() : "") +
                          u':' + shown;
        }
        rows << values.join(u' ');
    }
    return rows;
}

// A raw import stores what a post of the same texts through a table stores,
// byte for byte and in the same storage class, whether the field is in its
// usual written form (taken straight from the file) or in another form the
// field accepts: the employees (whose writes keep a history) and goods.
TEST_F(ToolTest, ARawImportStoresWhatAPostStores) {
    // Values are matched to the header by position. The rows mix usual forms such as 424 and 1,5
    // with others the fields accept, such as " 42", "+5", "007", ",5", "5," and "1,5e3".
    const struct {
        const char* table;
        std::vector<const char*> header;
        std::vector<std::vector<const char*>> rows;
    } cases[] = {
        {"Varer",
         {"Varenr", "Spesifikasjon", "Levernr", "Innpris", "PaaslagProsent", "Avdeling", "SistInn",
          "Notat"},
         {
             {"A1", "Bjørn æøå ÆØÅ", "7", "424", "Ja", "32767", "01.02.2003 10:20:30",
              "to\nlinjer; \"sitat\""},
             {"A2", "", "-2147483648", "1,5", "Nei", "-32768", "1.2.2003", ""},
             {"A3", "😀 og 1234567890123", " 42", "-0,1", "1", "007", "31.12.1899", "x"},
             {"A4", "x", "+5", "0,30000000000000004", "0", " 12 ", "10:20", "æ"},
             {"A5", "y", "2147483647", "1,5e3", "ja", "-0", "", "\t"},
             {"A6", "z", "", ",5", "TRUE", "", "29.02.2004 23:59:59", "ø"},
             {"A7", "w", "0", "123456789012345678901234567890", " nei ", "1", "", ""},
             {"A8", "v", "-0", "5,", "false", "2", "", ""},
             {"A9", "u", "1", "-0", "", "3", "", ""},
         }},
        {"Varer2",
         {"Varenr", "Vekt", "Bilde", "Tegningsfil"},
         {
             {"B1", "1,25", "aGVp", "C:\\tegning.dwg"},
             {"B2", "", "AAEC/w==", ""},
             {"B3", "2", "", "ø"},
         }},
        {"Ansatt",
         {"INITIALER", "NAVN", "PERSONNR", "TIMELONN", "FASTANSATT", "SKO", "START", "NOTAT",
          "BILDE"},
         {
             {"AA", "Anne Ås", "12345", "424", "Ja", "44", "21.04.1998 00:00:00", "notat", "aGVp"},
             {"BB", "", " 7", "1,5e2", "nei", "+3", "1.2.2003", "", ""},
             {"CC", "Ola", "", "", "", "", "", "to\r\nlinjer", "AAEC/w=="},
         }},
    };
    ASSERT_EQ(run({QStringLiteral("init")}).code, 0);
    // The same texts posted through a table into a database of their own.
    const QString postFolder = m_env.root() + QStringLiteral("/post");
    // The session is built on the engine, so the engine is declared first and outlives it. Both
    // work inside the test's process, while the import goes through the binary into the default
    // local database.
    db::Engine engine;
    engine.setProtocol(QString::fromLatin1(db::kSingleUser));
    engine.setActive(true);
    db::Session session(engine);
    session.setActive(true);
    session.addAlias(QStringLiteral("Post"), postFolder);
    const auto texts = [](const std::vector<const char*>& words) {
        QStringList list;
        for (const char* w : words) list << QString::fromUtf8(w);
        return list;
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.table);
        const QStringList header = texts(c.header);
        QList<QStringList> rows;
        for (const auto& row : c.rows) rows << texts(row);
        // The file is made with the tool's own CsvLine, so line breaks, semicolons and quotes in
        // the values reach the import quoted as an export would quote them.
        QByteArray file = tools::CsvLine(header).toUtf8();
        for (const QStringList& row : rows) file += tools::CsvLine(row).toUtf8();
        const ToolRun in = run({QStringLiteral("--raw"), QStringLiteral("import-csv"), name,
                                csvFile(name + QStringLiteral(".csv"), file)});
        ASSERT_EQ(in.code, 0) << c.table << ": " << in.err.toStdString();

        // The result is dereferenced at once, so a table named in the cases must exist in the
        // schema.
        const db::TableDef& def = *data::FindTable(name);
        db::CreateTable(*session.connection(QStringLiteral("Post")), def);
        db::Table table(session, def);
        table.setDatabaseName(QStringLiteral("Post"));
        table.setIndexName(QString());
        table.open();
        for (const QStringList& row : rows) {
            table.append();
            for (qsizetype i = 0; i < row.size(); ++i) {
                db::Field& f = table.fieldByName(header[i]);
                // An empty text clears the field, to match an import that stores an empty field as
                // null. Pictures are decoded from base64 first; the other values are set as text,
                // so the field's own conversion decides what is stored.
                if (row[i].isEmpty())
                    f.clear();
                else if (f.type() == db::FieldType::Picture)
                    f.setValue(QByteArray::fromBase64(row[i].toLatin1()));
                else
                    f.setValue(row[i]);
            }
            table.post();
        }
        table.close();

        auto imported = db::SqliteConnection::open(localFile(), QStringLiteral("I"), false, 1000);
        const QStringList expected = storedRows(*session.connection(QStringLiteral("Post")),
                                                db::StoredTableName(*imported, name));
        const QStringList got = storedRows(*imported, db::StoredTableName(*imported, name));
        // The count is asserted before the rows are indexed. The row number in the message counts
        // data rows from 1, without the header.
        ASSERT_EQ(got.size(), rows.size()) << c.table;
        for (qsizetype r = 0; r < got.size(); ++r)
            EXPECT_EQ(got[r].toStdString(), expected[r].toStdString())
                << c.table << " row " << r + 1;
    }
}

}  // namespace
