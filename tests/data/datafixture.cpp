/*
 * Builds the settings and log, the scripted dialogs and the registered data module in that order,
 * and leaves connecting to a separate call so that a test can change settings first.
 */
#include "tests/data/datafixture.h"

#include "env/settings.h"

namespace testsupport {

void DataModuleTest::SetUp() {
    m_env.openSettingsAndLog();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_module = std::make_unique<data::TDataFiler>();
    data::SetDataFiler(m_module.get());
}

void DataModuleTest::TearDown() {
    // Destroyed while the dialogs still exist.
    m_module.reset();
    data::SetDataFiler(nullptr);
    m_dialogs.reset();
}

void DataModuleTest::connect(const QStringList& arguments) {
    m_module->DataFilerCreate(arguments, nullptr);
}

QStringList DataModuleTest::logLines(const QString& prefix) const {
    QStringList lines;
    for (const QString& line : logTexts()) {
        if (line.startsWith(prefix)) lines << line;
    }
    return lines;
}

}  // namespace testsupport
