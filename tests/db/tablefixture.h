#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "db/datasource.h"
#include "db/table.h"
#include "tests/db/backendfixture.h"
#include "tests/db/testtables.h"

// The fixtures of the tests of db::Table, shared by their files (one test
// suite each, instantiated once, in test_table.cpp and test_tablepaging.cpp).
namespace tabletest {

using db::Table;
using db::TableState;
using testsupport::Backend;

// The same behaviour on both backends.
class TableTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        m_world = std::make_unique<testsupport::BackendWorld>(GetParam(), m_env);
        m_world->create(testtables::kPerson);
        m_world->create(testtables::kLine);
    }
    std::unique_ptr<Table> table(const db::TableDef& def = testtables::kPerson) {
        auto t = std::make_unique<Table>(m_world->session(), def);
        t->setDatabaseName(m_world->alias());
        return t;
    }
    // Adds people by initials, name and age.
    void addPeople(Table& t,
                   std::initializer_list<std::tuple<const char*, const char*, int>> people) {
        for (const auto& [initials, name, age] : people) {
            t.append();
            t.fieldByName(QStringLiteral("INITIALER")).setValue(QString::fromUtf8(initials));
            t.fieldByName(QStringLiteral("NAVN")).setValue(QString::fromUtf8(name));
            t.fieldByName(QStringLiteral("ALDER")).setValue(age);
            t.post();
        }
    }
    static QStringList column(Table& t, const char* field) {
        QStringList values;
        t.first();
        while (!t.eof()) {
            values << t.fieldByName(QString::fromLatin1(field)).asString();
            t.next();
        }
        return values;
    }

    // AN (age 1) and BB (age 2), and the lines "en" of 1, "to" and "tre" of
    // 2, which follow them by age.
    void openPeopleAndLines() {
        m_people = table();
        m_people->setIndexName(QStringLiteral("INITIALER"));
        m_people->open();
        addPeople(*m_people, {{"AN", "A", 1}, {"BB", "B", 2}});
        m_masterSource.setTable(m_people.get());
        m_lines = table(testtables::kLine);
        m_lines->setMasterSource(&m_masterSource, QStringLiteral("ALDER"),
                                 QStringLiteral("PERSON"));
        m_lines->open();
        for (auto [person, text] : {std::pair{1, "en"}, std::pair{2, "to"}, std::pair{2, "tre"}}) {
            m_lines->append();
            m_lines->fieldByName(QStringLiteral("PERSON")).setValue(person);
            m_lines->fieldByName(QStringLiteral("TEKST")).setValue(QString::fromLatin1(text));
            m_lines->post();
        }
    }

    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    std::unique_ptr<Table> m_people;
    db::DataSource m_masterSource;
    std::unique_ptr<Table> m_lines;
};

// Several pages of rows under the two-field index NAVN;ALDER, with empty
// values and equal keys, written straight into the database. The expected
// order is worked out here: empty first, then the value, then the row.
class PagingTest : public TableTest {
  protected:
    static constexpr int kRows = 1600;
    void SetUp() override {
        TableTest::SetUp();
        auto c = m_world->session().connection(m_world->alias());
        struct Row {
            QVariant navn, alder;
            int nr;
        };
        std::vector<Row> rows;
        c->begin();
        for (int i = 0; i < kRows; ++i) {
            const QVariant navn =
                i % 7 == 0
                    ? QVariant()
                    : QVariant(QStringLiteral("N%1").arg((i * 37) % 200, 3, 10, QLatin1Char('0')));
            const QVariant alder = i % 11 == 0 ? QVariant() : QVariant(i % 5);
            c->insert(QStringLiteral("Personer"),
                      {QStringLiteral("_rev"), QStringLiteral("NAVN"), QStringLiteral("ALDER"),
                       QStringLiteral("PERSONNR")},
                      {1, navn, alder, i});
            rows.push_back({navn, alder, i});
        }
        c->commit();
        const auto less = [](const QVariant& a, const QVariant& b) {
            if (a.isNull() || b.isNull()) return a.isNull() && !b.isNull();
            return a.toString() < b.toString();  // letters and digits only, or digits
        };
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            if (less(a.navn, b.navn) || less(b.navn, a.navn)) return less(a.navn, b.navn);
            return less(a.alder.isNull() ? QVariant() : QVariant(a.alder.toString()),
                        b.alder.isNull() ? QVariant() : QVariant(b.alder.toString()));
        });
        for (const Row& r : rows) {
            m_expected << QString::number(r.nr);
            m_names << r.navn;
        }
    }
    QStringList m_expected;  // PERSONNR in the index's order
    QVariantList m_names;    // NAVN in the same order
};

}  // namespace tabletest
