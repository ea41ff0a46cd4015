#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The file picker of the forms (a photo to load, a file to save to), behind
// one seam so that tests can answer it with a path.
namespace ui {

enum class FileAccess { Open, Save };

struct FileRequest {
    FileAccess access = FileAccess::Open;
    QString caption;
    // Name filters in the dialog's form ("PNG-bilde (*.png)"), the first
    // selected; when saving, a name typed without a suffix gets the first
    // suffix of the chosen filter.
    QStringList filters;
    // The folder (or file) the dialog starts in; empty: the home folder.
    QString start;
};

struct FileChoice {
    QString path;     // empty when the user cancelled
    int filter = -1;  // the index of the chosen filter in the request
    bool chosen() const { return !path.isEmpty(); }
};

using FilePicker = std::function<FileChoice(QWidget* parent, const FileRequest& request)>;

// The system's file dialog; a save dialog asks before a file is replaced.
FileChoice PickFile(QWidget* parent, const FileRequest& request);

// Tests: answers every PickFile while the object lives.
class FilePickerForTests {
  public:
    explicit FilePickerForTests(FilePicker picker);
    ~FilePickerForTests();
    FilePickerForTests(const FilePickerForTests&) = delete;
    FilePickerForTests& operator=(const FilePickerForTests&) = delete;
};

}  // namespace ui
