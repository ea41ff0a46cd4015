#pragma once

#include <QString>
#include <QTranslator>

// Qt's own texts (the standard buttons, the context menu of a text field,
// the print and file dialogs) in Norwegian.
namespace ui {

// The words of the standard buttons and of the text fields' menu that
// Bokmål writes otherwise than Nynorsk.
class BokmaalWords final : public QTranslator {
  public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
};

// Installs Qt's Norwegian translation for the application while it lives:
// Bokmål ("qtbase_nb"), or, where the system has none, Nynorsk with the
// common words in Bokmål (Debian's qt6-translations-l10n carries no Bokmål).
// Without either, Qt's texts stay English.
class QtTranslations {
  public:
    QtTranslations();
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // "nb", "nn", or empty when none was found.
    QString language() const { return m_language; }

  private:
    QTranslator m_qt;
    BokmaalWords m_words;
    QString m_language;
};

}  // namespace ui
