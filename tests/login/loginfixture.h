/*
 * Lets a test lay out INI files, open a TBrukerform over them and look at its controls or at what
 * was saved. Text is written as code page 1252 bytes, and saved values are parsed afresh from disk
 * rather than asked of env::Settings(), so a test sees the file's real content. Files whose values
 * the form should show must be written before openForm, because the fields are filled as the form
 * is shown.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <memory>

#include "env/inifile.h"
#include "env/settings.h"
#include "login/bruker.h"
#include "platform/codepage.h"
#include "tests/support/modalanswer.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testenv.h"

// The login dialog's tests: a private environment with its settings files, the
// form opened and its controls found by name.
namespace logintest {

using namespace std::chrono_literals;
using login::TBrukerform;
using testsupport::answerModal;
using testsupport::child;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

inline const QString kStandard = QStringLiteral("STANDARD");

inline QString s(const char* text) {
    return QString::fromUtf8(text);
}

class LoginTest : public testsupport::EnvTest {
  protected:
    void SetUp() override { m_env.openSettingsAndLog(); }

    QString mainPath() const { return m_env.etcFolder() + QStringLiteral("TARVENOR.INI"); }
    // Nothing here changes letter case, so callers pass the name in capitals: the login name
    // "Kari" belongs to KARI.INI.
    QString userPath(const QString& user = QStringLiteral("TESTBRUKER")) const {
        return m_env.etcFolder() + user + QStringLiteral(".INI");
    }
    static void writeIni(const QString& path, const QString& text) {
        WriteFileBytes(path, platform::toCp1252(text));
    }
    // The main file as the start-up left it: written, then opened.
    void writeMain(const QString& text) {
        writeIni(mainPath(), text);
        // The bytes were written past the store, so it has to open the file to take them in.
        env::Settings().open(mainPath());
    }
    static QString value(const QString& path, const QString& key) {
        return env::IniDocument::parse(ReadFileBytes(path)).value(kStandard, key);
    }
    static bool hasKey(const QString& path, const QString& key) {
        return env::IniDocument::parse(ReadFileBytes(path)).hasKey(kStandard, key);
    }
    QStringList log() const { return testsupport::LogTexts(m_env.logPath()); }

    std::unique_ptr<TBrukerform> openForm(const QStringList& arguments = {}) {
        auto form = std::make_unique<TBrukerform>(arguments);
        form->show();
        // An ASSERT cannot be used in a function that returns a value, so the form is handed back
        // even when this check fails.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    // As a member it records boxes for the whole test, including those raised while a form opens
    // or closes.
    testsupport::ScriptedDialogs m_dialogs;
};

template <typename T>
T* find(QWidget* form, const char* name) {
    return child<T>(form, name);
}
inline QLineEdit* edit(QWidget* form, const char* name) {
    return find<QLineEdit>(form, name);
}
inline QCheckBox* box(QWidget* form, const char* name) {
    return find<QCheckBox>(form, name);
}
inline QComboBox* protocol(QWidget* form) {
    return find<QComboBox>(form, "eProtocol");
}
inline QColor lamp(QWidget* form) {
    // The lamp is a plain frame whose state shows in its background colour alone.
    return find<QFrame>(form, "ipshape")->palette().color(QPalette::Window);
}
inline void click(QWidget* form, const char* name) {
    QTest::mouseClick(find<QPushButton>(form, name), Qt::LeftButton);
}

}  // namespace logintest
