#pragma once

#include <QDialog>

class QLineEdit;

// The small dialog that checks the administrator password: Enter checks the
// entry against the reference key and closes, accepted or not.
class TPassordForm : public QDialog {
    Q_OBJECT
public:
    explicit TPassordForm(QWidget* owner = nullptr);

    QString referenceKey() const { return m_referenceKey; }
    void setReferenceKey(const QString& key) { m_referenceKey = key; }
    bool accepted() const { return m_accepted; }
    // The check of the entry: the first non-empty entry while no reference
    // is stored becomes the password.
    void checkEntry();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_edit;
    QString m_referenceKey = QStringLiteral("Admin_Passord");
    bool m_accepted = false;
};

// Shows the dialog modally and tells whether the password was accepted.
bool VerifyAdminPassword(QWidget* owner);
