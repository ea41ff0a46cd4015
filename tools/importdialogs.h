#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "env/userdialogs.h"

namespace tools {

// The answers an import gives where the suite's rules ask the user, taken
// from the row being imported as the person typing it in would give them;
// installed while it lives. What the rules tell the user is kept as notes;
// an error window (a table operation that failed) fails the row.
class ImportDialogs final : public env::UserDialogs {
  public:
    ImportDialogs();
    ~ImportDialogs() override;
    ImportDialogs(const ImportDialogs&) = delete;
    ImportDialogs& operator=(const ImportDialogs&) = delete;

    // The answers for the next row. The start number answers "which number
    // do you want to start from" for an empty numbered table.
    struct RowAnswers {
        QString startNumber;
        env::CompanyChoice company = env::CompanyChoice::Cancelled;
    };
    void setRow(const RowAnswers& answers) { m_row = answers; }
    QStringList takeNotes();
    // The text of the first error window since the last call; empty if none.
    QString takeFailure();

    void showErrorBox(const QString& caption, const QString& text) override;
    void showErrorWindow(const env::ErrorReport& report) override;
    bool askYesNo(const QString& question, bool defaultAnswer) override;
    bool confirmDelete(const QString& text) override;
    bool showMessageForm(const QString& first, const QString& second, const QString& third,
                         env::MessageKind kind, QString* answer) override;
    env::CompanyChoice chooseCompany(const QString& firstItem, const QString& secondItem) override;
    void showProgress(const QString&) override {}
    void setProgressText(const QString&) override {}
    void setProgressPosition(int) override {}
    void closeProgress() override {}
    void setBusyCursor(bool) override {}

  private:
    RowAnswers m_row;
    QStringList m_notes;
    QString m_failure;
};

}  // namespace tools
