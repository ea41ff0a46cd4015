#pragma once

#include <QPointer>
#include <vector>

#include "env/userdialogs.h"

namespace dialogs {

class TMsgForm;
class TVisProsessForm;

// The user dialogs as Qt windows. Install it with env::SetUserDialogs once
// the QApplication exists, and destroy it before the QApplication goes.
// Each modal dialog is created for one use, except the message form, which
// is created on first use and kept.
class QtUserDialogs final : public env::UserDialogs {
  public:
    QtUserDialogs();
    ~QtUserDialogs() override;
    QtUserDialogs(const QtUserDialogs&) = delete;
    QtUserDialogs& operator=(const QtUserDialogs&) = delete;

    void showErrorBox(const QString& caption, const QString& text) override;
    void showErrorWindow(const env::ErrorReport& report) override;
    bool askYesNo(const QString& question, bool defaultAnswer) override;
    bool confirmDelete(const QString& text) override;
    bool showMessageForm(const QString& first, const QString& second, const QString& third,
                         env::MessageKind kind, QString* answer) override;
    env::CompanyChoice chooseCompany(const QString& firstItem, const QString& secondItem) override;
    // A message box ("ValgBoks") with the buttons in order, the cancel
    // button focused, so a hasty Enter does nothing.
    int askChoice(const QString& question, const QStringList& buttons, int cancelButton) override;
    // A new progress window each time; the others address the newest, and
    // closing it makes the one before current again.
    void showProgress(const QString& title) override;
    void setProgressText(const QString& text) override;
    void setProgressPosition(int percent) override;
    void closeProgress() override;
    // Nests: the normal cursor returns when every busy has been undone.
    void setBusyCursor(bool busy) override;

    // The long-lived message form (nullptr before the first message).
    TMsgForm* messageForm() const;
    // The progress window the operations address (nullptr when none).
    TVisProsessForm* currentProgress();

  private:
    QPointer<TMsgForm> m_messageForm;
    std::vector<QPointer<TVisProsessForm>> m_progress;
    int m_busyDepth = 0;
};

// Rejects every open modal dialog; used when the program is
// asked to stop from outside (SIGTERM) while a dialog waits for the user.
void closeOpenModalDialogs();

}  // namespace dialogs
