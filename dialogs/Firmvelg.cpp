#include "dialogs/Firmvelg.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include "ui/formplacement.h"

namespace dialogs {

TVelgFirmaVindu::TVelgFirmaVindu(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("VelgFirmaVindu"));
    setWindowTitle(QStringLiteral("Registrer nytt firma"));
    setFont(designFont(11));
    setFixedSize(241, 209);

    m_group = new QGroupBox(QStringLiteral("Velg:"), this);
    m_group->setObjectName(QStringLiteral("RadioGroup1"));
    m_group->setGeometry(48, 32, 145, 89);
    m_items[0] = new QRadioButton(QStringLiteral("&Kunde"), m_group);
    m_items[0]->setObjectName(QStringLiteral("Item0"));
    m_items[0]->setGeometry(8, 24, 129, 20);
    m_items[1] = new QRadioButton(QStringLiteral("&Leverandør"), m_group);
    m_items[1]->setObjectName(QStringLiteral("Item1"));
    m_items[1]->setGeometry(8, 54, 129, 20);
    m_items[0]->setChecked(true);

    m_ok = new QPushButton(QStringLiteral("O&k"), this);
    m_ok->setObjectName(QStringLiteral("OkKnapp"));
    m_ok->setGeometry(32, 156, 77, 27);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_choice =
            m_items[0]->isChecked() ? env::CompanyChoice::Customer : env::CompanyChoice::Supplier;
        accept();
    });

    m_cancel = new QPushButton(QStringLiteral("&Avbryt"), this);
    m_cancel->setObjectName(QStringLiteral("AvbrytKnapp"));
    m_cancel->setGeometry(132, 156, 77, 27);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_choice = env::CompanyChoice::Cancelled;
        reject();
    });
}

void TVelgFirmaVindu::setItems(const QString& first, const QString& second) {
    m_items[0]->setText(first);
    m_items[1]->setText(second);
}

void TVelgFirmaVindu::keyPressEvent(QKeyEvent* event) {
    // Esc is the cancel button; only the title bar closes without an answer.
    if (event->matches(QKeySequence::Cancel)) {
        m_cancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TVelgFirmaVindu::showEvent(QShowEvent* event) {
    centreOnScreen(this);
    m_ok->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

}  // namespace dialogs
