/*
 * Lets tests store and read records in two ways: through the module's own tables, where the rules
 * run, and through a separate db::Table on the same session, definition and database, which has
 * none of the module's event handlers.
 */
#include "tests/data/rulesfixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "env/catalogue.h"

namespace testsupport {

QList<QPair<QString, QVariant>> Values(Named named) {
    QList<QPair<QString, QVariant>> values;
    for (const auto& [name, v] : named) values.append({QString::fromLatin1(name), v});
    return values;
}

void ChooseEveryArea() {
    for (const auto& a : env::catalogue::kAreas) {
        if (a.flags) env::value::SetFlag(env::Key::DatabaseAapnes, true, a.area);
    }
}

void StoreRaw(db::Table& like, const QList<QPair<QString, QVariant>>& values) {
    db::Table raw(like.session(), like.def());
    raw.setDatabaseName(like.databaseName());
    raw.open();
    raw.append();
    for (const auto& [name, v] : values) raw.fieldByName(name).setValue(v);
    raw.post();
    raw.close();
    like.refresh();
}

QList<qint64> StoredNumbers(db::Table& like, const char* field) {
    QList<qint64> numbers;
    db::Table raw(like.session(), like.def());
    raw.setDatabaseName(like.databaseName());
    raw.open();
    // The reference is taken once, and asInteger gives the value of whichever record the loop has
    // reached.
    const db::Field& f = raw.fieldByName(QString::fromLatin1(field));
    for (raw.first(); !raw.eof(); raw.next()) numbers << f.asInteger();
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

void RulesTest::SetUp() {
    DataModuleTest::SetUp();
    // The areas must be chosen before connect, which opens the tables; a table left closed stops
    // the test here.
    ChooseEveryArea();
    connect();
    for (const auto& t : m_module->tables())
        ASSERT_TRUE(t->active()) << t->objectName().toStdString();
    // Drops the calls recorded while connecting, so a test sees only its own.
    m_dialogs->calls.clear();
}

db::Table& RulesTest::table(const char* objectName) {
    return m_module->table(QString::fromLatin1(objectName));
}

void RulesTest::addRecord(db::Table& t, const QList<QPair<QString, QVariant>>& values) {
    t.append();
    for (const auto& [name, value] : values) t.fieldByName(name).setValue(value);
    t.post();
}

}  // namespace testsupport
