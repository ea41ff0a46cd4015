/*
 * Moves the working hours, breaks, rates and allowances between the form and the settings. load
 * and save walk the same table of field and key pairs from fieldsOf, so a text field added there
 * is both read and stored; the break lengths, the radio buttons and the supplement are handled one
 * by one. workStartBlank serves the dialog's closing question.
 */
#include "settingsdialog/arbeidpage.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "env/catalogue.h"
#include "ui_arbeidpage.h"

namespace settingsdialog {

using env::Key;
using env::catalogue::KeyRef;
namespace value = env::value;

namespace {

constexpr int kBreaks = 4;

// The text fields: the times as their masked text, the rest as typed.
std::vector<std::pair<QLineEdit*, KeyRef>> fieldsOf(Ui::ArbeidPage& ui) {
    const std::array<QLineEdit*, kBreaks> breakTimes = {ui.ePauseTid1, ui.ePauseTid2, ui.ePauseTid3,
                                                        ui.ePauseTid4};
    std::vector<std::pair<QLineEdit*, KeyRef>> fields = {
        {ui.eArbeidstidStart, Key::ArbeidArbeidstidStart},
        {ui.eArbeidstidSlutt, Key::ArbeidArbeidstidSlutt},
        {ui.eKostpris, Key::ArbeidKostpris},
        {ui.eTimepris, Key::ArbeidTimepris},
        {ui.eTimepris50, Key::ArbeidTimepris50},
        {ui.eTimepris100, Key::ArbeidTimepris100},
        {ui.eReise, Key::ArbeidReise},
        {ui.eKmUtpris, Key::ArbeidKmUtpris},
        {ui.eKmSumBil, Key::ArbeidKmSumBil},
        {ui.eKmSumPassasjer, Key::ArbeidKmSumPassasjer},
        {ui.eKmSumHenger, Key::ArbeidKmSumHenger},
        {ui.eKmSumUtstyr, Key::ArbeidKmSumUtstyr},
        {ui.eDiettpenger, Key::ArbeidDiettpenger},
    };
    // Keys count the breaks from 1, the array from 0: break 1 is breakTimes[0].
    for (int n = 1; n <= kBreaks; ++n)
        fields.emplace_back(breakTimes[n - 1], KeyRef(Key::ArbeidPauseTid, n));
    return fields;
}

std::array<QSpinBox*, kBreaks> breakLengthsOf(Ui::ArbeidPage& ui) {
    return {ui.ePauseLengd1, ui.ePauseLengd2, ui.ePauseLengd3, ui.ePauseLengd4};
}

// A masked field keeps its blanks: "  :  " when nothing is typed.
QString shownText(const QLineEdit* edit) {
    // On a masked field text() leaves the blank positions out, which would shift a half-typed
    // time; displayText() keeps each character in its place.
    return edit->inputMask().isEmpty() ? edit->text() : edit->displayText();
}

}  // namespace

ArbeidPage::ArbeidPage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::ArbeidPage>()) {
    m_ui->setupUi(this);
}

ArbeidPage::~ArbeidPage() = default;

QString ArbeidPage::title() const {
    return QStringLiteral("Arbei&d");
}

void ArbeidPage::load() {
    for (const auto& [edit, key] : fieldsOf(*m_ui)) edit->setText(value::FieldText(key));
    const auto lengths = breakLengthsOf(*m_ui);
    for (int n = 1; n <= kBreaks; ++n)
        lengths[n - 1]->setValue(value::Int(Key::ArbeidPauseLengd, n));
    // Any answer but Yes selects rbKroner, so one of the two buttons is set whatever the key
    // holds.
    if (value::Answer(Key::ArbeidBorteProsent) == value::Word::Yes)
        m_ui->rbProsent->setChecked(true);
    else
        m_ui->rbKroner->setChecked(true);
    m_ui->eBortetillegg->setValue(value::Int(Key::ArbeidBortetillegg));
}

void ArbeidPage::save() {
    for (const auto& [edit, key] : fieldsOf(*m_ui)) value::StoreField(key, shownText(edit));
    const auto lengths = breakLengthsOf(*m_ui);
    for (int n = 1; n <= kBreaks; ++n)
        value::SetInt(Key::ArbeidPauseLengd, lengths[n - 1]->value(), n);
    // Only rbProsent is stored; an unticked one stands for rbKroner when loaded again.
    value::SetTicked(Key::ArbeidBorteProsent, m_ui->rbProsent->isChecked());
    value::SetInt(Key::ArbeidBortetillegg, m_ui->eBortetillegg->value());
}

// Looks at the field as it stands, stored or not. The mask's colon and blanks do not count, so "
// :  " is blank, while a single typed digit is enough to make it filled.
bool ArbeidPage::workStartBlank() const {
    const QString text = m_ui->eArbeidstidStart->displayText();
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

}  // namespace settingsdialog
