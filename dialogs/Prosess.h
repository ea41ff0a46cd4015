#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace dialogs {

// The modeless progress window: a step text and a bar from 0 to 100. The
// caller keeps the thread busy while it shows, so it cannot be closed by the
// user; the caller closes it.
class TVisProsessForm : public QDialog {
    Q_OBJECT
  public:
    explicit TVisProsessForm(QWidget* owner = nullptr);

    // Sets the step text and paints it at once.
    void setStepText(const QString& text);
    void setPosition(int percent);

    QLabel* visLabel() const { return m_visLabel; }
    QProgressBar* shape() const { return m_shape; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* m_visLabel = nullptr;
    QProgressBar* m_shape = nullptr;
};

}  // namespace dialogs
