#include "ui/numberfield.h"

#include <QRegularExpression>
#include <algorithm>

namespace ui {
namespace {

// A whole number as it is typed: a sign, then digits (none yet, too).
const QRegularExpression& wholeNumber() {
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)([0-9]*)$"));
    return pattern;
}

}  // namespace

std::optional<int> NumberField::clamped(const QString& input) const {
    QString text = input;
    if (!prefix().isEmpty() && text.startsWith(prefix())) text.remove(0, prefix().size());
    if (!suffix().isEmpty() && text.endsWith(suffix())) text.chop(suffix().size());
    const QRegularExpressionMatch match = wholeNumber().match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    if (match.capturedLength(2) == 0) return minimum();  // no number
    bool ok = false;
    const qlonglong typed = match.captured(0).toLongLong(&ok);
    // More digits than a number holds lie beyond the bound on their side.
    if (!ok) return match.captured(1) == QLatin1String("-") ? minimum() : maximum();
    return static_cast<int>(std::clamp<qlonglong>(typed, minimum(), maximum()));
}

QValidator::State NumberField::validate(QString& input, int& pos) const {
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid) return state;
    // Out of range, or a sign the range does not have: kept until the field
    // is left, then brought into the range by fixup.
    return clamped(input) ? QValidator::Intermediate : QValidator::Invalid;
}

void NumberField::fixup(QString& input) const {
    if (const std::optional<int> value = clamped(input))
        input = prefix() + textFromValue(*value) + suffix();
}

}  // namespace ui
