// The page binder: one call binds every data-aware control of a form made
// in Designer to the fields its dataField names.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolButton>

#include "tests/ui/controlsfixture.h"
#include "ui/dbcheckbox.h"
#include "ui/dbgrid.h"
#include "ui/dbimage.h"
#include "ui/dbmemo.h"
#include "ui/dbtext.h"
#include "ui/pagebinder.h"
#include "ui_boundform.h"

namespace uitest {
namespace {

// Places a Designer-made form in the fixture's window, binds it with one call to ui::BindPage and
// checks which controls received the source and how they follow its record. Binding with a null
// source undoes this, both as a tested step and in TearDown. namesOf turns widgets into object
// names, so that a list is compared in order and a failure names the controls.
QStringList namesOf(const QList<QWidget*>& widgets) {
    QStringList names;
    for (const QWidget* w : widgets) names << w->objectName();
    return names;
}

class PageBinderTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        m_ui.setupUi(&m_form);
        // The layout makes m_form a child within m_window. As a member of the derived class it is
        // destroyed before the fixture's members and then leaves its parent, so it is not deleted
        // twice.
        m_window.layout()->addWidget(&m_form);
    }
    // Unbinds while m_source still exists, so that no control of the form keeps a pointer to it.
    void TearDown() override { ui::BindPage(&m_form, nullptr); }
    Ui::BoundForm m_ui;
    QWidget m_form;
};

TEST_F(PageBinderTest, BindsTheControlsThatNameAFieldAndThoseOfTheWholeSource) {
    // The form file's dataField reaches the controls as their property.
    EXPECT_EQ(m_ui.NameEdit->property("dataField").toString(), QStringLiteral("NAVN"));
    EXPECT_EQ(m_ui.Picture->property("dataField").toString(), QStringLiteral("BILDE"));
    // The order counts in the comparison. Navigator and Grid belong here without a field of their
    // own, because they work on the whole source.
    const QStringList bindable = {QStringLiteral("Navigator"),    QStringLiteral("NameEdit"),
                                  QStringLiteral("InitialsText"), QStringLiteral("ActiveCheck"),
                                  QStringLiteral("NoteMemo"),     QStringLiteral("Picture"),
                                  QStringLiteral("Grid")};
    EXPECT_EQ(namesOf(ui::BindableControls(&m_form)), bindable);

    open();
    // BindPage returns the controls it bound, here the same ones in the same order as
    // BindableControls finds.
    EXPECT_EQ(namesOf(ui::BindPage(&m_form, &m_source)), bindable);
    EXPECT_EQ(m_ui.Navigator->dataSource(), &m_source);
    EXPECT_EQ(m_ui.Grid->dataSource(), &m_source);
    // The controls are of different classes and come as QWidget pointers, so the source is read
    // through the property they share.
    for (QWidget* w : ui::BindableControls(&m_form))
        EXPECT_EQ(w->property("dataSource").value<db::DataSource*>(), &m_source)
            << w->objectName().toStdString();
    // A control without a field, and a plain edit, are left alone.
    EXPECT_EQ(m_ui.UnboundEdit->dataSource(), nullptr);
    EXPECT_EQ(m_ui.UnboundEdit->text(), QString());
    EXPECT_EQ(m_ui.PlainEdit->text(), QString());
}

TEST_F(PageBinderTest, BoundControlsFollowTheRecordAndUnbindingEmptiesThem) {
    open();
    ui::BindPage(&m_form, &m_source);
    show();
    EXPECT_EQ(m_ui.NameEdit->text(), QStringLiteral("Anne"));
    EXPECT_EQ(m_ui.InitialsText->text(), QStringLiteral("AN"));
    EXPECT_TRUE(m_ui.ActiveCheck->isChecked());
    EXPECT_EQ(m_ui.Grid->model()->rowCount(), 3);

    press(m_ui.Navigator, Nav::Next);
    EXPECT_EQ(m_ui.NameEdit->text(), s("Bjørn"));
    EXPECT_EQ(m_ui.InitialsText->text(), QStringLiteral("BB"));
    EXPECT_FALSE(m_ui.ActiveCheck->isChecked());
    EXPECT_EQ(m_ui.Grid->currentIndex().row(), 1);

    // Typing into a bound memo edits the record it was bound to.
    m_ui.NoteMemo->setFocus();
    // Edit is not pressed first: the typing itself must put the record into editing, and Post then
    // stores the text in BB, where Next had moved.
    QTest::keyClicks(m_ui.NoteMemo, QStringLiteral("notat"));
    press(m_ui.Navigator, Nav::Post);
    EXPECT_EQ(stored("BB", "NOTAT").toString(), QStringLiteral("notat"));

    ui::BindPage(&m_form, nullptr);
    for (QWidget* w : ui::BindableControls(&m_form))
        EXPECT_EQ(w->property("dataSource").value<db::DataSource*>(), nullptr)
            << w->objectName().toStdString();
    EXPECT_EQ(m_ui.NameEdit->text(), QString());
    EXPECT_EQ(m_ui.InitialsText->text(), QString());
    // Row 1 of three would have Next enabled if the navigator were still bound.
    EXPECT_FALSE(m_ui.Navigator->button(Nav::Next)->isEnabled());
    EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join(u'\n').toStdString();
}

}  // namespace
}  // namespace uitest
