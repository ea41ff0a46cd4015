// The grid: columns from the fields, rows chosen, masked input in it.

#include <gtest/gtest.h>

#include <QHeaderView>

#include "db/tablemodel.h"
#include "tests/ui/controlsfixture.h"
#include "ui/dbgrid.h"

namespace uitest {
namespace {

// Shows a grid and edits bound to a small table of three machines, alfa, beta and gamma, which the
// fixture fills anew for each test. The shared data source is pointed at this table, so grid,
// edits and navigator follow the same current record. Choosing a row moves the table, and text
// typed in an edit is posted first. The last test follows a masked address from the keys to the
// stored text and back.
class GridTest : public ControlsTest {
  protected:
    // The base class has to run first, since the world and the source used here come from it.
    void SetUp() override {
        ControlsTest::SetUp();
        m_world->create(kMachine);
        m_machines = table(kMachine);
        m_machines->open();
        const char* names[] = {"alfa", "beta", "gamma"};
        for (int i = 0; i < 3; ++i) {
            m_machines->append();
            m_machines->fieldByName(QStringLiteral("NAVN")).setValue(s(names[i]));
            m_machines->fieldByName(QStringLiteral("NR")).setValue(i + 1);
            m_machines->post();
        }
        // Filling the table leaves it on an appended record; the tests expect to start on alfa,
        // record 0.
        m_machines->first();
        m_source.setTable(m_machines.get());
    }
    // The source is a member of the base class and outlives m_machines, so it has to let go of the
    // table before that is destroyed.
    void TearDown() override { m_source.setTable(nullptr); }
    std::unique_ptr<db::Table> m_machines;
};

TEST_F(GridTest, ShowsTheVisibleFieldsWithWidthsFromTheirDisplayWidth) {
    auto* grid = control<ui::DBGrid>();
    grid->setShowHeader(false);
    grid->setShowGridLines(false);
    grid->setShowRowIndicator(false);
    show();
    ASSERT_EQ(grid->model()->columnCount(), 4);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    const char* labels[] = {"navn", "nr", "mac", "merk"};
    const int widths[] = {10, 3, 20, 40};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), s(labels[c]));
        // The expected width comes from the grid's own calculation, which uses the font, so no
        // pixel numbers are fixed here. The comparisons below add an independent check: 3 < 10 <
        // 20 < 40 characters.
        EXPECT_EQ(grid->columnWidth(c), grid->columnWidthFor(widths[c], s(labels[c])));
    }
    EXPECT_LT(grid->columnWidth(1), grid->columnWidth(0));
    EXPECT_LT(grid->columnWidth(0), grid->columnWidth(2));
    EXPECT_LT(grid->columnWidth(2), grid->columnWidth(3));
    EXPECT_FALSE(grid->showGrid());
    EXPECT_TRUE(grid->verticalHeader()->isHidden());
    EXPECT_TRUE(grid->horizontalHeader()->isHidden());
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    const QPalette p = grid->palette();
    // The chosen row has to stand out just as clearly when the focus is in another window.
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight),
              p.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::HighlightedText),
              p.color(QPalette::Active, QPalette::HighlightedText));

    // A wider display width gives a wider column.
    m_machines->fieldByName(QStringLiteral("NR")).setDisplayWidth(30);
    // Setting the font makes the grid work out its widths again, now with 30 characters for the
    // number against 10 for the name.
    grid->setFont(QFont(grid->font().family(), 12));
    EXPECT_GT(grid->columnWidth(1), grid->columnWidth(0));
}

TEST_F(GridTest, ClickingARowMovesTheTableAndWidthsSurviveEditing) {
    auto* grid = control<ui::DBGrid>();
    auto* name = control<ui::DBEdit>("NAVN");
    show();
    EXPECT_EQ(grid->currentIndex().row(), 0);
    // Rows count from zero, so this is gamma.
    const QModelIndex third = grid->model()->index(2, 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(third).center());
    QApplication::processEvents();
    EXPECT_EQ(m_machines->recNo(), 2);
    EXPECT_EQ(name->text(), QStringLiteral("gamma"));
    ASSERT_EQ(grid->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(grid->selectionModel()->selectedRows()[0].row(), 2);

    // Typed text is posted when a row is chosen.
    grid->setColumnWidth(0, 123);
    retype(name, "delta");
    EXPECT_EQ(m_machines->state(), TableState::Edit);
    const QModelIndex first = grid->model()->index(0, 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(first).center());
    QApplication::processEvents();
    EXPECT_EQ(m_machines->state(), TableState::Browse);
    // The click landed on the row of alfa although the post changed the record that was left.
    EXPECT_EQ(m_machines->fieldByName(QStringLiteral("NAVN")).asString(), QStringLiteral("alfa"));
    EXPECT_EQ(grid->columnWidth(0), 123);
    // The index puts the renamed machine last.
    EXPECT_EQ(grid->model()->data(grid->model()->index(2, 0)).toString(), QStringLiteral("delta"));

    // Keys move the table too.
    grid->setFocus();
    // Goes from row 0 to row 1, which is beta.
    QTest::keyClick(grid, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(m_machines->recNo(), 1);
    EXPECT_EQ(name->text(), QStringLiteral("beta"));
}

TEST_F(GridTest, MacAddressIsTypedInPairsAndStoredAsTwelveCharacters) {
    auto* mac = control<ui::DBEdit>("PCMAC");
    auto* nav = control<Nav>();
    show();
    EXPECT_EQ(mac->inputMask(), QStringLiteral("NN-NN-NN-NN-NN-NN;_"));
    mac->setFocus();
    // Typing has to start at the first position of the mask, wherever taking the focus put the
    // cursor.
    mac->setCursorPosition(0);
    // The dashes are not typed: the mask steps over them, and twelve characters show as six pairs.
    QTest::keyClicks(mac, QStringLiteral("00163e12ab34"));
    EXPECT_EQ(m_machines->state(), TableState::Edit);
    EXPECT_EQ(mac->displayText(), QStringLiteral("00-16-3e-12-ab-34"));
    press(nav, Nav::Post);
    EXPECT_EQ(m_machines->fieldByName(QStringLiteral("PCMAC")).asString(),
              QStringLiteral("00163e12ab34"));
    // A second table object reads the record anew, so the value cannot come from what m_machines
    // still holds in memory.
    auto fresh = table(kMachine);
    fresh->open();
    EXPECT_EQ(fresh->fieldByName(QStringLiteral("PCMAC")).asString(),
              QStringLiteral("00163e12ab34"));

    // Shown in pairs again on another visit.
    press(nav, Nav::Next);
    EXPECT_EQ(mac->displayText(), QStringLiteral("__-__-__-__-__-__"));
    press(nav, Nav::First);
    EXPECT_EQ(mac->displayText(), QStringLiteral("00-16-3e-12-ab-34"));

    // Half an address is refused; clearing it is not.
    mac->setFocus();
    mac->selectAll();
    QTest::keyClick(mac, Qt::Key_Delete);
    mac->setCursorPosition(0);
    // Four of twelve characters. The mask requires all of them, so the post is refused and the
    // field keeps the old address.
    QTest::keyClicks(mac, QStringLiteral("0016"));
    press(nav, Nav::Post);
    ASSERT_EQ(errorBoxes().size(), 1);
    EXPECT_EQ(m_machines->state(), TableState::Edit);
    EXPECT_EQ(m_machines->fieldByName(QStringLiteral("PCMAC")).asString(),
              QStringLiteral("00163e12ab34"));
    mac->selectAll();
    QTest::keyClick(mac, Qt::Key_Delete);
    press(nav, Nav::Post);
    // Still the box from the half address: an empty field was accepted without a new one.
    EXPECT_EQ(errorBoxes().size(), 1);
    EXPECT_EQ(m_machines->state(), TableState::Browse);
    EXPECT_EQ(m_machines->fieldByName(QStringLiteral("PCMAC")).asString(), QString());
}

}  // namespace
}  // namespace uitest
