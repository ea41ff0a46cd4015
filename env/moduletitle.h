#pragma once

#include <QString>

// The headline of the system information dialog: one text for the whole
// process, empty at start. The settings dialog names itself there when it is
// first opened. User-interface thread only.
namespace env {

inline constexpr int kMaxModuleTitleLength = 255;

inline QString& moduleTitleStorage() {
    static QString title;
    return title;
}

inline QString ModuleTitle() {
    return moduleTitleStorage();
}

// Cut to 255 characters.
inline void SetModuleTitle(const QString& title) {
    moduleTitleStorage() = title.left(kMaxModuleTitleLength);
}

}  // namespace env
