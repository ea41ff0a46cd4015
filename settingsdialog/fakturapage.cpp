/*
 * Moves the invoice settings between the form and the settings catalogue. One table pairs line
 * edits with their keys, and load() and save() both walk it, so the two directions cannot drift
 * apart. The payment terms and the three check boxes are handled outside the table because they
 * are other kinds of control.
 */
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
namespace value = env::value;

namespace {

// Builds the table anew at each call; it holds plain pointers into the form, which keeps owning
// the edits. A new line edit needs one row here and is then both loaded and saved. The text keys
// carry a number: eFakturaTekst2 goes with FakturaTekst number 2.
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
    m_ui->cbFakturaDager->setEditText(value::Text(Key::FakturaDager));
    for (const auto& [edit, key] : fieldsOf(*m_ui)) edit->setText(value::FieldText(key));
    m_ui->chkSporEtterGebyr->setChecked(value::Flag(Key::SporEtterGebyr));
    m_ui->chkBrukListeFaktura->setChecked(value::Flag(Key::BrukListeFaktura));
    m_ui->chkKroneAvrunding->setChecked(value::Flag(Key::KroneAvrunding));
}

void FakturaPage::save() {
    // Takes the text in the edit line, not the list's index, so terms that were typed and are not
    // among the offered ones are stored too.
    value::SetText(Key::FakturaDager, m_ui->cbFakturaDager->currentText());
    for (const auto& [edit, key] : fieldsOf(*m_ui)) value::StoreField(key, edit->text());
    value::SetFlag(Key::SporEtterGebyr, m_ui->chkSporEtterGebyr->isChecked());
    value::SetFlag(Key::BrukListeFaktura, m_ui->chkBrukListeFaktura->isChecked());
    value::SetFlag(Key::KroneAvrunding, m_ui->chkKroneAvrunding->isChecked());
}

}  // namespace settingsdialog
