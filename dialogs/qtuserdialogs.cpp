#include "dialogs/qtuserdialogs.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include "dialogs/ErrorForm.h"
#include "dialogs/Firmvelg.h"
#include "dialogs/JaNei.h"
#include "dialogs/MsgForm.h"
#include "dialogs/Prosess.h"
#include "dialogs/Slett.h"

namespace dialogs {
namespace {

// The window a new dialog belongs to: the modal dialog in front, else the
// active window, but never a progress window, which may go at any moment.
QWidget* ownerWindow() {
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();
    while (qobject_cast<TVisProsessForm*>(owner)) owner = owner->parentWidget();
    return owner ? owner->window() : nullptr;
}

// Runs a one-use dialog. Guarded by QPointer: should its owner go while it
// runs, Qt deletes it with the owner.
template <typename Dialog, typename Prepare, typename Answer>
auto runOnce(QWidget* owner, Prepare prepare, Answer answer) {
    QPointer<Dialog> dialog = new Dialog(owner);
    prepare(*dialog);
    const int result = dialog->exec();
    auto value = answer(dialog.data(), result);
    delete dialog.data();
    return value;
}

}  // namespace

QtUserDialogs::QtUserDialogs() = default;

QtUserDialogs::~QtUserDialogs() {
    delete m_messageForm.data();
    for (auto& window : m_progress) delete window.data();
    while (m_busyDepth > 0) setBusyCursor(false);
}

void QtUserDialogs::showErrorBox(const QString& caption, const QString& text) {
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, ownerWindow());
    box->setObjectName(QStringLiteral("ErrorBox"));
    box->exec();
    delete box.data();
}

void QtUserDialogs::showErrorWindow(const env::ErrorReport& report) {
    // Said on stderr too, for whoever started the program without a screen
    // to look at (scripts/start tells it when the main window does not come).
    env::HeadlessDialogs().showErrorWindow(report);
    runOnce<TErrorForm>(
        ownerWindow(), [&](TErrorForm& form) { form.setReport(report); },
        [](TErrorForm*, int) { return 0; });
}

bool QtUserDialogs::askYesNo(const QString& question, bool defaultAnswer) {
    QWidget* owner = ownerWindow();
    QPointer<TJaNeiForm> form;
    {
        // Only while the window is built; the question itself shows the
        // normal cursor.
        struct Busy {
            QtUserDialogs& dialogs;
            explicit Busy(QtUserDialogs& d) : dialogs(d) { dialogs.setBusyCursor(true); }
            ~Busy() { dialogs.setBusyCursor(false); }
        } busy(*this);
        form = new TJaNeiForm(owner);
    }
    form->setQuestion(question, defaultAnswer);
    form->exec();
    const bool answer = form ? form->answer() : defaultAnswer;
    delete form.data();
    return answer;
}

bool QtUserDialogs::confirmDelete(const QString& text) {
    return runOnce<TSlettedialog>(
        ownerWindow(), [&](TSlettedialog& dialog) { dialog.setText(text); },
        [](TSlettedialog*, int result) { return result == QDialog::Accepted; });
}

int QtUserDialogs::askChoice(const QString& question, const QStringList& buttons,
                             int cancelButton) {
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, QStringLiteral("?"),
                                                question, QMessageBox::NoButton, ownerWindow());
    box->setObjectName(QStringLiteral("ValgBoks"));
    QList<QPushButton*> pushed;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QPushButton* button = box->addButton(
            buttons[i], i == cancelButton ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        button->setObjectName(QStringLiteral("ValgKnapp%1").arg(i));
        pushed << button;
    }
    if (cancelButton >= 0 && cancelButton < pushed.size()) {
        box->setDefaultButton(pushed[cancelButton]);
        box->setEscapeButton(pushed[cancelButton]);
    }
    box->exec();
    int answer = cancelButton;
    if (box)
        answer = static_cast<int>(pushed.indexOf(qobject_cast<QPushButton*>(box->clickedButton())));
    delete box.data();
    return answer < 0 ? cancelButton : answer;
}

bool QtUserDialogs::showMessageForm(const QString& first, const QString& second,
                                    const QString& third, env::MessageKind kind, QString* answer) {
    if (!m_messageForm) m_messageForm = new TMsgForm();
    // A message asked while the form already waits for the user (from a timer
    // or a nested rule) gets a form of its own.
    QPointer<TMsgForm> form = m_messageForm;
    const bool ownForm = form->isVisible();
    if (ownForm) form = new TMsgForm();
    form->prepare(first, second, third, kind);
    const bool result = form->exec() == QDialog::Accepted;
    if (answer) *answer = form ? form->inputText() : QString();
    if (form) form->hide();
    if (ownForm) delete form.data();
    return result;
}

env::CompanyChoice QtUserDialogs::chooseCompany(const QString& firstItem,
                                                const QString& secondItem) {
    return runOnce<TVelgFirmaVindu>(
        ownerWindow(), [&](TVelgFirmaVindu& window) { window.setItems(firstItem, secondItem); },
        [](TVelgFirmaVindu* window, int) {
            return window ? window->choice() : env::CompanyChoice::Closed;
        });
}

TMsgForm* QtUserDialogs::messageForm() const {
    return m_messageForm.data();
}

TVisProsessForm* QtUserDialogs::currentProgress() {
    // Windows deleted with their owner drop out.
    while (!m_progress.empty() && !m_progress.back()) m_progress.pop_back();
    return m_progress.empty() ? nullptr : m_progress.back().data();
}

void QtUserDialogs::showProgress(const QString& title) {
    auto* window = new TVisProsessForm(ownerWindow());
    window->setWindowTitle(title);
    window->setPosition(0);
    m_progress.emplace_back(window);
    // Painted here and nothing else run: the caller's work goes on at once,
    // and its timers, posted events (a stop request among them) and the
    // user's input must not run in the middle of it.
    window->showAndPaint();
}

void QtUserDialogs::setProgressText(const QString& text) {
    if (TVisProsessForm* window = currentProgress()) window->setStepText(text);
}

void QtUserDialogs::setProgressPosition(int percent) {
    if (TVisProsessForm* window = currentProgress()) window->setPosition(percent);
}

void QtUserDialogs::closeProgress() {
    if (TVisProsessForm* window = currentProgress()) {
        m_progress.pop_back();
        delete window;
    }
}

void QtUserDialogs::setBusyCursor(bool busy) {
    if (busy) {
        ++m_busyDepth;
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else if (m_busyDepth > 0) {
        --m_busyDepth;
        QApplication::restoreOverrideCursor();
    }
}

void closeOpenModalDialogs() {
    // Rejecting one may end a nested loop whose caller deletes others: hold
    // them by QPointer and skip the ones gone.
    QList<QPointer<QDialog>> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->isModal()) open.append(dialog);
    }
    for (const QPointer<QDialog>& dialog : open) {
        if (dialog) dialog->reject();
    }
}

}  // namespace dialogs
