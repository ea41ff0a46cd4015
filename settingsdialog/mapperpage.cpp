/*
 * Shows the application folders and the PDF folder, lets the user browse for each, and stores
 * them. The eight folder rows are tied together by position: entry i of kFolders belongs to the
 * widgets numbered i + 1, and constructor, load() and save() all rely on that. The PDF folder is a
 * plain text setting and is handled apart from them.
 */
#include "settingsdialog/mapperpage.h"

#include <QLineEdit>
#include <QPushButton>
#include <iterator>

#include "env/catalogue.h"
#include "settingsdialog/pickers.h"
#include "ui/guard.h"
#include "ui_mapperpage.h"

namespace settingsdialog {
namespace {

using env::Key;
namespace value = env::value;

// The rows of the page, top to bottom.
constexpr value::FolderKey kFolders[] = {Key::FolderExportHtml, Key::FolderExportHtmlVarer,
                                         Key::FolderBackup,     Key::FolderSync,
                                         Key::FolderData,       Key::FolderDataDocs,
                                         Key::FolderDataKunder, Key::FolderDataLeverandorer};
constexpr int kFolderCount = static_cast<int>(std::size(kFolders));

}  // namespace

MapperPage::MapperPage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::MapperPage>()) {
    m_ui->setupUi(this);
    const auto browse = [this](QPushButton* button, QLineEdit* field) {
        // The field pointer is captured by value, because the click comes long after browse() has
        // returned. A cancelled browser gives back the current text, so setting it changes
        // nothing.
        connect(button, &QPushButton::clicked, this, [this, field] {
            ui::guarded([&] { field->setText(ChooseFolder(this, field->text())); });
        });
    };
    for (int i = 1; i <= kFolderCount; ++i) {
        browse(findChild<QPushButton*>(QStringLiteral("bMappe%1").arg(i)),
               findChild<QLineEdit*>(QStringLiteral("eMappe%1").arg(i)));
    }
    browse(m_ui->bPdfMappe, m_ui->ePdfMappe);
}

MapperPage::~MapperPage() = default;

void MapperPage::load() {
    // The widget names count from 1 and the array from 0: i = 5 is Key::FolderDataDocs and fills
    // eMappe6.
    for (int i = 0; i < kFolderCount; ++i) {
        findChild<QLineEdit*>(QStringLiteral("eMappe%1").arg(i + 1))
            ->setText(value::Folder(kFolders[i]));
    }
    m_ui->ePdfMappe->setText(value::Text(Key::PdfMappe));
}

void MapperPage::save() {
    // Must stand in the same order as kFolders, since one index picks both the key and its edit
    // below. Index 5, the documents folder, is stored fourth, ahead of 3, 4, 6 and 7.
    QLineEdit* const fields[] = {m_ui->eMappe1, m_ui->eMappe2, m_ui->eMappe3, m_ui->eMappe4,
                                 m_ui->eMappe5, m_ui->eMappe6, m_ui->eMappe7, m_ui->eMappe8};
    // The suite's order of writing: the documents folder comes before the rest.
    for (const int i : {0, 1, 2, 5, 3, 4, 6, 7}) {
        value::SetFolder(kFolders[i], fields[i]->text());
        // "Dokumenter" is also the documents folder the suite's other programs read.
        if (kFolders[i].key() == Key::FolderDataDocs)
            value::SetText(Key::MineDokumenter, fields[i]->text());
    }
    value::SetText(Key::PdfMappe, m_ui->ePdfMappe->text());
}

}  // namespace settingsdialog
