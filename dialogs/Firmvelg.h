#pragma once

#include <QDialog>

#include "env/userdialogs.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace dialogs {

// Customer or supplier for a new company. The answer tells "O&k" with the
// chosen item, "&Avbryt" (also Esc) and a close by the title bar apart,
// since only the buttons change the caller's flags.
class TVelgFirmaVindu : public QDialog {
    Q_OBJECT
  public:
    explicit TVelgFirmaVindu(QWidget* parent = nullptr);

    void setItems(const QString& first, const QString& second);
    env::CompanyChoice choice() const { return m_choice; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QGroupBox* m_group = nullptr;
    QRadioButton* m_items[2] = {nullptr, nullptr};
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    env::CompanyChoice m_choice = env::CompanyChoice::Closed;
};

}  // namespace dialogs
