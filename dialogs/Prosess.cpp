#include "dialogs/Prosess.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "ui/formplacement.h"

namespace dialogs {

TVisProsessForm::TVisProsessForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("VisProsessForm"));
    setFixedSize(469, 98);

    m_visLabel = new QLabel(this);
    m_visLabel->setObjectName(QStringLiteral("VisLabel"));
    m_visLabel->setTextFormat(Qt::PlainText);
    m_visLabel->setAlignment(Qt::AlignCenter);
    m_visLabel->setFont(designFont(11, true));
    m_visLabel->setGeometry(8, 16, 449, 18);

    m_shape = new QProgressBar(this);
    m_shape->setObjectName(QStringLiteral("Shape"));
    m_shape->setRange(0, 100);
    m_shape->setValue(0);
    m_shape->setTextVisible(false);
    m_shape->setGeometry(32, 56, 409, 17);
}

void TVisProsessForm::setStepText(const QString& text) {
    m_visLabel->setText(text);
    // The caller goes on working without returning to the message loop.
    m_visLabel->repaint();
}

void TVisProsessForm::setPosition(int percent) {
    m_shape->setValue(std::clamp(percent, m_shape->minimum(), m_shape->maximum()));
}

void TVisProsessForm::keyPressEvent(QKeyEvent* event) {
    // Esc must not close the window under the work it shows: the key is
    // dropped without a word.
    constexpr Qt::KeyboardModifiers kAnyModifier =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & kAnyModifier)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TVisProsessForm::showEvent(QShowEvent* event) {
    centreOnOwner(this, parentWidget());
    QDialog::showEvent(event);
}

}  // namespace dialogs
