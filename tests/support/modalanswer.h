#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace testsupport {

// Runs the action; the modal dialog it opens is handed to `answer` once it is
// the active window. The answer must close the dialog; one it leaves open is
// rejected and fails the test, so a wrong answer cannot hang the program. An
// action that opens no modal dialog fails too.
inline void answerModal(const std::function<void()>& action,
                        const std::function<void(QWidget*)>& answer) {
    bool answered = false;
    QTimer::singleShot(0, qApp, [&] {
        QPointer<QWidget> dialog = QApplication::activeModalWidget();
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog is open";
            return;
        }
        if (!QTest::qWaitForWindowActive(dialog)) ADD_FAILURE() << "the dialog never became active";
        answered = true;
        answer(dialog);
        if (dialog && dialog->isVisible()) {
            ADD_FAILURE() << "the answer left the dialog open";
            if (auto* d = qobject_cast<QDialog*>(dialog.data())) d->reject();
        }
    });
    action();
    // A timer the action never reached fires here, not in a later test.
    QCoreApplication::processEvents();
    EXPECT_TRUE(answered) << "the action returned without waiting for a modal dialog";
}

template <typename T>
T* child(QWidget* parent, const char* name) {
    T* found = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!found) ADD_FAILURE() << "no child named " << name;
    return found;
}

}  // namespace testsupport
