#pragma once

#include <QDialog>
#include <memory>

#include "env/userdialogs.h"

namespace Ui {
class TErrorForm;
}

namespace dialogs {

// The modal window of a database failure: two lines, the class, number and
// detail in the status bar, and a menu to stop the program or open the log.
// One is created for each report.
class TErrorForm : public QDialog {
    Q_OBJECT
  public:
    explicit TErrorForm(QWidget* parent = nullptr);
    ~TErrorForm() override;

    void setReport(const env::ErrorReport& report);
    // The text of status panel 0 (class), 1 (number) or 2 (detail).
    QString panelText(int panel) const;

    // "Avslutt program": the program stops once its message loop regains
    // control; this window closes at once so the reporting caller goes on.
    void Avsluttprogram1Click();
    // "Avbryt program": ends the process now, after the closing work.
    void Avbrytprogram1Click();
    // "Vis loggfil": opens the log in its default program; the window stays.
    void Visloggfil1Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The design at another width: the rows span it, the button stays in
    // the middle.
    void setWidth(int width);

    std::unique_ptr<Ui::TErrorForm> m_ui;
    int m_designWidth = 0;
};

}  // namespace dialogs
