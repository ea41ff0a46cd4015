/*
 * Shows and stores the database settings: a row of widgets for each of the first kRowCount areas
 * of kAreas, a grid of goods files, and single fields. The area widgets are found by names built
 * from the area's word, so form and catalogue must agree on these. Storing is split in two: save
 * takes the goods settings, and saveAfterTexts takes the rest in the dialog's later pass.
 */
#include "settingsdialog/databaserpage.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include "env/catalogue.h"
#include "ui_databaserpage.h"

namespace settingsdialog {
namespace {

using env::Key;
namespace catalogue = env::catalogue;
namespace value = env::value;

constexpr int kRowCount = 10;  // the areas of kAreas that have a row

// The catalogue entry supplies the grid's number of rows (count) and the number of its first key
// (first), so the grid follows the catalogue.
constexpr const catalogue::Entry& kGoodsFiles = catalogue::EntryOf(Key::VarerDatabaseTekst);

catalogue::Area areaOf(int row) {
    return catalogue::kAreas[row].area;
}

}  // namespace

DatabaserPage::DatabaserPage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::DatabaserPage>()) {
    m_ui->setupUi(this);
    for (int i = 0; i < kRowCount; ++i) {
        const catalogue::AreaInfo& info = catalogue::kAreas[i];
        // The form must have a label named "Label" plus the word for each of these areas; the
        // result is used without a test.
        findChild<QLabel*>(QStringLiteral("Label") + QLatin1String(info.word))
            ->setText(QString::fromUtf8(info.rowLabel));
    }
    QTableWidget* grid = m_ui->gridVarefiler;
    grid->setRowCount(kGoodsFiles.count);
    grid->setColumnCount(1);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int r = 0; r < kGoodsFiles.count; ++r) {
        // The heading counts from 1 for the user, whatever number the key starts at.
        grid->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(r + 1)));
        // A new table has no items in its cells, and item() would return null; load and save use
        // the items directly, so every cell gets one here.
        grid->setItem(r, 0, new QTableWidgetItem);
    }
}

DatabaserPage::~DatabaserPage() = default;

// Collects an area's widgets by name: for a word "X" these are eMappeX, cbAapnesX and
// cbEksklusivX. The read-only box is looked up only if the catalogue gives the area such a flag,
// so callers must test readOnly for null.
DatabaserPage::Row DatabaserPage::row(int area) const {
    const QString word = QLatin1String(catalogue::kAreas[area].word);
    return {findChild<QLineEdit*>(QStringLiteral("eMappe") + word),
            findChild<QCheckBox*>(QStringLiteral("cbAapnes") + word),
            findChild<QCheckBox*>(QStringLiteral("cbEksklusiv") + word),
            catalogue::kAreas[area].readOnlyFlag
                ? findChild<QCheckBox*>(QStringLiteral("cbSkrivebeskyttet") + word)
                : nullptr};
}

void DatabaserPage::load() {
    for (int i = 0; i < kRowCount; ++i) {
        const Row r = row(i);
        const catalogue::Area area = areaOf(i);
        r.database->setText(value::Text(Key::DatabaseMappe, area));
        r.open->setChecked(value::Flag(Key::DatabaseAapnes, area));
        r.exclusive->setChecked(value::Flag(Key::DatabaseEksklusiv, area));
        if (r.readOnly) r.readOnly->setChecked(value::Flag(Key::DatabaseSkrivebeskyttet, area));
    }
    m_ui->eStandardDatabase->setText(value::Text(Key::NetAlias));
    m_ui->cbBekreftSlett->setChecked(value::Ticked(Key::BekreftSlett));
    m_ui->cbLagreNyPost->setChecked(value::Ticked(Key::LagreNyPost));
    m_ui->cbAutoLukk->setChecked(value::Flag(Key::DataBaseAutoLukk));
    m_ui->eAutoSekund->setText(QString::number(value::Int(Key::DataBaseAutoTimerSekund)));
    m_ui->cbAutoBackup->setChecked(value::Flag(Key::DataBaseAutoBackup));
    m_ui->eBackupAntall->setText(QString::number(value::Int(Key::DataBaseBackupAntall)));
    for (int r = 0; r < kGoodsFiles.count; ++r) {
        // Grid row r belongs to key number first + r: if first is 1, row 2 shows number 3. save
        // uses the same sum, and the two must stay alike.
        m_ui->gridVarefiler->item(r, 0)->setText(
            value::Text(Key::VarerDatabaseTekst, kGoodsFiles.first + r));
    }
    m_ui->cbBrukVaretillegg->setChecked(value::Flag(Key::BrukVaretillegg));
    m_ui->cbStrekkVareBilde->setChecked(value::Flag(Key::StrekkVareBilde));
    // Read from the user's file; saveAfterTexts names the same file when storing it.
    m_ui->eServerCa->setText(value::Text(Key::NetServerCa, catalogue::File::User));
}

// Runs in the first pass of Skriv, before any page writes its files, so what is stored here does
// not wait for the texts.
void DatabaserPage::save() {
    QTableWidget* grid = m_ui->gridVarefiler;
    for (int r = 0; r < kGoodsFiles.count; ++r) {
        value::SetText(Key::VarerDatabaseTekst, grid->item(r, 0)->text(), kGoodsFiles.first + r);
    }
    value::SetFlag(Key::BrukVaretillegg, m_ui->cbBrukVaretillegg->isChecked());
    value::SetFlag(Key::StrekkVareBilde, m_ui->cbStrekkVareBilde->isChecked());
}

// Runs after the writeFiles pass of all the pages; if that throws, none of these values is
// touched.
void DatabaserPage::saveAfterTexts() {
    for (int i = 0; i < kRowCount; ++i) {
        const Row r = row(i);
        const catalogue::Area area = areaOf(i);
        value::SetText(Key::DatabaseMappe, r.database->text(), area);
        value::SetFlag(Key::DatabaseAapnes, r.open->isChecked(), area);
        value::SetFlag(Key::DatabaseEksklusiv, r.exclusive->isChecked(), area);
        // Areas without the read-only flag have no box, and nothing is stored for them.
        if (r.readOnly) value::SetFlag(Key::DatabaseSkrivebeskyttet, r.readOnly->isChecked(), area);
    }
    value::SetText(Key::DatabaseSistBrukt, m_ui->eStandardDatabase->text());
    value::SetFlag(Key::DataBaseAutoLukk, m_ui->cbAutoLukk->isChecked());
    // The number is passed on as the field's text, not converted here, and so is the backup count
    // below.
    value::StoreField(catalogue::KeyRef(Key::DataBaseAutoTimerSekund), m_ui->eAutoSekund->text());
    value::SetFlag(Key::DataBaseAutoBackup, m_ui->cbAutoBackup->isChecked());
    value::StoreField(catalogue::KeyRef(Key::DataBaseBackupAntall), m_ui->eBackupAntall->text());
    value::SetTicked(Key::BekreftSlett, m_ui->cbBekreftSlett->isChecked());
    value::SetTicked(Key::LagreNyPost, m_ui->cbLagreNyPost->isChecked());
    // Blanks around the text are dropped, so an entry of blanks alone is passed on as empty.
    value::SetText(Key::NetServerCa, m_ui->eServerCa->text().trimmed(), catalogue::File::User);
}

}  // namespace settingsdialog
