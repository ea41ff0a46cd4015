#include "settingsdialog/epostpage.h"

#include <QComboBox>

#include "env/catalogue.h"
#include "ui/passwordfield.h"
#include "ui_epostpage.h"

namespace settingsdialog {
namespace {

using env::Key;
namespace setting = env::setting;

// The mail client's names of its TLS modes; an unknown name is STARTTLS, the
// safe one, as the client reads it.
struct TlsChoice {
    const char* name;
    const char* text;
};
constexpr TlsChoice kTlsChoices[] = {
    {"none", "Ingen (ukryptert)"},
    {"starttls", "STARTTLS"},
    {"tls", "TLS (SMTPS)"},
};
constexpr int kDefaultTls = 1;

}  // namespace

TEpostPage::TEpostPage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::TEpostPage>()) {
    m_ui->setupUi(this);
    for (const TlsChoice& choice : kTlsChoices) {
        m_ui->cbSmtpTls->addItem(QString::fromUtf8(choice.text), QString::fromLatin1(choice.name));
    }
    ui::MaskPasswordFields(this);
}

TEpostPage::~TEpostPage() = default;

void TEpostPage::load() {
    // One switch to the user's file for the whole section.
    const setting::Batch batch(Key::SmtpServer);
    m_ui->eSmtpServer->setText(setting::Text(Key::SmtpServer));
    m_ui->eSmtpPort->setValue(setting::Int(Key::SmtpPort));
    const int tls = m_ui->cbSmtpTls->findData(setting::Text(Key::SmtpTls).trimmed().toLower());
    m_ui->cbSmtpTls->setCurrentIndex(tls >= 0 ? tls : kDefaultTls);
    m_ui->eSmtpAvsender->setText(setting::Text(Key::SmtpAvsender));
    m_ui->eSmtpAvsenderNavn->setText(setting::Text(Key::SmtpAvsenderNavn));
    m_ui->eSmtpBruker->setText(setting::Text(Key::SmtpBruker));
    m_ui->eSmtpPassord->setText(setting::Secret(Key::SmtpPassord));
}

void TEpostPage::saveUserSettings() {
    const setting::Batch batch(Key::SmtpServer);
    setting::SetText(Key::SmtpServer, m_ui->eSmtpServer->text().trimmed());
    setting::SetInt(Key::SmtpPort, m_ui->eSmtpPort->value());
    setting::SetText(Key::SmtpTls, m_ui->cbSmtpTls->currentData().toString());
    setting::SetText(Key::SmtpAvsender, m_ui->eSmtpAvsender->text().trimmed());
    setting::SetText(Key::SmtpAvsenderNavn, m_ui->eSmtpAvsenderNavn->text());
    setting::SetText(Key::SmtpBruker, m_ui->eSmtpBruker->text());
    setting::SetSecret(Key::SmtpPassord, m_ui->eSmtpPassord->text());
}

}  // namespace settingsdialog
