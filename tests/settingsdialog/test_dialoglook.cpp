/*
 * Opens the settings dialog through the shared fixture and checks what the user sees of it: the
 * geometry of the controls, the tabs and the dialog's size. A test writes the main settings file
 * first and opens the dialog after it. Tabs are found by object name, "Tab" plus the page's index
 * in pages(), so the tests depend on tabs and pages being numbered alike. The last test passes
 * open() a page factory of its own to get more tabs than one row holds.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "settingsdialog/Timesetu.h"
#include "settingsdialog/settingspage.h"
#include "tests/settingsdialog/dialogfixture.h"

namespace settingstest {
namespace {

// ---- the look ---------------------------------------------------------------

// No control of a page covers another or reaches past its parent, and every
// caption fits its control.
TEST_F(SettingsDialogTest, ThePagesAreLaidOutWithoutOverlapsOrCutCaptions) {
    writeMain(QString());
    auto dialog = open();
    for (int i = 0; i < static_cast<int>(dialog->pages().size()); ++i) {
        dialog->setCurrentPage(i);
        settingsdialog::SettingsPage* page = dialog->pages()[static_cast<std::size_t>(i)];
        SCOPED_TRACE(page->title().toStdString());
        EXPECT_EQ(dialog->currentPage(), i);
        // isVisible() is true only when the widget and its ancestors are all shown, so this proves
        // that the page itself came up, not just that the index changed.
        EXPECT_TRUE(page->isVisible());
        // The page's direct children are compared with each other, then each group box's children
        // within that box, because geometry() is relative to the parent.
        QList<QWidget*> parents{page};
        for (QGroupBox* group : page->findChildren<QGroupBox*>()) parents << group;
        for (QWidget* parent : parents) {
            const QList<QWidget*> controls =
                parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (int a = 0; a < controls.size(); ++a) {
                const QWidget* w = controls[a];
                if (w->isHidden()) continue;
                const std::string name = w->objectName().toStdString();
                EXPECT_TRUE(parent->rect().contains(w->geometry())) << name;
                // Starting at a + 1 takes each pair once and never sets a control against itself.
                for (int b = a + 1; b < controls.size(); ++b) {
                    if (controls[b]->isHidden()) continue;
                    EXPECT_FALSE(w->geometry().intersects(controls[b]->geometry()))
                        << name << " / " << controls[b]->objectName().toStdString();
                }
                if (const auto* push = qobject_cast<const QPushButton*>(w)) {
                    // A push button's size hint has the style's minimum width
                    // in it; what must fit is its caption.
                    QString caption = push->text();
                    // The '&' marks the accelerator letter and takes no room when drawn, so it is
                    // not measured.
                    caption.remove(u'&');
                    EXPECT_LE(push->fontMetrics().horizontalAdvance(caption) + 8, push->width())
                        << name;
                } else if (qobject_cast<const QLabel*>(w) ||
                           qobject_cast<const QAbstractButton*>(w)) {
                    // QPushButton is a QAbstractButton too, so the push button branch has to come
                    // before this one.
                    EXPECT_LE(w->sizeHint().width(), w->width()) << name;
                }
            }
        }
        // A group's title is painted by the box itself and is no child control, so the loop above
        // cannot measure it.
        for (QGroupBox* group : page->findChildren<QGroupBox*>()) {
            const int titleWidth = group->fontMetrics().horizontalAdvance(group->title()) + 16;
            EXPECT_LE(titleWidth, group->width()) << group->objectName().toStdString();
        }
    }
}

TEST_F(SettingsDialogTest, TheTabsSwitchThePagesAndTheDialogKeepsItsSize) {
    writeMain(QString());
    auto dialog = open();
    const QSize size = dialog->size();
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    // Going from the last page down makes the first click a real change and leaves page 0 current
    // for the Alt+R check, which must then reach page 3.
    for (int i = static_cast<int>(dialog->pages().size()) - 1; i >= 0; --i) {
        auto* tab = find<QAbstractButton>(dialog.get(),
                                          QStringLiteral("Tab%1").arg(i).toLatin1().constData());
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->text(), dialog->pages()[static_cast<std::size_t>(i)]->title());
        tab->click();
        EXPECT_EQ(dialog->currentPage(), i);
        EXPECT_EQ(dialog->size(), size);
    }
    // The tab's accelerator letter chooses it ("&Regnskap": Alt+R; "Arbei&d"
    // shares its letter with "&Diverse").
    dialog->activateWindow();
    // Shortcuts are delivered to the active window, so the key press has to wait for the
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QTest::keyClick(dialog.get(), Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->currentPage() == 3; }, 2000));
}

// A page with nothing but a title, enough to give the dialog one more tab.
class TitledPage : public settingsdialog::SettingsPage {
  public:
    TitledPage(QWidget* parent, QString title) : SettingsPage(parent), m_title(std::move(title)) {}
    QString title() const override { return m_title; }
    void load() override {}
    void save() override {}

  private:
    QString m_title;
};

// Twelve tabs do not fit one row; the row of the chosen tab lies next to the
// page, as on the system's multi-line tab control.
TEST_F(SettingsDialogTest, TheChosenTabsRowMovesNextToThePage) {
    writeMain(QString());
    auto dialog = open([](QWidget* parent) {
        auto pages = settingsdialog::CreatePages(parent);
        for (const char* title :
             {"&Tekster", "&Diverse", "Databaser", "&Mapper", "&System", "E-post"})
            pages.push_back(new TitledPage(parent, QString::fromUtf8(title)));
        return pages;
    });
    const int count = static_cast<int>(dialog->pages().size());
    const auto tab = [&](int i) {
        return find<QAbstractButton>(dialog.get(),
                                     QStringLiteral("Tab%1").arg(i).toLatin1().constData());
    };
    // Tabs in different rows have different parents, so their own y() values cannot be compared;
    // both are mapped to the dialog first.
    const auto top = [&](int i) { return tab(i)->mapTo(dialog.get(), QPoint(0, 0)).y(); };
    const QSize size = dialog->size();
    ASSERT_GT(top(0), top(count - 1));  // "&Firma" chosen: its row is the lower one
    const int lowest = top(0);
    // Tab 11 comes first because the assertion above shows it in the upper row: choosing it must
    // make the rows trade places.
    for (const int chosen : {count - 1, 2, 0, 8}) {
        tab(chosen)->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->currentPage(), chosen);
        for (int i = 0; i < count; ++i) {
            // Tabs of one row share a parent widget, which is how the chosen tab's row is told
            // from the others.
            if (tab(i)->parentWidget() == tab(chosen)->parentWidget())
                EXPECT_EQ(top(i), lowest) << chosen << " " << i;
            else
                EXPECT_LT(top(i), lowest) << chosen << " " << i;
        }
        EXPECT_EQ(dialog->size(), size);
    }
}

}  // namespace
}  // namespace settingstest
