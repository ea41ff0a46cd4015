/*
 * Moves the ledger accounts and the rates between line edits and the settings catalogue. load()
 * and save() walk one shared table, so a field is read from and written to the same key.
 */
#include "settingsdialog/regnskappage.h"

#include <QLineEdit>
#include <utility>
#include <vector>

#include "env/catalogue.h"
#include "ui_regnskappage.h"

namespace settingsdialog {

using env::Key;
using env::catalogue::KeyRef;
namespace value = env::value;

namespace {

// Accounts and rates alike pass as field text through FieldText() and StoreField(), so no number
// is parsed on this page. Each row serves both directions, and the edits stay owned by the form.
std::vector<std::pair<QLineEdit*, KeyRef>> fieldsOf(Ui::RegnskapPage& ui) {
    return {{ui.eKontoFaktura, Key::PosteringKontoFaktura},
            {ui.eKontoFordring, Key::PosteringKontoFordring},
            {ui.eKontoBank, Key::PosteringKontoBank},
            {ui.eKontoMVA, Key::PosteringKontoMVA},
            {ui.eMVA, Key::SatserMVA},
            {ui.eMVA12, Key::SatserMVA12},
            {ui.eINVAVG, Key::SatserINVAVG}};
}

}  // namespace

RegnskapPage::RegnskapPage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::RegnskapPage>()) {
    m_ui->setupUi(this);
}

RegnskapPage::~RegnskapPage() = default;

QString RegnskapPage::title() const {
    return QStringLiteral("&Regnskap");
}

void RegnskapPage::load() {
    for (const auto& [edit, key] : fieldsOf(*m_ui)) edit->setText(value::FieldText(key));
}

void RegnskapPage::save() {
    for (const auto& [edit, key] : fieldsOf(*m_ui)) value::StoreField(key, edit->text());
}

}  // namespace settingsdialog
