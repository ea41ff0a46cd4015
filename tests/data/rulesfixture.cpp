/*
 * Prepares a connected module with its tables open, and gives tests short ways to reach a table
 * and to post a record through its rules.
 */
#include "tests/data/rulesfixture.h"

#include <gtest/gtest.h>

#include "env/catalogue.h"

namespace testsupport {

QList<QPair<QString, QVariant>> Values(Named named) {
    QList<QPair<QString, QVariant>> values;
    for (const auto& [name, v] : named) values.append({QString::fromLatin1(name), v});
    return values;
}

void RulesTest::SetUp() {
    DataModuleTest::SetUp();
    // Every area chosen at the login, so the whole table set opens.
    for (const auto& a : env::catalogue::kAreas) {
        // Set before connect, which opens the tables of the chosen areas.
        if (a.flags) env::setting::SetFlag(env::Key::DatabaseAapnes, true, a.area);
    }
    connect();
    for (const auto& t : m_module->tables())
        ASSERT_TRUE(t->active()) << t->objectName().toStdString();
    // Forgets the dialogs shown while connecting, so a test sees its own calls.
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
