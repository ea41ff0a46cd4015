/*
 * Moves the company's and the user's details between line edits and the settings catalogue. The
 * form has no other kind of control to store, so load() and save() are each one walk over the same
 * table of edit and key.
 */
#include "settingsdialog/firmapage.h"

#include <QLineEdit>
#include <utility>
#include <vector>

#include "env/catalogue.h"
#include "ui_firmapage.h"

namespace settingsdialog {

using env::Key;
using env::catalogue::KeyRef;
namespace value = env::value;

namespace {

// A row here is what makes an edit take part in both load() and save(); an edit left out would
// neither be filled nor stored. The initials are kept under Key::Brukernavn, not under a company
// key.
std::vector<std::pair<QLineEdit*, KeyRef>> fieldsOf(Ui::FirmaPage& ui) {
    return {{ui.eFirmaNavn, Key::FirmaNavn},
            {ui.ePostAdresse, Key::FirmaPostAdresse},
            {ui.eGateAdresse, Key::FirmaGateAdresse},
            {ui.ePostNr, Key::FirmaPostNr},
            {ui.ePostSted, Key::FirmaPostSted},
            {ui.eEpost, Key::FirmaEpost},
            {ui.eTelefon, Key::FirmaTelefon},
            {ui.eTelefax, Key::FirmaTelefax},
            {ui.eMobil, Key::FirmaMobil},
            {ui.eOrgNr, Key::FirmaOrgNr},
            {ui.eKontoNr, Key::FirmaKontoNr},
            {ui.eInitialer, Key::Brukernavn},
            {ui.eFulltNavn, Key::FulltNavn}};
}

}  // namespace

FirmaPage::FirmaPage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::FirmaPage>()) {
    m_ui->setupUi(this);
}

FirmaPage::~FirmaPage() = default;

QString FirmaPage::title() const {
    return QStringLiteral("&Firma");
}

void FirmaPage::load() {
    for (const auto& [edit, key] : fieldsOf(*m_ui)) edit->setText(value::FieldText(key));
}

void FirmaPage::save() {
    for (const auto& [edit, key] : fieldsOf(*m_ui)) value::StoreField(key, edit->text());
}

}  // namespace settingsdialog
