#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace dialogs {

// The yes/no question. The window widens to a long question; the buttons
// keep their places. Esc answers no, closing by the title bar keeps the
// default answer.
class TJaNeiForm : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDesignWidth = 592;
    static constexpr int kDesignHeight = 116;

    explicit TJaNeiForm(QWidget* owner = nullptr);

    // Puts the question up and starts the answer at the default.
    void setQuestion(const QString& question, bool defaultAnswer);
    bool answer() const { return m_answer; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* m_label1 = nullptr;
    QPushButton* m_ja = nullptr;
    QPushButton* m_nei = nullptr;
    bool m_answer = false;
    bool m_defaultAnswer = false;
};

}  // namespace dialogs
