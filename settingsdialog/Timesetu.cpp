/*
 * Builds the settings dialog, wires its buttons and carries settings between the store and the
 * pages. A page is chosen by checking its tab button: the button group's signal makes TabRows move
 * that tab's row down and call back into the dialog, which turns the QStackedWidget to the same
 * index. Position in m_pages, button id and stack index must therefore stay equal. The first show
 * loads the pages through Les, Skriv stores them in ordered passes, and both OK and reject must
 * get past mayClose before the dialog closes.
 */
#include "settingsdialog/Timesetu.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "env/moduletitle.h"
#include "env/settings.h"
#include "env/userdialogs.h"
#include "settingsdialog/arbeidpage.h"
#include "settingsdialog/settingspage.h"
#include "settingsdialog/systempage.h"
#include "ui/guard.h"
#include "ui_Timesetu.h"

namespace settingsdialog {

namespace {

const QString kShownCaption =
    QStringLiteral("Oppsett Sorvalen CS versjon 4.98-364 30.01.2011 (init 5.13)");
const QString kWorkStartQuestion = QStringLiteral("Arbeidstid er ikke innlagt, legge det inn nå ?");
// Counted twice in the dialog's constructor: as the pane layout's margin and in the width given to
// the tab rows. The two must agree, or tabs and frame end at different places.
constexpr int kPaneMargin = 4;

// One tab of the rows, drawn by the style as a tab bar's tab.
class TabButton : public QAbstractButton {
  public:
    TabButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);  // the "&" letter becomes its Alt shortcut
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Asks for no repaint, so it belongs before the tab is first drawn, as in the TabRows
    // constructor.
    void setPosition(QStyleOptionTab::TabPosition position) { m_position = position; }

    // The width the style wants for the caption, measured without the "&" of the mnemonic.
    // TabRows::tabsPerRow adds up these widths to decide where the rows break.
    QSize sizeHint() const override {
        QStyleOptionTab option;
        initOption(&option);
        const QSize text = fontMetrics().size(Qt::TextShowMnemonic, option.text);
        const QSize contents(
            text.width() + style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this),
            text.height() + style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this));
        return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, contents, this);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionTab option;
        initOption(&option);
        painter.drawControl(QStyle::CE_TabBarTab, option);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = style()->subElementRect(QStyle::SE_TabBarTabText, &option, this);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }

  private:
    void initOption(QStyleOptionTab* option) const {
        option->initFrom(this);
        option->shape = QTabBar::RoundedNorth;
        option->text = text();
        option->position = m_position;
        option->rect = rect();
        // initFrom knows nothing of a button's checked or pressed state, so both are added here;
        // without State_Selected the style would draw the chosen tab like the others.
        if (isChecked()) option->state |= QStyle::State_Selected;
        if (isDown()) option->state |= QStyle::State_Sunken;
    }

    QStyleOptionTab::TabPosition m_position = QStyleOptionTab::Middle;
};

// The frame of the page under the tabs.
class Pane : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionTabWidgetFrame option;
        option.initFrom(this);
        option.shape = QTabBar::RoundedNorth;
        option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
    }
};

}  // namespace

// The multi-line tab control: QTabBar keeps its tabs on one line, so the tabs
// are buttons drawn as tabs, laid out in as few rows as the page's width
// allows, each row filling the width. As on the system's multi-line tab
// control, the row of the chosen tab moves next to the page, the rows above
// it keeping their cyclic order.
class TabRows : public QWidget {
  public:
    // All the buttons are made before any row, since the number per row depends on the widths of
    // them all. Seven tabs at three per row give rows of 3, 3 and 1, the last drawn as OnlyOneTab.
    // Without titles no row is made.
    TabRows(const QStringList& titles, int width, QWidget* parent) : QWidget(parent) {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        m_group = new QButtonGroup(this);
        m_group->setExclusive(true);
        std::vector<TabButton*> tabs;
        for (int i = 0; i < titles.size(); ++i) {
            auto* tab = new TabButton(titles[i], this);
            tab->setObjectName(QStringLiteral("Tab%1").arg(i));
            // The id is the tab's index in titles; the row arithmetic and the index passed to
            // m_changed rest on it.
            m_group->addButton(tab, i);
            tabs.push_back(tab);
        }
        const int count = static_cast<int>(tabs.size());
        m_perRow = tabsPerRow(tabs, width);
        for (int first = 0; first < count; first += m_perRow) {
            auto* row = new QWidget(this);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(0);
            const int last = std::min(count, first + m_perRow) - 1;
            for (int i = first; i <= last; ++i) {
                tabs[i]->setParent(row);
                tabs[i]->setPosition(first == last ? QStyleOptionTab::OnlyOneTab
                                     : i == first  ? QStyleOptionTab::Beginning
                                     : i == last   ? QStyleOptionTab::End
                                                   : QStyleOptionTab::Middle);
                // Equal stretch spreads the tabs over the whole row, so a last row with fewer tabs
                // gets wider ones.
                rowLayout->addWidget(tabs[i], 1);
            }
            m_rows.push_back(row);
            m_layout->addWidget(row);
        }
        connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
            // A change of tab signals twice in an exclusive group, once for the tab going off and
            // once for the one going on; only the latter counts.
            if (!on) return;
            // Integer division finds the row: with three per row, id 4 lies in row 1.
            bringRowDown(id / m_perRow);
            if (m_changed) m_changed(id);
        });
    }

    void onChanged(std::function<void(int)> changed) { m_changed = std::move(changed); }
    int current() const { return m_group->checkedId(); }
    // An index without a button changes nothing, and a tab already checked emits no signal, so the
    // rows and the page then stay as they are.
    void setCurrent(int index) {
        if (QAbstractButton* tab = m_group->button(index)) tab->setChecked(true);
    }

  private:
    // The fewest rows whose tabs fit the width; the rows share them evenly.
    static int tabsPerRow(const std::vector<TabButton*>& tabs, int width) {
        const int count = static_cast<int>(tabs.size());
        for (int rows = 1; rows < count; ++rows) {
            // Rounded up so that this many rows hold all the tabs: 10 tabs in 3 rows give (10 + 2)
            // / 3 = 4, that is rows of 4, 4 and 2.
            const int perRow = (count + rows - 1) / rows;
            bool fits = true;
            for (int first = 0; first < count && fits; first += perRow) {
                int used = 0;
                for (int i = first; i < std::min(count, first + perRow); ++i)
                    used += tabs[i]->sizeHint().width();
                fits = used <= width;
            }
            if (fits) return perRow;
        }
        // Reached when no fuller row fits, and with one tab or none. A tab wider than the page
        // still gets a row to itself, and the result is never 0, which the caller steps and
        // divides by.
        return 1;
    }

    // Lays the rows out again from the one after the chosen, wrapping round, so the chosen comes
    // last: of three rows, choosing row 0 gives 1, 2, 0 and choosing row 1 gives 2, 0, 1. The
    // order depends on the choice alone, not on earlier ones, because m_rows itself is never
    // reordered.
    void bringRowDown(int chosen) {
        const int count = static_cast<int>(m_rows.size());
        // This only takes the row out of the layout; it remains a child of this widget and can be
        // added again.
        for (QWidget* row : m_rows) m_layout->removeWidget(row);
        for (int i = 1; i <= count; ++i)
            m_layout->addWidget(m_rows[static_cast<std::size_t>((chosen + i) % count)]);
    }

    QVBoxLayout* m_layout = nullptr;
    QButtonGroup* m_group = nullptr;
    std::vector<QWidget*> m_rows;
    int m_perRow = 1;
    std::function<void(int)> m_changed;
};

TOppsettDialog::TOppsettDialog(QWidget* parent) : TOppsettDialog(CreatePages, parent) {}

// The order of the steps matters: the pages must exist before their largest size is known, that
// size fixes the width at which the tabs break into rows, and the tab callback must be in place
// before a page is chosen.
TOppsettDialog::TOppsettDialog(const PageFactory& createPages, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TOppsettDialog>()) {
    m_ui->setupUi(this);
    // The system information dialog's headline names the module first opened.
    if (env::ModuleTitle().isEmpty()) env::SetModuleTitle(QStringLiteral("Oppsett"));
    // A system menu and the close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* pane = new Pane(m_ui->PageArea);
    m_stack = new QStackedWidget(pane);
    m_stack->setObjectName(QStringLiteral("PageControl1"));
    // The order of the returned pages becomes the order of the tabs. m_pages only points at them;
    // once added to the stack they are its children and are deleted with it.
    m_pages = createPages(m_stack);
    // The pages keep their own fixed layouts; the largest sets the size.
    QSize pageSize(0, 0);
    QStringList titles;
    for (SettingsPage* page : m_pages) {
        // Width and height grow separately: pages of 400x300 and 350x320 give 400x320.
        pageSize = pageSize.expandedTo(page->size()).expandedTo(page->sizeHint());
        titles << page->title();
    }
    for (SettingsPage* page : m_pages) m_stack->addWidget(page);
    m_stack->setFixedSize(pageSize);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(kPaneMargin, kPaneMargin, kPaneMargin, kPaneMargin);
    paneLayout->addWidget(m_stack);

    // The page plus the margin on its left and right, so a page 600 wide gives tab rows of 608, as
    // wide as the frame below.
    const int width = pageSize.width() + 2 * kPaneMargin;
    m_tabs = new TabRows(titles, width, m_ui->PageArea);
    m_tabs->setObjectName(QStringLiteral("TabRows"));
    m_tabs->setFixedWidth(width);
    m_tabs->onChanged([this](int index) { m_stack->setCurrentIndex(index); });
    auto* area = new QVBoxLayout(m_ui->PageArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    area->addWidget(m_tabs);
    area->addWidget(pane);

    // Ctrl+Tab and Ctrl+Shift+Tab step through the pages, as on a tab control.
    const auto step = [this](int by) {
        const int count = static_cast<int>(m_pages.size());
        // Adding count before the remainder keeps the index from going negative: from page 0 of 8,
        // a step of -1 gives (0 - 1 + 8) % 8 = 7. The test on count avoids a division by zero when
        // the factory made no pages.
        if (count > 0) setCurrentPage((currentPage() + by + count) % count);
    };
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this), &QShortcut::activated, this,
            [step] { step(1); });
    // Qt reports Tab pressed with Shift as Key_Backtab, so the backward shortcut has to name that
    // key.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this),
            &QShortcut::activated, this, [step] { step(-1); });

    connect(m_ui->OKBtn, &QPushButton::clicked, this, &TOppsettDialog::okClicked);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &TOppsettDialog::reject);
    // Stores and leaves the dialog open, without the closing question.
    connect(m_ui->BrukBtn, &QPushButton::clicked, this,
            [this] { ui::guarded([this] { Skriv(); }); });
    connect(m_ui->HentBtn, &QPushButton::clicked, this, [this] { ui::guarded([this] { Les(); }); });

    // The fetched settings are shown at once; nothing is stored until saved.
    for (SettingsPage* page : m_pages) {
        // Les loads all the pages, not just this one, so edits elsewhere that were not stored give
        // way to the settings.
        if (auto* system = qobject_cast<SystemPage*>(page)) {
            connect(system, &SystemPage::fetched, this, [this] { ui::guarded([this] { Les(); }); });
        }
    }

    // Checking the first tab also brings its row down next to the page. Nothing is loaded yet;
    // that waits for showEvent.
    setCurrentPage(0);
}

// Defined here, where ui_Timesetu.h has made the Ui type complete; the unique_ptr cannot delete it
// in the header, which only declares it.
TOppsettDialog::~TOppsettDialog() = default;

// The title must match exactly, with its mnemonic: "&Avdeling" finds the page, "Avdeling" does
// not.
bool TOppsettDialog::showPage(const QString& title) {
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]->title() == title) {
            setCurrentPage(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

int TOppsettDialog::currentPage() const {
    return m_stack->currentIndex();
}

// Goes through the tab, not straight to the stack, so that the tab, the row order and the page
// change together.
void TOppsettDialog::setCurrentPage(int index) {
    m_tabs->setCurrent(index);
}

void TOppsettDialog::Les() {
    for (SettingsPage* page : m_pages) page->load();
    m_saved = false;
}

// Each pass goes through all the pages before the next starts. An exception from any page's
// writeFiles therefore comes before the first saveAfterTexts, the flag and the flush, which is why
// a page puts values that must wait for the texts in saveAfterTexts.
void TOppsettDialog::Skriv() {
    for (SettingsPage* page : m_pages) page->save();
    for (SettingsPage* page : m_pages) page->writeFiles();
    for (SettingsPage* page : m_pages) page->saveAfterTexts();
    m_saved = true;
    env::FlushSettings();
    for (SettingsPage* page : m_pages) page->saveUserSettings();
}

bool TOppsettDialog::mayClose() {
    // Null when the factory made no ArbeidPage; the dialog then closes without asking.
    const auto* work = [this]() -> const ArbeidPage* {
        for (SettingsPage* page : m_pages) {
            if (const auto* found = qobject_cast<const ArbeidPage*>(page)) return found;
        }
        return nullptr;
    }();
    if (!work || !work->workStartBlank()) return true;
    // Yes means the user wants to enter the hours now, so it keeps the dialog open; hence the
    // negation.
    return !env::AskYesNo(kWorkStartQuestion, true);
}

// Storing comes before the question, so a user who then chooses to stay has already stored the
// settings.
void TOppsettDialog::okClicked() {
    // A failed store keeps the dialog open with the edits still in it.
    if (!ui::guarded([this] { Skriv(); })) return;
    if (mayClose()) accept();
}

// QDialog routes both Escape and the close box through reject, and a dialog still visible
// afterwards refuses the close. Settings already stored with BrukBtn are not undone.
void TOppsettDialog::reject() {
    if (mayClose()) QDialog::reject();
}

void TOppsettDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored.
    // Loading again on those or on a later show would overwrite edits.
    if (m_shown || event->spontaneous()) return;
    m_shown = true;
    // Middle on middle: on a free area of 1920x1040 at the origin a 600x400 dialog goes to (959 -
    // 299, 519 - 199) = (660, 320). The window frame is not counted.
    if (QScreen* on = screen()) move(on->availableGeometry().center() - rect().center());
    setWindowTitle(kShownCaption);
    ui::guarded([this] { Les(); });
    m_ui->OKBtn->setFocus();
}

// The result is the saved flag, not the way the dialog was closed: storing with BrukBtn and then
// cancelling still gives true.
bool ShowSettingsDialog(QWidget* parent) {
    TOppsettDialog dialog(parent);
    dialog.exec();
    return dialog.saved();
}

bool ShowSettingsDialog(QWidget* parent, const QString& pageTitle) {
    TOppsettDialog dialog(parent);
    // An unknown caption is ignored and the dialog opens on its first page.
    dialog.showPage(pageTitle);
    dialog.exec();
    return dialog.saved();
}

}  // namespace settingsdialog
