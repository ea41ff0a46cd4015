#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <utility>

#include "data/datafile.h"
#include "tests/data/datafixture.h"

namespace testsupport {

// Field values for addRecord from names written as plain literals.
using Named = std::initializer_list<std::pair<const char*, QVariant>>;
QList<QPair<QString, QVariant>> Values(Named named);

// Every area chosen at the login, so the whole table set opens.
void ChooseEveryArea();

// Stores a record past the table's rules, as another program would, in a
// table of its own on the same database, and reads `like` again.
void StoreRaw(db::Table& like, const QList<QPair<QString, QVariant>>& values);
// A whole-number field of every stored record of the table, whatever its
// filter and master link, in ascending order.
QList<qint64> StoredNumbers(db::Table& like, const char* field);

// A data module on a fresh local database with every table of the suite
// open (every area chosen at the login) and the rules armed.
class RulesTest : public DataModuleTest {
  protected:
    void SetUp() override;
    db::Table& table(const char* objectName);
    data::SuiteState& state() { return m_module->State(); }
    // Appends a record with the given field values (display texts or
    // values) and posts it; the rules run as for a user's post.
    void addRecord(db::Table& table, const QList<QPair<QString, QVariant>>& values);
};

}  // namespace testsupport
