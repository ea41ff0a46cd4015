#include "dialogs/Slett.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "ui/formplacement.h"
#include "ui_Slett.h"

namespace dialogs {

TSlettedialog::TSlettedialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_ui(std::make_unique<Ui::TSlettedialog>()) {
    m_ui->setupUi(this);
    // The design's fonts are in pixels, which a form file cannot hold.
    setFont(designFont(11));
    m_ui->Label1->setFont(designFont(16, true));

    connect(m_ui->OkKnapp, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->AvbrytKnapp, &QPushButton::clicked, this, &QDialog::reject);
}

TSlettedialog::~TSlettedialog() = default;

void TSlettedialog::setText(const QString& text) {
    m_ui->Label1->setText(text);
}

void TSlettedialog::showEvent(QShowEvent* event) {
    centreOnScreen(this);
    m_ui->AvbrytKnapp->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

}  // namespace dialogs
