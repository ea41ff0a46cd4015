#pragma once

#include <QList>
#include <QString>

namespace ui {

// An edit mask in the suite's form "mask;save-literals;blank", such as
// "AA-AA-AA-AA-AA-AA;0;_". Mask characters: "A" letter or digit required,
// "a" optional; "L" letter required, "l" optional; "C" any character
// required, "c" optional; "0" digit required, "9" optional; "#" digit or
// sign optional; ">" upper case from here, "<" lower case, "<>" as typed;
// "\" makes the next character a literal; ":" and "/" are the time and date
// separators (":" and "."), "_" a space; "!" (leading blanks) is accepted and
// has no effect; everything else is a literal. A save-literals flag of "0"
// keeps the text without the literals, as the field stores it. Letters keep
// the case they were typed in unless ">" or "<" says otherwise.
class EditMask {
  public:
    EditMask() = default;
    explicit EditMask(const QString& mask);

    bool isEmpty() const { return m_positions.isEmpty(); }
    // The same mask for QLineEdit::setInputMask (with the blank character).
    QString inputMask() const { return m_inputMask; }
    QChar blank() const { return m_blank; }

    // The edit's whole text (literals and blanks at their places) as the
    // field keeps it: without literals unless they are saved, blanks as
    // spaces, trailing spaces dropped; nothing typed gives "".
    QString storedText(const QString& shown) const;
    // The field's text laid into the mask, literals put back.
    QString shownText(const QString& stored) const;

  private:
    struct Position {
        bool literal = false;
        QChar ch;  // the literal, or the mask character of a typed position
    };
    QList<Position> m_positions;
    QString m_inputMask;
    bool m_saveLiterals = true;
    QChar m_blank = u'_';
};

}  // namespace ui
