#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include "env/userdialogs.h"

namespace testsupport {

// Answers the user dialogs from queues set up before the action and records
// every call as one line ("askYesNo: question"). A question with no queued
// answer fails the test. Installed while it lives.
class ScriptedDialogs final : public env::UserDialogs {
  public:
    ScriptedDialogs() { env::SetUserDialogs(this); }
    ~ScriptedDialogs() override { env::SetUserDialogs(nullptr); }

    QQueue<bool> yesNoAnswers;
    QQueue<bool> deleteAnswers;
    struct FormAnswer {
        bool result;
        QString text;
    };
    QQueue<FormAnswer> formAnswers;
    QQueue<env::CompanyChoice> companyAnswers;
    // The button chosen, by its text.
    QQueue<QString> choiceAnswers;

    QStringList calls;
    QList<env::ErrorReport> errorWindows;

    void showErrorBox(const QString& caption, const QString& text) override;
    void showErrorWindow(const env::ErrorReport& report) override;
    bool askYesNo(const QString& question, bool defaultAnswer) override;
    bool confirmDelete(const QString& text) override;
    bool showMessageForm(const QString& first, const QString& second, const QString& third,
                         env::MessageKind kind, QString* answer) override;
    env::CompanyChoice chooseCompany(const QString& firstItem, const QString& secondItem) override;
    int askChoice(const QString& question, const QStringList& buttons, int cancelButton) override;
    void showProgress(const QString& title) override;
    void setProgressText(const QString& text) override;
    void setProgressPosition(int percent) override;
    void closeProgress() override;
    void setBusyCursor(bool busy) override;
};

}  // namespace testsupport
