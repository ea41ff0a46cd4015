#include "dialogs/Slett.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "ui/formplacement.h"

namespace dialogs {

TSlettedialog::TSlettedialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Slettedialog"));
    setWindowTitle(QStringLiteral("Slett"));
    setFont(designFont(11));
    setFixedSize(363, 121);

    m_label1 = new QLabel(QStringLiteral("Vil du slette denne fra filen?"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setTextFormat(Qt::PlainText);
    m_label1->setAlignment(Qt::AlignCenter);
    m_label1->setFont(designFont(16, true));
    setTextColour(m_label1, maroon());
    m_label1->setGeometry(0, 32, 361, QFontMetrics(m_label1->font()).height());

    m_ok = new QPushButton(QStringLiteral("O&k"), this);
    m_ok->setObjectName(QStringLiteral("OkKnapp"));
    m_ok->setGeometry(88, 76, 77, 27);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    m_cancel = new QPushButton(QStringLiteral("&Avbryt"), this);
    m_cancel->setObjectName(QStringLiteral("AvbrytKnapp"));
    m_cancel->setGeometry(196, 76, 77, 27);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSlettedialog::setText(const QString& text) {
    m_label1->setText(text);
}

void TSlettedialog::showEvent(QShowEvent* event) {
    centreOnScreen(this);
    m_cancel->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

}  // namespace dialogs
