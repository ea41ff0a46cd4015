/*
 * Checks that a ui::QtTranslations object turns the texts Qt itself supplies into Norwegian, for
 * the standard dialog buttons and for the context menus of both kinds of text field. The menus are
 * compared as lists made by menuTexts.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "ui/translations.h"

namespace {

QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        // Qt may put the shortcut after a tab in the action's text: "Klipp &ut\tCtrl+X" is cut to
        // "Klipp &ut".
        if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0);
    }
    return texts;
}

// Qt's own texts were English: the standard buttons and the context menu of
// every text field.
TEST(QtTranslations, QtsOwnTextsAreNorwegian) {
    // Made before the widgets, which fetch their texts when they are created, and kept for the
    // whole test.
    const ui::QtTranslations translations;
    ASSERT_FALSE(translations.language().isEmpty()) << "no Norwegian translation of Qt installed";
    const QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                   QDialogButtonBox::Save | QDialogButtonBox::Open);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Avbryt"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("Lagre"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text(), QString::fromUtf8("Åpne"));

    // The ampersands mark the access keys and are part of the text, so they are compared too.
    const QStringList menu{QStringLiteral("&Angre"),    QString::fromUtf8("&Gjør om"),
                           QStringLiteral("Klipp &ut"), QStringLiteral("&Kopier"),
                           QStringLiteral("&Lim inn"),  QStringLiteral("Slett"),
                           QStringLiteral("Merk alt")};
    QLineEdit line(QStringLiteral("tekst"));
    // The caller owns the menu; the temporary pointer deletes it once its texts are copied.
    EXPECT_EQ(menuTexts(std::unique_ptr<QMenu>(line.createStandardContextMenu()).get()), menu);
    QPlainTextEdit memo(QStringLiteral("tekst"));
    EXPECT_EQ(menuTexts(std::unique_ptr<QMenu>(memo.createStandardContextMenu()).get()), menu);
}

}  // namespace
