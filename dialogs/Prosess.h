#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;

namespace Ui {
class TVisProsessForm;
}

namespace dialogs {

// The modeless progress window: a step text and a bar from 0 to 100. The
// caller keeps the thread busy while it shows, so it cannot be closed by the
// user; the caller closes it.
//
// No event is run for it (a timer, a posted call or the user's input would
// run in the middle of the caller's work): the window is painted straight
// onto the screen once the window system shows it.
class TVisProsessForm : public QDialog {
    Q_OBJECT
  public:
    explicit TVisProsessForm(QWidget* owner = nullptr);
    ~TVisProsessForm() override;

    // Shows the window and waits, for a moment at most, until the window
    // system has put it on the screen; then paints it.
    void showAndPaint();
    // Sets the step text and paints it at once.
    void setStepText(const QString& text);
    // Sets the bar and paints it at once when it moved.
    void setPosition(int percent);

    QLabel* visLabel() const;
    QProgressBar* shape() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // True once the window can be painted without the event loop.
    bool onScreen();

    std::unique_ptr<Ui::TVisProsessForm> m_ui;
};

}  // namespace dialogs
