#pragma once

#include <QDialog>
#include <memory>

#include "env/catalogue.h"

class QLineEdit;
namespace Ui {
class TPassordForm;
}

namespace personnel {

// The small dialog that checks the administrator password: Enter checks the
// entry against the reference key and closes, accepted or not.
class TPassordForm : public QDialog {
    Q_OBJECT
  public:
    explicit TPassordForm(QWidget* owner = nullptr);
    ~TPassordForm() override;

    void setReferenceKey(env::Key key) { m_referenceKey = key; }
    bool accepted() const { return m_accepted; }
    // The check of the entry: the first non-empty entry while no reference
    // is stored becomes the password.
    void checkEntry();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::unique_ptr<Ui::TPassordForm> m_ui;
    QLineEdit* m_edit;
    env::Key m_referenceKey = env::Key::AdminPassord;
    bool m_accepted = false;
};

// Shows the dialog modally and tells whether the password was accepted.
bool VerifyAdminPassword(QWidget* owner);

}  // namespace personnel
