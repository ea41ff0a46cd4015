#pragma once

#include <QDialog>

#include "env/userdialogs.h"

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;
class QStatusBar;

namespace dialogs {

// The modal window of a database failure: two lines, the class, number and
// detail in the status bar, and a menu to stop the program or open the log.
// One is created for each report.
class TErrorForm : public QDialog {
    Q_OBJECT
  public:
    explicit TErrorForm(QWidget* parent = nullptr);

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
    void layOut(int width);

    QMenuBar* m_menuBar = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QPushButton* m_bitBtn1 = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_panels[3] = {nullptr, nullptr, nullptr};
};

}  // namespace dialogs
