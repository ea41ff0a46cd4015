/*
 * Builds a database with three people through a temporary table object, then leaves a second table
 * object, still closed, for the test. The usual order is open(), which hands that table to the
 * data source, then control() for the widgets, then show() before mouse or key events are sent.
 * What a test does to the record is seen through m_table, while stored() reads the database
 * through a table object of its own and so sees posted values only.
 */
#pragma once

// The fixture the tests of the bound controls share: the personnel test
// table on SQLite (or the server) with three people, a data source on it and
// a window for the controls.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "db/datasource.h"
#include "db/field.h"
#include "db/table.h"
#include "tests/db/backendfixture.h"
#include "tests/db/testtables.h"
#include "tests/support/scripteddialogs.h"
#include "ui/dbedit.h"
#include "ui/dbnavigator.h"

namespace uitest {

using db::FieldDef;
using db::FieldType;
using db::TableState;
using Nav = ui::DBNavigator;
using testsupport::Backend;

// Decoding as UTF-8 makes the ø in "Bjørn" one character.
inline QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Machines with a masked MAC address; four fields are shown, the others are
// hidden between them.
inline constexpr FieldDef kMachineFields[] = {
    {.name = "SKJULT1", .type = FieldType::Text, .size = 5, .hidden = true},
    {.name = "NAVN", .type = FieldType::Text, .size = 10, .label = "navn", .displayWidth = 10},
    {.name = "NR", .type = FieldType::Int32, .label = "nr", .displayWidth = 3},
    {.name = "SKJULT2", .type = FieldType::Int16, .hidden = true},
    {.name = "PCMAC",
     .type = FieldType::Text,
     .size = 17,
     .label = "mac",
     .displayWidth = 20,
     .editMask = "AA-AA-AA-AA-AA-AA;0;_"},
    {.name = "MERKNAD", .type = FieldType::Text, .size = 60, .label = "merk", .displayWidth = 40},
    {.name = "SKJULT3", .type = FieldType::Memo, .hidden = true},
};
inline constexpr db::IndexDef kMachineIndexes[] = {{.name = "NAVN", .fields = "NAVN"}};
// Of the seven fields three are hidden, so a view of this table has four columns.
inline const db::TableDef kMachine = {
    .objectName = "MaskinTable",
    .tableName = "Maskiner",
    .indexName = "NAVN",
    .fields = kMachineFields,
    .indexes = kMachineIndexes,
};

// If Qt has no writer for the format, nothing is written and the array stays empty.
inline QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QImage testImage(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The personnel test table on SQLite with three people, a data source on it
// and a shown, active window for the controls.
class ControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // backend() is virtual and called here, not in a constructor, so a derived fixture's
        // choice of backend takes effect.
        m_world = std::make_unique<testsupport::BackendWorld>(backend(), m_env);
        m_world->create(testtables::kPerson);
        auto seed = table();
        seed->open();
        add(*seed, "AN", "Anne", 30, true);
        add(*seed, "BB", "Bjørn", 40, false);
        add(*seed, "CC", "Cecilie", 50, true);
        seed->close();
        m_table = table();
        // Ordered by initials the records are AN, BB, CC, so Anne is the first one shown.
        m_table->setIndexName(QStringLiteral("INITIALER"));
        // The window takes ownership of the layout, which control() needs to be there.
        m_window.setLayout(new QVBoxLayout);
    }

    virtual Backend backend() const { return Backend::Sqlite; }
    std::unique_ptr<db::Table> table(const db::TableDef& def = testtables::kPerson) {
        auto t = std::make_unique<db::Table>(m_world->session(), def);
        t->setDatabaseName(m_world->alias());
        return t;
    }
    // The table must be open; append() and post() enclose the values of one new record.
    static void add(db::Table& t, const char* initials, const char* name, int age, bool active) {
        t.append();
        t.fieldByName(QStringLiteral("INITIALER")).setValue(s(initials));
        t.fieldByName(QStringLiteral("NAVN")).setValue(s(name));
        t.fieldByName(QStringLiteral("ALDER")).setValue(age);
        t.fieldByName(QStringLiteral("AKTIV")).setValue(active);
        t.post();
    }
    // The read-only flag is set while the table is closed, and the source gets the table once it
    // is open.
    void open(bool readOnly = false) {
        m_table->setReadOnly(readOnly);
        m_table->open();
        m_source.setTable(m_table.get());
    }
    // The stored value, as another reader of the table finds it.
    QVariant stored(const char* initials, const char* field) {
        auto t = table();
        t->setIndexName(QStringLiteral("INITIALER"));
        t->open();
        // A marker text instead of a null value keeps a missing record apart from an empty field.
        if (!t->findKey({s(initials)})) return QStringLiteral("<no record %1>").arg(s(initials));
        return t->fieldByName(s(field)).value();
    }

    template <typename Control>
    Control* control(const char* field = nullptr) {
        auto* c = new Control(&m_window);
        // Checked at compile time, so controls without setDataField can use this template too.
        if constexpr (requires { c->setDataField(QString()); }) {
            if (field) c->setDataField(s(field));
        }
        c->setDataSource(&m_source);
        m_window.layout()->addWidget(c);
        return c;
    }
    void show() {
        m_window.show();
        m_window.activateWindow();
        // Focus and key tests depend on the window being active, which the window system may grant
        // only after a while.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }
    static void press(Nav* nav, Nav::Button button) {
        QTest::mouseClick(nav->button(button), Qt::LeftButton);
    }
    // Typing replaces the selected text. No Return is sent and the focus stays, so the edit is
    // left unfinished.
    static void retype(ui::DBEdit* edit, const char* text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, s(text));
    }
    QStringList errorBoxes() const { return m_dialogs.calls.filter(QStringLiteral("errorBox: ")); }

    // Members are destroyed from the last to the first: the window and its controls go before the
    // source, the table and the world whose session the table uses.
    testsupport::TempEnvironment m_env;
    testsupport::ScriptedDialogs m_dialogs;
    std::unique_ptr<testsupport::BackendWorld> m_world;
    std::unique_ptr<db::Table> m_table;
    db::DataSource m_source;
    QWidget m_window;
};

}  // namespace uitest
