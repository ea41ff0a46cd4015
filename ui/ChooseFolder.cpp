/*
 * Asks for a folder with Qt's directory dialog, which opens on the desktop folder when no current
 * folder is given.
 */
#include "ui/ChooseFolder.h"

#include <QFileDialog>

#include "platform/paths.h"

namespace ui {

QString ChooseFolder(const QString& current, QWidget* parent) {
    const QString start = current.isEmpty() ? platform::desktopFolder() : current;
    const QString chosen =
        QFileDialog::getExistingDirectory(parent, QStringLiteral("Velg mappe"), start);
    return chosen.isEmpty() ? current : platform::withTrailingSlash(chosen);
}

}  // namespace ui
