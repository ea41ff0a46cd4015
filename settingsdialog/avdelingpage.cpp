/*
 * Copies the departments, their hour accounts and the sick-pay account between the line edits and
 * the settings. One table of field and key pairs drives both load and save, so the two directions
 * cannot come to use different keys.
 */
#include "settingsdialog/avdelingpage.h"

#include <QLineEdit>
#include <utility>
#include <vector>

#include "env/catalogue.h"
#include "ui_avdelingpage.h"

namespace settingsdialog {

using env::Key;
using env::catalogue::KeyRef;
namespace value = env::value;

namespace {

// Row n holds the department n and its hour account.
std::vector<std::pair<QLineEdit*, KeyRef>> fieldsOf(Ui::AvdelingPage& ui) {
    QLineEdit* const departments[] = {ui.eAvdeling1, ui.eAvdeling2, ui.eAvdeling3, ui.eAvdeling4,
                                      ui.eAvdeling5, ui.eAvdeling6, ui.eAvdeling7, ui.eAvdeling8};
    QLineEdit* const accounts[] = {ui.eTimekonto1, ui.eTimekonto2, ui.eTimekonto3, ui.eTimekonto4,
                                   ui.eTimekonto5, ui.eTimekonto6, ui.eTimekonto7, ui.eTimekonto8};
    std::vector<std::pair<QLineEdit*, KeyRef>> fields;
    // Rows count from 1 in the keys and from 0 in the arrays: row 3 pairs eAvdeling3 and
    // eTimekonto3, both at index 2, with number 3 of their keys.
    for (int row = 1; row <= 8; ++row) {
        fields.emplace_back(departments[row - 1], KeyRef(Key::Avdeling, row));
        fields.emplace_back(accounts[row - 1], KeyRef(Key::ArbeidTimekonto, row));
    }
    // A single key, so it takes no row number.
    fields.emplace_back(ui.eSykelonnskonto, KeyRef(Key::ArbeidSykelonnskonto));
    return fields;
}

}  // namespace

AvdelingPage::AvdelingPage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::AvdelingPage>()) {
    m_ui->setupUi(this);
}

AvdelingPage::~AvdelingPage() = default;

QString AvdelingPage::title() const {
    return QStringLiteral("&Avdeling");
}

void AvdelingPage::load() {
    for (const auto& [edit, key] : fieldsOf(*m_ui)) edit->setText(value::FieldText(key));
}

void AvdelingPage::save() {
    // The text goes to the store as typed; nothing is checked here.
    for (const auto& [edit, key] : fieldsOf(*m_ui)) value::StoreField(key, edit->text());
}

}  // namespace settingsdialog
