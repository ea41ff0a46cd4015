/*
 * Writes TARVENOR.INI into the test's own folder, opens the dialog on it, drives the controls by
 * object name and reads the result back from disk. A test calls writeMain, then open, because the
 * dialog takes its values from the settings when it is shown. It then changes controls with enter
 * and click, and checks the outcome through stored, line or shown. stored and line look at the
 * file's bytes, so they tell what was really written and not what the settings hold in memory.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QVariant>
#include <memory>

#include "env/catalogue.h"
#include "env/inifile.h"
#include "env/settings.h"
#include "platform/codepage.h"
#include "print/utskrift.h"
#include "settingsdialog/Timesetu.h"
#include "settingsdialog/settingspage.h"
#include "settingsdialog/utskriftpage.h"
#include "tests/support/modalanswer.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testenv.h"

// The settings dialog's tests: a private environment with its main file, the
// dialog opened and its controls found, set and read by name.
namespace settingstest {

using settingsdialog::TOppsettDialog;
using testsupport::answerModal;
using testsupport::child;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

inline const QString kStandard = QStringLiteral("STANDARD");
inline const QString kQuestion = QStringLiteral("Arbeidstid er ikke innlagt, legge det inn nå ?");
// The names that KeysOfPage takes, not the page titles: the first page's title is "&Firma", with
// its shortcut mark.
inline const char* const kMyPages[] = {"Firma",    "Avdeling", "Arbeid",
                                       "Regnskap", "Faktura",  "Utskrift"};

inline QString s(const char* text) {
    return QString::fromUtf8(text);
}

class SettingsDialogTest : public testsupport::EnvTest {
  protected:
    void SetUp() override {
        m_env.openSettingsAndLog();
        // The preview state outlives a dialog, so it is reset both before and after a test. The
        // landscape test relies on finding it false at the start.
        print::ResetPreviewForTests();
    }
    void TearDown() override {
        // Takes out a chooser set by a test. Such a lambda captures the test's locals by reference
        // and must not be called once the test body has ended.
        settingsdialog::SetFontChooser({});
        print::ResetPreviewForTests();
    }

    QString mainPath() const { return m_env.etcFolder() + QStringLiteral("TARVENOR.INI"); }
    // The main file as a start-up leaves it: written, then opened.
    void writeMain(const QString& text) {
        WriteFileBytes(mainPath(), platform::toCp1252(text));
        // Tests call this several times in one body, and the new content counts only after the
        // settings are opened again.
        env::Settings().open(mainPath());
    }
    env::IniDocument onDisk() const { return env::IniDocument::parse(ReadFileBytes(mainPath())); }
    // An absent key and an empty value look the same here; line() tells them apart with
    // "(absent)".
    QString stored(const QString& key) const { return onDisk().value(kStandard, key); }
    // The value as its line in the file has it, blanks at the end included.
    QString line(const QString& key) const {
        // Sections are ignored and the first match wins. The "=" is part of the comparison, so
        // "Arbeid_Timepris" does not match the line of "Arbeid_Timepris_50".
        for (const QString& l : testsupport::ReadFileLines(mainPath())) {
            if (l.startsWith(key + u'=')) return l.mid(key.size() + 1);
        }
        return QStringLiteral("(absent)");
    }

    std::unique_ptr<TOppsettDialog> open(
        const TOppsettDialog::PageFactory& pages = settingsdialog::CreatePages) {
        auto dialog = std::make_unique<TOppsettDialog>(pages, nullptr);
        dialog->show();
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // stand in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }

    testsupport::ScriptedDialogs m_dialogs;
};

template <typename T>
T* find(QWidget* form, const char* name) {
    return child<T>(form, name);
}

inline void click(QWidget* form, const char* button) {
    if (auto* b = find<QPushButton>(form, button)) b->click();
}

// Puts a value into any of the page's controls as a user would leave it.
inline void enter(QWidget* form, const char* name, const QVariant& value) {
    QWidget* w = find<QWidget>(form, name);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // setText does not run a validator, so text such as "abc" can be put into a number field.
        edit->setText(value.toString());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // An editable list takes the value as text, a fixed list takes it as a position: 0 picks
        // the first printer.
        if (combo->isEditable())
            combo->setEditText(value.toString());
        else
            combo->setCurrentIndex(value.toInt());
    } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
        box->setChecked(value.toBool());
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        radio->setChecked(value.toBool());
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        spin->setValue(value.toInt());
    } else {
        // A control that was not found ends here too, since qobject_cast of a null pointer gives
        // null.
        ADD_FAILURE() << "cannot enter into " << name;
    }
}

// What a control shows, as text ("1"/"0" for a box).
inline QString shown(QWidget* form, const char* name) {
    QWidget* w = find<QWidget>(form, name);
    // displayText keeps the blanks of an input mask, so an empty time reads "  :  ".
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->displayText();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
    if (auto* box = qobject_cast<QAbstractButton*>(w))
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto* spin = qobject_cast<QSpinBox*>(w)) return QString::number(spin->value());
    ADD_FAILURE() << "cannot read " << name;
    return QString();
}

}  // namespace settingstest
