#include "tests/data/rulesfixture.h"

namespace testsupport {

void RulesTest::SetUp() {
    DataModuleTest::SetUp();
    connect();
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
