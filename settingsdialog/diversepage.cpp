/*
 * Handles the two program paths and the four category texts. The picker and standard buttons only
 * change the line edits; the settings change when save runs, so a choice made here can still be
 * dropped by loading again.
 */
#include "settingsdialog/diversepage.h"

#include <QLineEdit>
#include <QPushButton>

#include "env/catalogue.h"
#include "settingsdialog/pickers.h"
#include "ui/guard.h"
#include "ui_diversepage.h"

namespace settingsdialog {
namespace {

using env::Key;
namespace value = env::value;

// The order must match the arrays of fields and buttons in the constructor, which are paired with
// these keys by index.
constexpr Key kCategoryKeys[] = {Key::FirmaDef1, Key::FirmaDef2, Key::FirmaDef3, Key::FirmaDef4};

}  // namespace

DiversePage::DiversePage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::DiversePage>()) {
    m_ui->setupUi(this);
    connect(m_ui->bTekstbehandling, &QPushButton::clicked, this,
            [this] { chooseProgram(m_ui->eTekstbehandling); });
    connect(m_ui->bRegneark, &QPushButton::clicked, this,
            [this] { chooseProgram(m_ui->eRegneark); });
    QLineEdit* const fields[] = {m_ui->eFirmaDef1, m_ui->eFirmaDef2, m_ui->eFirmaDef3,
                                 m_ui->eFirmaDef4};
    QPushButton* const buttons[] = {m_ui->bStandard1, m_ui->bStandard2, m_ui->bStandard3,
                                    m_ui->bStandard4};
    for (int i = 0; i < 4; ++i) {
        QLineEdit* field = fields[i];
        // The standard text comes from the catalogue entry, not from the stored setting, so the
        // button brings back the default whatever was saved.
        const QString standard =
            QString::fromUtf8(env::catalogue::EntryOf(kCategoryKeys[i]).standardText);
        // Field and text are captured by value, because both loop variables are gone by the time
        // the button is clicked.
        connect(buttons[i], &QPushButton::clicked, this,
                [field, standard] { field->setText(standard); });
    }
}

DiversePage::~DiversePage() = default;

void DiversePage::chooseProgram(QLineEdit* field) {
    ui::guarded([&] {
        const QString chosen = ChooseFile(this, FileFilter::Programs);
        // An empty result leaves the field as it was, so the path already there is not wiped.
        if (!chosen.isEmpty()) field->setText(chosen);
    });
}

void DiversePage::load() {
    m_ui->eTekstbehandling->setText(value::Text(Key::Tekstbehandling));
    m_ui->eRegneark->setText(value::Text(Key::Regneark));
    m_ui->eFirmaDef1->setText(value::Text(Key::FirmaDef1));
    m_ui->eFirmaDef2->setText(value::Text(Key::FirmaDef2));
    m_ui->eFirmaDef3->setText(value::Text(Key::FirmaDef3));
    m_ui->eFirmaDef4->setText(value::Text(Key::FirmaDef4));
}

void DiversePage::save() {
    value::SetText(Key::FirmaDef1, m_ui->eFirmaDef1->text());
    value::SetText(Key::FirmaDef2, m_ui->eFirmaDef2->text());
    value::SetText(Key::FirmaDef3, m_ui->eFirmaDef3->text());
    value::SetText(Key::FirmaDef4, m_ui->eFirmaDef4->text());
    value::SetText(Key::Tekstbehandling, m_ui->eTekstbehandling->text());
    value::SetText(Key::Regneark, m_ui->eRegneark->text());
}

}  // namespace settingsdialog
