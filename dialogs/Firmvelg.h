#pragma once

#include <QDialog>
#include <memory>

#include "env/userdialogs.h"

namespace Ui {
class TVelgFirmaVindu;
}

namespace dialogs {

// Customer or supplier for a new company. The answer tells "O&k" with the
// chosen item, "&Avbryt" (also Esc) and a close by the title bar apart,
// since only the buttons change the caller's flags.
class TVelgFirmaVindu : public QDialog {
    Q_OBJECT
  public:
    explicit TVelgFirmaVindu(QWidget* parent = nullptr);
    ~TVelgFirmaVindu() override;

    void setItems(const QString& first, const QString& second);
    env::CompanyChoice choice() const { return m_choice; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::TVelgFirmaVindu> m_ui;
    env::CompanyChoice m_choice = env::CompanyChoice::Closed;
};

}  // namespace dialogs
