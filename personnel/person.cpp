#include "personnel/person.h"

#include <QEvent>
#include <QLabel>

#include "db/table.h"
#include "ui/dbcheckbox.h"
#include "ui/dbedit.h"
#include "ui/dbgrid.h"
#include "ui/dbimage.h"
#include "ui/dbmemo.h"
#include "ui/dbnavigator.h"
#include "ui/dbtext.h"
#include "ui/formplacement.h"

namespace {
QLabel* heading(const QString& text, QWidget* parent, int x, int y) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->move(x, y);
    label->adjustSize();
    return label;
}
}  // namespace

TPersonFrame::TPersonFrame(QWidget* parent) : QWidget(parent) {
    auto* photo = m_binder.bind(new ui::DBImage(this), QStringLiteral("BILDE"));
    photo->setObjectName(QStringLiteral("DBImage1"));
    photo->setGeometry(8, 8, 110, 130);

    const auto text = [this](const char* field, const char* object, const QRect& where, const QFont& font,
                             Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* t = m_binder.bind(new ui::DBText(this), QString::fromLatin1(field));
        t->setObjectName(QString::fromLatin1(object));
        t->setGeometry(where);
        t->setFont(font);
        t->setAlignment(align);
        return t;
    };
    QFont bold13 = dialogs::designFont(13, true);
    QFont bold = font();
    bold.setBold(true);
    QFont times(QStringLiteral("Liberation Serif"));
    times.setPixelSize(13);
    text("INITIALER", "DBTextInitialer", QRect(0, 142, 126, 18), bold13, Qt::AlignCenter);
    text("NAVN", "DBTextNavn", QRect(0, 160, 126, 18), bold, Qt::AlignCenter);
    text("STILLING", "DBTextStilling", QRect(0, 178, 126, 18), times, Qt::AlignCenter);

    const int x = 132;
    heading(QStringLiteral("Adresse:"), this, x, 8);
    text("ADR", "DBTextAdr", QRect(x, 26, 190, 18), font());
    text("POSTNR", "DBTextPostnr", QRect(x, 44, 40, 18), font());
    text("POSTSTED", "DBTextPoststed", QRect(x + 42, 44, 148, 18), font());
    heading(QStringLiteral("Telefon:"), this, x, 72);
    const struct {
        const char* label;
        const char* field;
        const char* object;
    } phones[] = {{"kontor:", "FIRMTLF", "DBTextFirmtlf"}, {"mobil:", "MOBIL", "DBTextMobil"}, {"privat:", "TELEFON", "DBTextTelefon"}};
    int y = 90;
    for (const auto& p : phones) {
        auto* label = new QLabel(QString::fromLatin1(p.label), this);
        label->setGeometry(x, y, 50, 18);
        text(p.field, p.object, QRect(x + 52, y, 138, 18), font());
        y += 18;
    }
    m_mail = new QLabel(this);
    m_mail->setObjectName(QStringLiteral("EpostLink"));
    m_mail->setGeometry(x, y + 12, 192, 18);
    m_mail->setCursor(Qt::PointingHandCursor);
    QFont link = font();
    link.setBold(true);
    link.setUnderline(true);
    m_mail->setFont(link);
    dialogs::setTextColour(m_mail, dialogs::navy());
    m_mail->setTextFormat(Qt::PlainText);
    m_mail->installEventFilter(this);
}

bool TPersonFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_mail && event->type() == QEvent::MouseButtonRelease && !m_address.isEmpty()) {
        emit mailRequested(m_address);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TPersonFrame::attach(db::DataSource* source) {
    m_source = source;
    m_binder.attach(source);
    if (source) {
        connect(source, &db::DataSource::recordChanged, this, &TPersonFrame::updateMailLink);
        connect(source, &db::DataSource::dataChanged, this, &TPersonFrame::updateMailLink);
        connect(source, &db::DataSource::fieldChanged, this, &TPersonFrame::updateMailLink);
    }
    updateMailLink();
}

void TPersonFrame::updateMailLink() {
    db::Table* t = m_source ? m_source->table() : nullptr;
    QString address;
    if (t && t->active()) {
        if (db::Field* f = t->findField(QStringLiteral("EPOST"))) address = f->asString();
    }
    // A long address is shortened on screen; the click and the tip keep it whole.
    m_address = address;
    m_mail->setToolTip(address);
    m_mail->setText(m_mail->fontMetrics().elidedText(address, Qt::ElideRight, m_mail->width()));
}
