#include "dialogs/JaNei.h"

#include <QFontMetrics>
#include <QKeyEvent>

#include "ui/formplacement.h"
#include "ui_JaNei.h"

namespace dialogs {

TJaNeiForm::TJaNeiForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_ui(std::make_unique<Ui::TJaNeiForm>()) {
    m_ui->setupUi(this);
    // The design's font is in pixels, which a form file cannot hold.
    setFont(designFont(13, true));

    connect(m_ui->JaKnapp, &QPushButton::clicked, this, [this] {
        m_answer = true;
        accept();
    });
    connect(m_ui->NeiKnapp, &QPushButton::clicked, this, [this] {
        m_answer = false;
        reject();
    });
}

TJaNeiForm::~TJaNeiForm() = default;

void TJaNeiForm::setQuestion(const QString& question, bool defaultAnswer) {
    m_defaultAnswer = defaultAnswer;
    m_answer = defaultAnswer;
    m_ui->Label1->setText(question);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(question);
    if (width() < textWidth + 50) setFixedSize(textWidth + 50, height());
    // The question spans the window.
    m_ui->Label1->resize(width(), m_ui->Label1->height());
}

void TJaNeiForm::keyPressEvent(QKeyEvent* event) {
    // Esc is the cancel button, which answers no; closing by the title bar
    // goes through reject() alone and keeps the default.
    if (event->matches(QKeySequence::Cancel)) {
        m_ui->NeiKnapp->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TJaNeiForm::showEvent(QShowEvent* event) {
    centreOnOwner(this, parentWidget());
    (m_defaultAnswer ? m_ui->JaKnapp : m_ui->NeiKnapp)->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

}  // namespace dialogs
