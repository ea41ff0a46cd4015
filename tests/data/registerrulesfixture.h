#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <memory>

#include "db/engine.h"
#include "db/session.h"
#include "tests/data/rulesfixture.h"

// The register rules' tests: the suite's tables on a fresh database with the
// rules armed, and a second user on the same database.
namespace registertest {

using Values = QList<QPair<QString, QVariant>>;
using env::CompanyChoice;

inline QString s(const char* text) {
    return QString::fromUtf8(text);
}
inline QDateTime today() {
    return QDateTime(QDate::currentDate(), QTime(0, 0));
}

// A second user of the same database: its own engine, session and table,
// with the rules of the program's table.
class OtherUser {
  public:
    OtherUser() : m_session(m_engine) {
        m_engine.setProtocol(QString::fromLatin1(db::kSingleUser));
        m_engine.setActive(true);
        m_session.setActive(true);
    }
    db::Table& open(db::Table& mine) {
        m_table = std::make_unique<db::Table>(m_session, mine.def());
        m_table->setDatabaseName(mine.databaseName());
        m_table->open();
        m_table->events() = mine.events();
        return *m_table;
    }

  private:
    db::Engine m_engine;
    db::Session m_session;
    std::unique_ptr<db::Table> m_table;
};

class RegisterRulesTest : public testsupport::RulesTest {
  protected:
    db::Table& firma() { return table("FirmaTable"); }

    // A record as stored data has it, without the rules of the table.
    void seed(db::Table& t, const Values& values) {
        const db::TableEvents rules = t.events();
        t.events() = {};
        try {
            addRecord(t, values);
        } catch (...) {
            t.events() = rules;
            throw;
        }
        t.events() = rules;
    }
    // Empties the table as stored data would be removed, without its rules.
    void clear(db::Table& t) {
        const db::TableEvents rules = t.events();
        t.events() = {};
        t.cancel();
        t.refresh();  // what other users stored too
        while (!t.isEmpty()) {
            t.first();
            t.remove();
        }
        t.events() = rules;
    }
    // The numbers stored in the table, over every row, in order.
    QList<qint64> stored(const char* object, const char* field) {
        db::Table& mine = table(object);
        db::Table all(m_module->Serversession(), mine.def());
        all.setDatabaseName(mine.databaseName());
        all.setFiltered(false);
        all.open();
        QList<qint64> numbers;
        for (all.first(); !all.eof(); all.next()) numbers << all.fieldByName(s(field)).asInteger();
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    QStringList errorLines() const {
        QStringList lines;
        for (const env::ErrorReport& r : m_dialogs->errorWindows)
            lines << r.firstLine + u'/' + r.secondLine;
        return lines;
    }
    qint64 number(db::Table& t, const char* field) { return t.fieldByName(s(field)).asInteger(); }
    QString text(db::Table& t, const char* field) { return t.fieldByName(s(field)).asString(); }
    bool flag(db::Table& t, const char* field) { return t.fieldByName(s(field)).asBoolean(); }
};

}  // namespace registertest
