#pragma once

#include <QString>
#include <exception>

#include "db/types.h"

// Slots of the bound controls run inside this guard: Qt is not
// exception-safe, so nothing may leave a slot or event handler.
namespace ui {

// The toolkit's error box with the program's caption, and the "FEIL:" line.
void showError(const QString& text) noexcept;

// Runs the body; a db::Abort is a silent cancel, any other failure is shown
// with showError. True when the body ran to its end.
template <typename Body>
bool guarded(Body&& body) noexcept {
    try {
        body();
        return true;
    } catch (const db::Abort&) {
    } catch (const db::Error& e) {
        showError(e.text());
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(QStringLiteral("Ukjent feil"));
    }
    return false;
}

}  // namespace ui
