#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The file-open dialog and the folder browser the pages open, behind one
// seam so that tests can answer them.
namespace settingsdialog {

// The filters of the dialog's file-open dialog, in its order.
enum class FileFilter { Html = 0, All = 1, Programs = 2 };

// The chosen file's full path; empty when cancelled. `filter` is the one the
// dialog starts on.
using FileChooser = std::function<QString(QWidget* parent, FileFilter filter)>;
// The chosen folder ending in "/", or `current` unchanged when cancelled.
using FolderChooser = std::function<QString(QWidget* parent, const QString& current)>;

// Opens the file-open dialog. With a filter, the dialog starts on it and
// keeps it for the rest of this opening of the settings dialog; without, it
// starts on the filter last used there (the first one at first).
QString ChooseFile(QWidget* page, std::optional<FileFilter> filter = std::nullopt);
// The folder browser "Velg mappe".
QString ChooseFolder(QWidget* page, const QString& current);

// Tests: replace the dialogs while the object lives.
class ChoosersForTests {
  public:
    ChoosersForTests(FileChooser file, FolderChooser folder);
    ~ChoosersForTests();
    ChoosersForTests(const ChoosersForTests&) = delete;
    ChoosersForTests& operator=(const ChoosersForTests&) = delete;
};

}  // namespace settingsdialog
