#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace dialogs {

// The delete confirmation. "&Avbryt" has the focus, so a hasty Enter keeps
// the record; accepted only through "O&k".
class TSlettedialog : public QDialog {
    Q_OBJECT
  public:
    explicit TSlettedialog(QWidget* parent = nullptr);

    void setText(const QString& text);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* m_label1 = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace dialogs
