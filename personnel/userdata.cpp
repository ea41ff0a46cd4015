#include "personnel/userdata.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include "platform/icmp.h"
#include "ui/dbedit.h"
#include "ui/pagebinder.h"
#include "ui/passwordfield.h"

Tuserframe::Tuserframe(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setVerticalSpacing(3);
    int row = 0;
    const auto add = [&](const char* label, const char* field, const char* object) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        auto* e = new ui::DBEdit(this);
        e->setDataField(QString::fromLatin1(field));
        e->setObjectName(QString::fromLatin1(object));
        grid->addWidget(e, row, 1, 1, 3);
        ++row;
        return e;
    };
    add("brukernavn:", "BRUKERNAVN", "DBEditBrukernavn");
    add("UID:", "UID", "DBEditUid");
    add("gruppe:", "GRUPPE", "DBEditGruppe");
    add("GID:", "GID", "DBEditGid");
    add("passord:", "PASSORD", "DBEditPassord")->setEchoMode(QLineEdit::Password);
    add("kryptert:", "PASSKRYPT", "DBEditPasskrypt");
    add("server navn:", "SERVER", "DBEditServer");
    add("server IP:", "SERVERIP", "DBEditServerip");
    add("hjemmemappe:", "HJEMMEMAPPE", "DBEditHjemmemappe");
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    grid->addWidget(rule, row++, 0, 1, 4);
    add("datamaskin navn:", "PCNAVN", "DBEditPcnavn");
    add("utstyrnr.", "UTSTYRNT", "DBEditUtstyrnt");

    grid->addWidget(new QLabel(QStringLiteral("IP:"), this), row, 0);
    m_ip = new ui::DBEdit(this);
    m_ip->setDataField(QStringLiteral("PCIP"));
    m_ip->setObjectName(QStringLiteral("DBEditPcip"));
    grid->addWidget(m_ip, row, 1);
    m_lampShape = new QFrame(this);
    m_lampShape->setObjectName(QStringLiteral("PingShape"));
    m_lampShape->setFixedSize(8, 21);
    m_lampShape->setFrameShape(QFrame::Box);
    m_lampShape->setAutoFillBackground(true);
    grid->addWidget(m_lampShape, row, 2);
    auto* test = new QToolButton(this);
    test->setObjectName(QStringLiteral("PingKnapp"));
    test->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    test->setToolTip(QStringLiteral("Test om maskinen svarer"));
    grid->addWidget(test, row, 3);
    ++row;
    add("MAC:", "PCMAC", "DBEditPcmac");
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    ui::MaskPasswordFields(this);

    connect(test, &QToolButton::clicked, this, [this] { testReachability(); });
    connect(m_ip, &QLineEdit::textChanged, this, [this] { setLamp(Lamp::Grey); });
    setLamp(Lamp::Grey);
}

void Tuserframe::attach(db::DataSource* source) {
    ui::BindPage(this, source);
}

void Tuserframe::setLamp(Lamp lamp) {
    m_lamp = lamp;
    QColor colour(Qt::gray);
    if (lamp == Lamp::Red) colour = Qt::red;
    if (lamp == Lamp::Lime) colour = QColor(0, 255, 0);
    if (lamp == Lamp::Blue) colour = Qt::blue;
    QPalette p = m_lampShape->palette();
    p.setColor(QPalette::Window, colour);
    m_lampShape->setPalette(p);
}

void Tuserframe::testReachability() {
    setLamp(Lamp::Grey);
    m_lampShape->repaint();
    const platform::EchoReply reply = platform::SendEcho(m_ip->text().trimmed(), 1000);
    // Blue: the request could not be sent at all (no such host, no right).
    if (!reply.sent)
        setLamp(Lamp::Blue);
    else
        setLamp(reply.answered && reply.receivedBytes > 0 ? Lamp::Lime : Lamp::Red);
}
