/*
 * Edits the standard-text files, one memo for each. A file's index in kStandardTextFiles ties
 * together its tab caption, its path and its memo. load() reads the files into the memos; nothing
 * is stored by save(), and writeFiles() puts the memos back on disk in an order of its own,
 * stopping with an exception at the first failure.
 */
#include "settingsdialog/teksterpage.h"

#include <QFileInfo>
#include <array>
#include <iterator>
#include <stdexcept>

#include "env/catalogue.h"
#include "env/userdialogs.h"
#include "ui_teksterpage.h"

namespace settingsdialog {
namespace {

namespace catalogue = env::catalogue;

constexpr int kFileCount = static_cast<int>(std::size(catalogue::kStandardTextFiles));

// Skriv writes the files in this order, which is not the tabs' order.
constexpr std::array<int, kFileCount> kWriteOrder = {0, 2, 1, 3, 4};

QStringList memoLines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    // Splitting an empty text would give one empty line; an empty memo must give none.
    if (text.isEmpty()) return {};
    QStringList lines = text.split(u'\n');
    // A memo ending in a line break holds no empty line after it.
    if (lines.size() > 1 && lines.constLast().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

TeksterPage::TeksterPage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::TeksterPage>()) {
    m_ui->setupUi(this);
    for (int i = 0; i < kFileCount; ++i) {
        m_ui->PageControlTekster->setTabText(
            i, QString::fromUtf8(catalogue::kStandardTextFiles[i].tab));
    }
}

TeksterPage::~TeksterPage() = default;

QPlainTextEdit* TeksterPage::memo(int file) const {
    // The order must follow kStandardTextFiles, not the write order. The index is used as it is,
    // so it has to lie in 0 to 4.
    QPlainTextEdit* const memos[] = {m_ui->MemoStandardtekster, m_ui->MemoVare, m_ui->MemoSalg,
                                     m_ui->MemoBransjer, m_ui->MemoLevering};
    return memos[file];
}

void TeksterPage::load() {
    for (int i = 0; i < kFileCount; ++i) {
        const QString path = catalogue::StandardTextPath(catalogue::kStandardTextFiles[i]);
        // A file that does not exist is no error; its memo is left as it stands.
        if (!QFileInfo::exists(path)) continue;
        QStringList lines;
        if (!catalogue::ReadStandardTexts(path, &lines)) {
            // Only the first file's failure is told; the others keep their memo.
            if (i == 0) {
                env::Dialogs().showErrorBox(
                    QStringLiteral("Feil"),
                    QStringLiteral("Feil under åpning av filen med standardtekster."));
            }
            continue;
        }
        memo(i)->setPlainText(lines.join(u'\n'));
    }
}

void TeksterPage::writeFiles() {
    for (const int i : kWriteOrder) {
        const QString path = catalogue::StandardTextPath(catalogue::kStandardTextFiles[i]);
        const env::FileWriteResult result = catalogue::WriteStandardTexts(path, memoLines(memo(i)));
        if (!result.written()) {
            const QString text = QStringLiteral("Kan ikke skrive filen ") + path +
                                 QStringLiteral(": ") + result.message;
            // The exception ends the loop but undoes nothing: if file 1, the third in order,
            // fails, files 0 and 2 are already written and 3 and 4 are untouched.
            throw std::runtime_error(text.toStdString());
        }
    }
}

}  // namespace settingsdialog
