#pragma once

#include <QDialog>

#include "env/userdialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dialogs {

// The general message form of the suite rules: a question, a notice, an
// input or an error. One long-lived window, filled anew by prepare() for
// every message; the width follows the widest line.
class TMsgForm : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kBaseWidth = 202;
    static constexpr int kHeight = 116;

    explicit TMsgForm(QWidget* parent = nullptr);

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
    QLabel* m_feilMsg = nullptr;
    QLabel* m_msg1 = nullptr;
    QLabel* m_msg2 = nullptr;
    QPushButton* m_ja = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_nei = nullptr;
    QLineEdit* m_letStr = nullptr;
    QLabel* m_letLabel = nullptr;
    QCheckBox* m_hurtig = nullptr;
    QCheckBox* m_fraStart = nullptr;
    bool m_upperCase = false;
};

}  // namespace dialogs
