#include "settingsdialog/fakturapage.h"

#include <QCheckBox>
#include <QLineEdit>
#include <utility>
#include <vector>

#include "env/catalogue.h"
#include "ui_fakturapage.h"

namespace settingsdialog {

using env::Key;
using env::catalogue::KeyRef;
namespace setting = env::setting;

namespace {

std::vector<std::pair<QLineEdit*, KeyRef>> fieldsOf(Ui::FakturaPage& ui) {
    return {{ui.eFakturaGebyr, Key::FakturaGebyr},
            {ui.eFakturaGebyrUnder, Key::FakturaGebyrUnder},
            {ui.ePurreGebyr, Key::PurreGebyr},
            {ui.eRentenotaProsent, Key::RentenotaProsent},
            {ui.eFakturaTekst1, KeyRef(Key::FakturaTekst, 1)},
            {ui.eFakturaTekst2, KeyRef(Key::FakturaTekst, 2)},
            {ui.ePurreTekst1, KeyRef(Key::PurreTekst, 1)},
            {ui.ePurreTekst2, KeyRef(Key::PurreTekst, 2)}};
}

}  // namespace

FakturaPage::FakturaPage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::FakturaPage>()) {
    m_ui->setupUi(this);
}

FakturaPage::~FakturaPage() = default;

QString FakturaPage::title() const {
    return QStringLiteral("Faktura");
}

void FakturaPage::load() {
    // The terms are free text; the list only offers the usual ones.
    m_ui->cbFakturaDager->setEditText(setting::Text(Key::FakturaDager));
    for (const auto& [edit, key] : fieldsOf(*m_ui)) edit->setText(setting::FieldText(key));
    m_ui->chkSporEtterGebyr->setChecked(setting::Flag(Key::SporEtterGebyr));
    m_ui->chkBrukListeFaktura->setChecked(setting::Flag(Key::BrukListeFaktura));
    m_ui->chkKroneAvrunding->setChecked(setting::Flag(Key::KroneAvrunding));
}

void FakturaPage::save() {
    setting::SetText(Key::FakturaDager, m_ui->cbFakturaDager->currentText());
    for (const auto& [edit, key] : fieldsOf(*m_ui)) setting::StoreField(key, edit->text());
    setting::SetFlag(Key::SporEtterGebyr, m_ui->chkSporEtterGebyr->isChecked());
    setting::SetFlag(Key::BrukListeFaktura, m_ui->chkBrukListeFaktura->isChecked());
    setting::SetFlag(Key::KroneAvrunding, m_ui->chkKroneAvrunding->isChecked());
}

}  // namespace settingsdialog
