#pragma once

#include <QSpinBox>
#include <optional>

namespace ui {

// A whole-number field with a range, as the suite's spin edits behave: any
// number may be typed, and one outside the range is brought to the nearest
// bound when the field loses the focus (or Enter is pressed); a field left
// with no number holds its lowest value. QSpinBox alone refuses the keystroke
// that leaves the range, so "75" typed into a field of 0 to 60 became 7.
class NumberField : public QSpinBox {
    Q_OBJECT
  public:
    using QSpinBox::QSpinBox;

  protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

  private:
    // The typed number brought into the range; nullopt when the text is
    // not a whole number (nor empty).
    std::optional<int> clamped(const QString& input) const;
};

}  // namespace ui
