#include "dialogs/ErrorForm.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <exception>

#include "env/environment.h"
#include "env/helpers.h"
#include "env/textfil.h"
#include "ui/formplacement.h"

namespace dialogs {
namespace {

constexpr int kMinimumWidth = 420;
constexpr int kHeight = 170;
constexpr int kStatusHeight = 22;

// A menu command must not let an exception reach Qt: it is shown and logged.
template <typename Action>
void guarded(Action action) {
    try {
        action();
    } catch (const std::exception& e) {
        const QString text = QString::fromLocal8Bit(e.what());
        env::WriteLog(QStringLiteral("FEIL: ") + text);
        env::Dialogs().showErrorBox(QStringLiteral("FEIL"), text);
    } catch (...) {
        env::WriteLog(QStringLiteral("FEIL: ukjent feil"));
        env::Dialogs().showErrorBox(QStringLiteral("FEIL"), QStringLiteral("Ukjent feil"));
    }
}

QLabel* addPanel(QStatusBar* bar, const QString& name, int width, Qt::Alignment alignment,
                 int stretch) {
    auto* panel = new QLabel(bar);
    panel->setObjectName(name);
    panel->setTextFormat(Qt::PlainText);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    if (stretch == 0)
        panel->setFixedWidth(width);
    else
        panel->setMinimumWidth(width);
    bar->addWidget(panel, stretch);
    return panel;
}

}  // namespace

TErrorForm::TErrorForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("ErrorForm"));
    setWindowTitle(QStringLiteral("FEIL"));
    setFont(designFont(13));

    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("MainMenu1"));
    m_menuBar->setNativeMenuBar(false);
    QMenu* handling = m_menuBar->addMenu(QStringLiteral("&Handling"));
    handling->setObjectName(QStringLiteral("Handling1"));
    QAction* stop = handling->addAction(QStringLiteral("Avslutt program"));
    stop->setObjectName(QStringLiteral("Avsluttprogram1"));
    QAction* abort = handling->addAction(QStringLiteral("Avbryt program"));
    abort->setObjectName(QStringLiteral("Avbrytprogram1"));
    QAction* separator = handling->addSeparator();
    separator->setObjectName(QStringLiteral("N1"));
    QAction* showLog = handling->addAction(QStringLiteral("Vis loggfil"));
    showLog->setObjectName(QStringLiteral("Visloggfil1"));
    connect(stop, &QAction::triggered, this,
            [this] { guarded([this] { Avsluttprogram1Click(); }); });
    connect(abort, &QAction::triggered, this,
            [this] { guarded([this] { Avbrytprogram1Click(); }); });
    connect(showLog, &QAction::triggered, this,
            [this] { guarded([this] { Visloggfil1Click(); }); });

    m_label1 = new QLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setTextFormat(Qt::PlainText);
    m_label1->setAlignment(Qt::AlignCenter);
    m_label1->setFont(designFont(13, true));
    setTextColour(m_label1, navy());

    m_label2 = new QLabel(this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setTextFormat(Qt::PlainText);
    m_label2->setAlignment(Qt::AlignCenter);

    m_bitBtn1 = new QPushButton(QStringLiteral("O&k"), this);
    m_bitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    m_bitBtn1->setDefault(true);
    connect(m_bitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    m_panels[0] = addPanel(m_statusBar, QStringLiteral("Panel0"), 75, Qt::AlignHCenter, 0);
    m_panels[1] = addPanel(m_statusBar, QStringLiteral("Panel1"), 50, Qt::AlignRight, 0);
    // The last panel reaches to the right edge, as a status bar's last part does.
    m_panels[2] = addPanel(m_statusBar, QStringLiteral("Panel2"), 50, Qt::AlignLeft, 1);

    layOut(kMinimumWidth);
}

void TErrorForm::layOut(int width) {
    const int menuHeight = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, width, menuHeight);
    const int lineHeight = QFontMetrics(m_label1->font()).height() + 4;
    m_label1->setGeometry(0, menuHeight + 18, width, lineHeight);
    m_label2->setGeometry(0, menuHeight + 18 + lineHeight + 6, width, lineHeight);
    m_bitBtn1->setGeometry((width - 90) / 2, kHeight - kStatusHeight - 40, 90, 27);
    m_statusBar->setGeometry(0, kHeight - kStatusHeight, width, kStatusHeight);
    setFixedSize(width, kHeight);
}

void TErrorForm::setReport(const env::ErrorReport& report) {
    m_label1->setText(report.firstLine);
    m_label2->setText(report.secondLine);
    m_panels[0]->setText(report.errorClass);
    m_panels[1]->setText(report.numberText);
    m_panels[2]->setText(report.detail);
    // Long lines widen the window rather than being cut off.
    const int textWidth =
        std::max(QFontMetrics(m_label1->font()).horizontalAdvance(report.firstLine),
                 QFontMetrics(m_label2->font()).horizontalAdvance(report.secondLine));
    layOut(std::max(kMinimumWidth, textWidth + 40));
}

QString TErrorForm::panelText(int panel) const {
    if (panel < 0 || panel > 2) return QString();
    return m_panels[panel]->text();
}

void TErrorForm::Avsluttprogram1Click() {
    env::Env().ProgramStopping = true;
    env::RequestTerminate();
    accept();
}

void TErrorForm::Avbrytprogram1Click() {
    env::Env().ProgramStopping = true;
    env::EndProgramNow(0);
}

void TErrorForm::Visloggfil1Click() {
    env::LaunchFile(env::Env().LogFilePath, QString(), QString());
}

void TErrorForm::showEvent(QShowEvent* event) {
    centreOnScreen(this);
    QDialog::showEvent(event);
}

}  // namespace dialogs
