/*
 * Shows the SMTP settings and stores them back through the settings catalogue. load() fills the
 * controls and saveUserSettings() writes them, each under a batch opened on the Smtp keys; save()
 * stores nothing, since these keys live in the user's file. The TLS list shows one text and
 * carries the client's mode name as item data, so the stored value does not depend on the caption.
 */
#include "settingsdialog/epostpage.h"

#include <QComboBox>

#include "env/catalogue.h"
#include "ui/passwordfield.h"
#include "ui_epostpage.h"

namespace settingsdialog {
namespace {

using env::Key;
namespace value = env::value;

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
// Index of "starttls" in kTlsChoices. It also serves as a list index, because the constructor adds
// the choices in array order; reordering the array means changing this number.
constexpr int kDefaultTls = 1;

}  // namespace

EpostPage::EpostPage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::EpostPage>()) {
    m_ui->setupUi(this);
    for (const TlsChoice& choice : kTlsChoices) {
        m_ui->cbSmtpTls->addItem(QString::fromUtf8(choice.text), QString::fromLatin1(choice.name));
    }
    ui::MaskPasswordFields(this);
}

EpostPage::~EpostPage() = default;

void EpostPage::load() {
    // One switch to the user's file for the whole section.
    const value::Batch batch(Key::SmtpServer);
    m_ui->eSmtpServer->setText(value::Text(Key::SmtpServer));
    m_ui->eSmtpPort->setValue(value::Int(Key::SmtpPort));
    // The stored name is normalised before the lookup: " TLS " becomes "tls" and gives index 2,
    // while "ssl" gives -1 and falls back to index 1, STARTTLS.
    const int tls = m_ui->cbSmtpTls->findData(value::Text(Key::SmtpTls).trimmed().toLower());
    m_ui->cbSmtpTls->setCurrentIndex(tls >= 0 ? tls : kDefaultTls);
    m_ui->eSmtpAvsender->setText(value::Text(Key::SmtpAvsender));
    m_ui->eSmtpAvsenderNavn->setText(value::Text(Key::SmtpAvsenderNavn));
    m_ui->eSmtpBruker->setText(value::Text(Key::SmtpBruker));
    m_ui->eSmtpPassord->setText(value::Secret(Key::SmtpPassord));
}

void EpostPage::saveUserSettings() {
    const value::Batch batch(Key::SmtpServer);
    // Server, port mode and sender address must match exactly, so stray blanks around the two
    // addresses are cut; sender name, user and password are stored as typed.
    value::SetText(Key::SmtpServer, m_ui->eSmtpServer->text().trimmed());
    value::SetInt(Key::SmtpPort, m_ui->eSmtpPort->value());
    value::SetText(Key::SmtpTls, m_ui->cbSmtpTls->currentData().toString());
    value::SetText(Key::SmtpAvsender, m_ui->eSmtpAvsender->text().trimmed());
    value::SetText(Key::SmtpAvsenderNavn, m_ui->eSmtpAvsenderNavn->text());
    value::SetText(Key::SmtpBruker, m_ui->eSmtpBruker->text());
    value::SetSecret(Key::SmtpPassord, m_ui->eSmtpPassord->text());
}

}  // namespace settingsdialog
