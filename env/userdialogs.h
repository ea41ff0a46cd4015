#pragma once

#include <QString>
#include <QStringList>

// Everything that asks or tells the user goes through this one interface, so
// that code below the forms (the log, the settings store, the table error
// report, the suite rules) can ask without knowing about widgets, and tests
// can answer with scripted replies. The program installs the Qt windows; with
// nothing installed, answers are the non-interactive defaults.
namespace env {

enum class MessageKind { Question = 0, Information = 1, Input = 2, Error = 3 };

enum class CompanyChoice { Customer, Supplier, Cancelled, Closed };

// What the error window shows: the two lines and the three status panels.
struct ErrorReport {
    int number = 0;
    QString firstLine;
    QString secondLine;
    QString errorClass;  // panel 0
    QString numberText;  // panel 1
    QString detail;      // panel 2
};

class UserDialogs {
  public:
    virtual ~UserDialogs() = default;
    // A standard error box with one OK button.
    virtual void showErrorBox(const QString& caption, const QString& text) = 0;
    // The modal error window; its menu acts through the environment.
    virtual void showErrorWindow(const ErrorReport& report) = 0;
    virtual bool askYesNo(const QString& question, bool defaultAnswer) = 0;
    virtual bool confirmDelete(const QString& text) = 0;
    // *answer receives the input field's text (kind Input).
    virtual bool showMessageForm(const QString& first, const QString& second, const QString& third,
                                 MessageKind kind, QString* answer) = 0;
    virtual CompanyChoice chooseCompany(const QString& firstItem, const QString& secondItem) = 0;
    // A question answered by one of several buttons: the index of the one
    // chosen, `cancelButton` when the window is closed or Esc pressed. With
    // nobody to answer it is `cancelButton`.
    virtual int askChoice(const QString& question, const QStringList& buttons, int cancelButton) {
        (void)question;
        (void)buttons;
        return cancelButton;
    }
    virtual void showProgress(const QString& title) = 0;
    virtual void setProgressText(const QString& text) = 0;
    virtual void setProgressPosition(int percent) = 0;
    virtual void closeProgress() = 0;
    virtual void setBusyCursor(bool busy) = 0;
};

// Answers without a user: error boxes go to standard error, questions get
// their default (or no), nothing is shown.
class HeadlessDialogs : public UserDialogs {
  public:
    void showErrorBox(const QString& caption, const QString& text) override;
    void showErrorWindow(const ErrorReport& report) override;
    bool askYesNo(const QString& question, bool defaultAnswer) override;
    bool confirmDelete(const QString& text) override;
    bool showMessageForm(const QString& first, const QString& second, const QString& third,
                         MessageKind kind, QString* answer) override;
    CompanyChoice chooseCompany(const QString& firstItem, const QString& secondItem) override;
    void showProgress(const QString& title) override;
    void setProgressText(const QString& text) override;
    void setProgressPosition(int percent) override;
    void closeProgress() override;
    void setBusyCursor(bool busy) override;
};

UserDialogs& Dialogs();
// Not owned; nullptr restores the headless answers.
void SetUserDialogs(UserDialogs* dialogs);

// Busy cursor for the lifetime of the object.
class BusyCursor {
  public:
    BusyCursor() { Dialogs().setBusyCursor(true); }
    ~BusyCursor() { Dialogs().setBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The common dialog operations.
void ShowProgress(const QString& title);
void SetProgressText(const QString& text);
void SetProgressPosition(int percent);
void CloseProgress();
bool AskYesNo(const QString& question, bool defaultAnswer);
bool ConfirmDelete(const QString& text);
int AskChoice(const QString& question, const QStringList& buttons, int cancelButton);
// Kind Input stores the typed text in MessageFormAnswer (at most 255
// characters); kind Error writes the "FEILMELDING (" log line.
bool ShowMessageForm(const QString& first, const QString& second, const QString& third,
                     MessageKind kind);
// Shows the company choice with the texts of "FirmaDef1" and "FirmaDef2" and
// sets CompanyIsCustomer and CompanyChoiceCancelled as the user answered.
void ChooseCompany();

QString& MessageFormAnswer();
bool& CompanyIsCustomer();
bool& CompanyChoiceCancelled();

}  // namespace env
