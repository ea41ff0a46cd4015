#include "dialogs/MsgForm.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include "ui/formplacement.h"

namespace dialogs {
namespace {

constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 25;
constexpr int kButtonTop = 83;

class UpperCaseValidator final : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

QLabel* makeLabel(QWidget* parent, const QString& name, int left, int top) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->move(left, top);
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text, int left) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFont(designFont(11));
    // No default button: Enter acts only on a button that has the focus.
    button->setAutoDefault(false);
    button->setGeometry(left, kButtonTop, kButtonWidth, kButtonHeight);
    return button;
}

// An auto-sized label: as wide as its text in its own font.
int fitToText(QLabel* label, const QString& text) {
    label->setText(text);
    const QFontMetrics metrics(label->font());
    const int width = metrics.horizontalAdvance(text);
    label->resize(width, metrics.height());
    return width;
}

}  // namespace

TMsgForm::TMsgForm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("MsgForm"));
    setWindowTitle(QStringLiteral("Melding"));
    setFont(designFont(11));
    setFixedSize(194, kHeight);

    m_feilMsg = makeLabel(this, QStringLiteral("FeilMsg"), 83, 9);
    m_feilMsg->setFont(designFont(16));
    setTextColour(m_feilMsg, maroon());
    m_msg1 = makeLabel(this, QStringLiteral("Msg1"), 83, 31);
    m_msg2 = makeLabel(this, QStringLiteral("Msg2"), 83, 47);

    m_ja = makeButton(this, QStringLiteral("JaKnapp"), QStringLiteral("Ja"), 9);
    connect(m_ja, &QPushButton::clicked, this, &QDialog::accept);
    m_ok = makeButton(this, QStringLiteral("OkKnapp"), QStringLiteral("Ok"), 65);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    m_nei = makeButton(this, QStringLiteral("NeiKnapp"), QStringLiteral("Nei"), 121);
    connect(m_nei, &QPushButton::clicked, this, &QDialog::reject);

    m_letStr = new QLineEdit(this);
    m_letStr->setObjectName(QStringLiteral("LetStr"));
    m_letStr->setGeometry(8, 24, 177, 21);
    setUpperCaseInput(true);

    m_letLabel = new QLabel(QStringLiteral("Søkekriterie"), this);
    m_letLabel->setObjectName(QStringLiteral("LetLabel"));
    m_letLabel->move(8, 8);
    m_hurtig = new QCheckBox(QStringLiteral("Hurtigsøk"), this);
    m_hurtig->setObjectName(QStringLiteral("Hurtig"));
    m_hurtig->setGeometry(8, 52, 90, 17);
    m_fraStart = new QCheckBox(QStringLiteral("Søk fra start"), this);
    m_fraStart->setObjectName(QStringLiteral("FraStart"));
    m_fraStart->setGeometry(98, 52, 90, 17);
}

void TMsgForm::setUpperCaseInput(bool upper) {
    m_upperCase = upper;
    m_letStr->setValidator(upper ? new UpperCaseValidator(m_letStr) : nullptr);
}

QString TMsgForm::inputText() const {
    return m_letStr->text();
}

void TMsgForm::prepare(const QString& first, const QString& second, const QString& third,
                       env::MessageKind kind) {
    const bool input = kind == env::MessageKind::Input;
    const bool okOnly = kind == env::MessageKind::Information || kind == env::MessageKind::Error;

    setWindowTitle(kind == env::MessageKind::Error ? QStringLiteral("Feilmelding...")
                                                   : QStringLiteral("Melding..."));
    m_ja->setText(QStringLiteral("Ja"));
    m_nei->setText(QStringLiteral("Nei"));
    m_ja->setVisible(!okOnly);
    m_nei->setVisible(!okOnly);
    m_ok->setVisible(okOnly);

    QLabel* const labels[] = {m_feilMsg, m_msg1, m_msg2};
    const int widths[] = {fitToText(m_feilMsg, first), fitToText(m_msg1, second),
                          fitToText(m_msg2, third)};
    m_feilMsg->setVisible(true);
    m_msg1->setVisible(true);
    m_msg2->setVisible(!input);
    setUpperCaseInput(false);
    if (input) m_letStr->setText(third);

    int width = kBaseWidth;
    for (const int labelWidth : widths) {
        if (labelWidth > width - 20) width = labelWidth + 30;
    }
    if (input && widths[2] > width - 60) width = widths[2] + 80;
    setFixedSize(width, kHeight);

    // Integer halving as the design's arithmetic does it (toward zero).
    for (int i = 0; i < 3; ++i) labels[i]->move((width - widths[i]) / 2, labels[i]->y());
    m_ok->move(width / 2 - kButtonWidth / 2, kButtonTop);
    m_ja->move(width / 2 - kButtonWidth - 15, kButtonTop);
    m_nei->move(width / 2 + 15, kButtonTop);

    m_letStr->setGeometry(m_letStr->x(), input ? 50 : 24, width - 21, m_letStr->height());
    m_letStr->setVisible(input);
    m_letLabel->setVisible(false);
    m_hurtig->setVisible(false);
    m_fraStart->setVisible(false);

    // No control has the focus when the form opens.
    setFocus(Qt::OtherFocusReason);
}

void TMsgForm::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void TMsgForm::showEvent(QShowEvent* event) {
    centreOnScreen(this);
    QDialog::showEvent(event);
}

}  // namespace dialogs
