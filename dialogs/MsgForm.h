#pragma once

#include <QDialog>
#include <memory>

#include "env/userdialogs.h"

namespace Ui {
class TMsgForm;
}

namespace dialogs {

// The general message form of the suite rules: a question, a notice, an
// input or an error. One long-lived window, filled anew by prepare() for
// every message; the width follows the widest line.
class TMsgForm : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kBaseWidth = 202;

    explicit TMsgForm(QWidget* parent = nullptr);
    ~TMsgForm() override;

    // Captions, texts, visibility and the width and positions for a message.
    void prepare(const QString& first, const QString& second, const QString& third,
                 env::MessageKind kind);
    QString inputText() const;

    // The input field's design-time letter case: typed letters become capitals.
    void setUpperCaseInput(bool upper);
    bool upperCaseInput() const { return m_upperCase; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::TMsgForm> m_ui;
    bool m_upperCase = false;
};

}  // namespace dialogs
