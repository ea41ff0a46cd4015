#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TJaNeiForm;
}

namespace dialogs {

// The yes/no question. The window widens to a long question; the buttons
// keep their places. Esc answers no, closing by the title bar keeps the
// default answer.
class TJaNeiForm : public QDialog {
    Q_OBJECT
  public:
    explicit TJaNeiForm(QWidget* owner = nullptr);
    ~TJaNeiForm() override;

    // Puts the question up and starts the answer at the default.
    void setQuestion(const QString& question, bool defaultAnswer);
    bool answer() const { return m_answer; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::TJaNeiForm> m_ui;
    bool m_answer = false;
    bool m_defaultAnswer = false;
};

}  // namespace dialogs
