/*
 * Opens the file and folder dialogs for the pages, or calls a replacement when a test has
 * installed one. ChooseFile() settles the starting filter and records it on the settings window
 * before opening anything, and openFileDialog() records the user's own choice of filter
 * afterwards. A later call without a filter picks up the recorded one.
 */
#include "settingsdialog/pickers.h"

#include <QFileDialog>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "ui/ChooseFolder.h"

namespace settingsdialog {
namespace {

// A function-local static, returned by reference so that ChoosersForTests can assign to it. An
// empty chooser means the real dialog is used.
FileChooser& fileChooser() {
    static FileChooser chooser;
    return chooser;
}

FolderChooser& folderChooser() {
    static FolderChooser chooser;
    return chooser;
}

// The filter belongs to one opening of the dialog: it is kept on the dialog
// window, which goes with the dialog.
constexpr const char* kFilterProperty = "varorerFileFilter";

QStringList filterTexts() {
    // Names as the suite gives them; programs carry no ".exe" here, so the
    // program filter offers every file.
    return {QStringLiteral("Hyper Text Markup Language (*.HTM* *.htm*)"),
            QStringLiteral("Alle filter (*)"), QStringLiteral("Programfiler (*.exe *)")};
}

QString openFileDialog(QWidget* parent, FileFilter filter) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("HTM"));
    const QStringList filters = filterTexts();
    dialog.setNameFilters(filters);
    // The enum value is the index into filterTexts(), so both must keep the same order:
    // FileFilter::Programs is 2 and selects "Programfiler".
    dialog.selectNameFilter(filters.at(static_cast<int>(filter)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    const int chosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    // Reached only when a file was accepted; after a cancel the filter recorded by ChooseFile()
    // stays.
    if (chosen >= 0 && parent) parent->window()->setProperty(kFilterProperty, chosen);
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString ChooseFile(QWidget* page, std::optional<FileFilter> filter) {
    QWidget* window = page ? page->window() : nullptr;
    if (!filter) {
        const QVariant last = window ? window->property(kFilterProperty) : QVariant();
        // The property is unset until the first call on this window, and then the HTML filter is
        // used.
        filter = last.isValid() ? static_cast<FileFilter>(last.toInt()) : FileFilter::Html;
    }
    if (window) window->setProperty(kFilterProperty, static_cast<int>(*filter));
    if (fileChooser()) return fileChooser()(page, *filter);
    return openFileDialog(page, *filter);
}

QString ChooseFolder(QWidget* page, const QString& current) {
    if (folderChooser()) return folderChooser()(page, current);
    return ui::ChooseFolder(current, page);
}

ChoosersForTests::ChoosersForTests(FileChooser file, FolderChooser folder) {
    fileChooser() = std::move(file);
    folderChooser() = std::move(folder);
}

ChoosersForTests::~ChoosersForTests() {
    // Assigning nullptr empties the function, which brings the real dialogs back.
    fileChooser() = nullptr;
    folderChooser() = nullptr;
}

}  // namespace settingsdialog
