#pragma once

#include <QString>

class QWidget;

namespace ui {

// The system's folder picker titled "Velg mappe"; the chosen folder with a
// trailing "/", or the current folder unchanged when the user cancels.
QString ChooseFolder(const QString& current, QWidget* parent = nullptr);

}  // namespace ui
