#include "dialogs/JaNei.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/formplacement.h"

namespace dialogs {

TJaNeiForm::TJaNeiForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("JaNeiForm"));
    setWindowTitle(QStringLiteral("?"));
    setFont(designFont(13, true));
    setFixedSize(kDesignWidth, kDesignHeight);

    m_label1 = new QLabel(QStringLiteral("Spørsmålet er ?"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setTextFormat(Qt::PlainText);
    m_label1->setAlignment(Qt::AlignCenter);
    setTextColour(m_label1, navy());
    m_label1->setGeometry(0, 25, kDesignWidth, 25);

    m_ja = new QPushButton(QStringLiteral("&Ja"), this);
    m_ja->setObjectName(QStringLiteral("JaKnapp"));
    m_ja->setGeometry(160, 72, 137, 25);
    m_ja->setDefault(true);
    connect(m_ja, &QPushButton::clicked, this, [this] {
        m_answer = true;
        accept();
    });

    m_nei = new QPushButton(QStringLiteral("&Nei"), this);
    m_nei->setObjectName(QStringLiteral("NeiKnapp"));
    m_nei->setGeometry(328, 72, 137, 25);
    connect(m_nei, &QPushButton::clicked, this, [this] {
        m_answer = false;
        reject();
    });
}

void TJaNeiForm::setQuestion(const QString& question, bool defaultAnswer) {
    m_defaultAnswer = defaultAnswer;
    m_answer = defaultAnswer;
    m_label1->setText(question);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(question);
    if (width() < textWidth + 50) setFixedSize(textWidth + 50, height());
    m_label1->setGeometry(0, 25, width(), 25);
}

void TJaNeiForm::keyPressEvent(QKeyEvent* event) {
    // Esc is the cancel button, which answers no; closing by the title bar
    // goes through reject() alone and keeps the default.
    if (event->matches(QKeySequence::Cancel)) {
        m_nei->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TJaNeiForm::showEvent(QShowEvent* event) {
    centreOnOwner(this, parentWidget());
    (m_defaultAnswer ? m_ja : m_nei)->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

}  // namespace dialogs
