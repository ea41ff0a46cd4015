#include "ui/guard.h"

#include "env/environment.h"
#include "env/textfil.h"
#include "env/userdialogs.h"

namespace ui {

void showError(const QString& text) noexcept {
    try {
        env::WriteLog(QStringLiteral("FEIL: ") + text);
        env::Dialogs().showErrorBox(env::ApplicationTitle(), text);
    } catch (...) {
        // Nothing more can be told.
    }
}

}  // namespace ui
