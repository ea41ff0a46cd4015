// What bound controls and grids see of a table: calculated fields, the
// grid model, the notices while controls are disabled.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "db/datasource.h"
#include "db/table.h"
#include "db/tablemodel.h"
#include "tests/db/tablefixture.h"

namespace {

using db::Table;
using tabletest::TableTest;

// The tests fill a fixture table and check what the layer above it sees: the first reads
// calculated values and rows through a TableModel on a DataSource, the second counts the
// DataSource's signals around disableControls and enableControls.
TEST_P(TableTest, CalculatedFieldsAndTheGridModel) {
    auto t = table();
    t->events().onCalcFields = [](Table& x) {
        x.fieldByName(QStringLiteral("KODE"))
            .setValue(QString(x.fieldByName(QStringLiteral("INITIALER")).asString() + u'-' +
                              x.fieldByName(QStringLiteral("ALDER")).asString()));
    };
    // BB is added first, so the expected AN, BB order below comes from this index.
    t->setIndexName(QStringLiteral("INITIALER"));
    t->open();
    addPeople(*t, {{"BB", "B", 2}, {"AN", "A", 1}});
    EXPECT_EQ(column(*t, "KODE"), (QStringList{QStringLiteral("AN-1"), QStringLiteral("BB-2")}));
    // The handler may assign KODE, but the same assignment outside it must throw.
    EXPECT_THROW(t->fieldByName(QStringLiteral("KODE")).setValue(QStringLiteral("x")), db::Error);

    db::DataSource source;
    source.setTable(t.get());
    db::TableModel model(&source);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), t->fieldCount());
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("initialer"));
    t->first();
    EXPECT_EQ(model.data(model.index(1, 1)).toString(),
              QStringLiteral("BB"));  // without moving the cursor
    EXPECT_EQ(t->recNo(), 0);
    EXPECT_EQ(model.data(model.index(1, 13)).toString(), QStringLiteral("BB-2"));
}

TEST_P(TableTest, DisabledControlsHearNothingUntilEnabled) {
    auto t = table();
    t->open();
    db::DataSource source;
    source.setTable(t.get());
    // The spies start after setTable, so signals from attaching the table are not counted.
    QSignalSpy data(&source, &db::DataSource::dataChanged);
    QSignalSpy record(&source, &db::DataSource::recordChanged);
    t->disableControls();
    addPeople(*t, {{"AN", "A", 1}, {"BB", "B", 2}});
    t->first();
    EXPECT_EQ(data.count(), 0);
    EXPECT_EQ(record.count(), 0);
    t->enableControls();
    // Two added records and the move to the first arrive as one signal of each kind, not one per
    // change.
    EXPECT_EQ(data.count(), 1);
    EXPECT_EQ(record.count(), 1);
    t->next();
    EXPECT_EQ(record.count(), 2);
}

}  // namespace
