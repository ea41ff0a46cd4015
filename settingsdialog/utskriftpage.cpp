#include "settingsdialog/utskriftpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <utility>
#include <vector>

#include "env/catalogue.h"
#include "platform/printer/printer.h"
#include "print/utskrift.h"
#include "ui_utskriftpage.h"

namespace settingsdialog {

using env::Key;
using env::catalogue::KeyRef;
namespace value = env::value;

namespace {

// The font dialog offers the scalable fonts and their effects, and no choice
// of style or size: only the name is kept.
std::optional<QString> askFont(QWidget* parent, const QString& current) {
    QFontDialog dialog(QFont(current), parent);
    dialog.setOptions(QFontDialog::ScalableFonts | QFontDialog::DontUseNativeDialog);
    // Its grid has the family, style and size columns at 0, 2 and 4, each a
    // caption, an edit and a list.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        for (int row = 0; row <= 2; ++row) {
            for (int column = 2; column <= 4; column += 2) {
                QLayoutItem* item = grid->itemAtPosition(row, column);
                if (item && item->widget()) item->widget()->hide();
            }
        }
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedFont().family();
}

FontChooser& fontChooser() {
    static FontChooser chooser;
    return chooser;
}

// A list holding no printer at that position shows none.
void selectPrinter(QComboBox* list, int position) {
    list->setCurrentIndex(position >= 0 && position < list->count() ? position : -1);
}

std::vector<std::pair<QLineEdit*, KeyRef>> marginsOf(Ui::UtskriftPage& ui) {
    return {{ui.eToppMarg, Key::SkriverToppMarg},
            {ui.eBunnMarg, Key::SkriverBunnMarg},
            {ui.eVenstreMarg, Key::SkriverVenstreMarg},
            {ui.eHoyreMarg, Key::SkriverHoyreMarg},
            {ui.eGiro, Key::Girojustering}};
}

}  // namespace

void SetFontChooser(FontChooser chooser) {
    fontChooser() = std::move(chooser);
}

UtskriftPage::UtskriftPage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::UtskriftPage>()) {
    m_ui->setupUi(this);
    // Ticking "Bruk standardskriver" leaves its list without a printer;
    // unticking it or choosing a printer changes nothing else.
    const auto clearOnTick = [](QCheckBox* box, QComboBox* list) {
        connect(box, &QCheckBox::toggled, list, [list](bool on) {
            if (on) list->setCurrentIndex(-1);
        });
    };
    clearOnTick(m_ui->chkListeStandard, m_ui->cbListeSkriver);
    clearOnTick(m_ui->chkBrevStandard, m_ui->cbBrevSkriver);
    // The preview turns at once, before anything is stored.
    connect(m_ui->chkListeLiggende, &QCheckBox::toggled, this,
            [](bool on) { print::SetPreviewLandscape(on); });
    m_ui->cbHeaderFont->installEventFilter(this);
    m_ui->cbHeaderFont->lineEdit()->installEventFilter(this);
}

UtskriftPage::~UtskriftPage() = default;

QString UtskriftPage::title() const {
    return QStringLiteral("&Utskrift");
}

bool UtskriftPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == m_ui->cbHeaderFont || watched == m_ui->cbHeaderFont->lineEdit())) {
        chooseHeaderFont();
        return true;
    }
    return SettingsPage::eventFilter(watched, event);
}

void UtskriftPage::chooseHeaderFont() {
    const QString current = m_ui->cbHeaderFont->currentText();
    const std::optional<QString> chosen =
        fontChooser() ? fontChooser()(this, current) : askFont(this, current);
    if (chosen) m_ui->cbHeaderFont->setEditText(*chosen);
}

void UtskriftPage::load() {
    // The printers are listed anew each time, in the system's order.
    const QStringList printers = platform::PrinterNames();
    const struct {
        QComboBox* list;
        QCheckBox* standard;
        int position;
    } lists[] = {{m_ui->cbListeSkriver, m_ui->chkListeStandard, value::Int(Key::SkriverIndex)},
                 {m_ui->cbBrevSkriver, m_ui->chkBrevStandard, value::Int(Key::SkriverIndexBrev)}};
    for (const auto& l : lists) {
        l.list->clear();
        l.list->addItems(printers);
        selectPrinter(l.list, l.position);
        l.standard->setChecked(l.list->currentIndex() < 0);
    }
    m_ui->chkListeLiggende->setChecked(value::Bool(Key::RotatedView));
    m_ui->chkListeFortrykt->setChecked(value::Flag(Key::SkriverFortrykt));
    m_ui->chkListeSidenummer->setChecked(value::Flag(Key::SkriverSidenummer));
    m_ui->chkDirekte->setChecked(value::Flag(Key::SkriverVisDialog));
    m_ui->chkBrevLiggende->setChecked(value::Flag(Key::SkriverOrienteringBrev));
    m_ui->chkBrevFortrykt->setChecked(value::Flag(Key::SkriverFortryktHeader));
    m_ui->chkBrevSidenummer->setChecked(value::Flag(Key::SkriverBrevSidenummer));
    m_ui->chkKonvolutt->setChecked(value::Flag(Key::SkriverKonvolutt));
    m_ui->chkHoyrejuster->setChecked(value::Flag(Key::PrnLHJH));
    m_ui->cbHeaderFont->setEditText(value::Text(Key::SkriverHeaderFont));
    for (const auto& [edit, key] : marginsOf(*m_ui)) edit->setText(value::FieldText(key));
    m_ui->eLogojustering->setText(value::Text(Key::SkriverLogojustering));
}

void UtskriftPage::save() {
    // The list's selection is what counts, not the box: a printer chosen
    // after ticking "Bruk standardskriver" is the one stored.
    value::SetInt(Key::SkriverIndex, m_ui->cbListeSkriver->currentIndex());
    value::SetBool(Key::RotatedView, m_ui->chkListeLiggende->isChecked());
    value::SetFlag(Key::SkriverFortrykt, m_ui->chkListeFortrykt->isChecked());
    value::SetFlag(Key::SkriverVisDialog, m_ui->chkDirekte->isChecked());
    value::SetInt(Key::SkriverIndexBrev, m_ui->cbBrevSkriver->currentIndex());
    value::SetFlag(Key::SkriverOrienteringBrev, m_ui->chkBrevLiggende->isChecked());
    value::SetFlag(Key::SkriverFortryktHeader, m_ui->chkBrevFortrykt->isChecked());
    // Not whole numbers: 25 for a margin, -4 for the giro.
    for (const auto& [edit, key] : marginsOf(*m_ui)) value::StoreField(key, edit->text());
    value::SetFlag(Key::SkriverSidenummer, m_ui->chkListeSidenummer->isChecked());
    value::SetFlag(Key::SkriverBrevSidenummer, m_ui->chkBrevSidenummer->isChecked());
    value::SetFlag(Key::SkriverKonvolutt, m_ui->chkKonvolutt->isChecked());
    value::SetText(Key::SkriverLogojustering, m_ui->eLogojustering->text());
    value::SetFlag(Key::PrnLHJH, m_ui->chkHoyrejuster->isChecked());
    value::SetText(Key::SkriverHeaderFont, m_ui->cbHeaderFont->currentText());
}

}  // namespace settingsdialog
