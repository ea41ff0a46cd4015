#pragma once

#include <QWidget>

class QLineEdit;

namespace personnel {

// The find field above the employee list: hidden until asked for; every
// change of its text is a new find, and Escape empties and hides it.
class FindBar : public QWidget {
    Q_OBJECT
  public:
    explicit FindBar(QWidget* parent = nullptr);

    // Shows the field with the focus in it, its text selected.
    void open();
    // Empties and hides the field; the list gets the focus back.
    void close();
    QString text() const;
    QLineEdit* edit() const { return m_edit; }
    // Where the focus goes when the field closes.
    void setReturnFocus(QWidget* widget) { m_returnFocus = widget; }

  signals:
    void findChanged(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* m_edit = nullptr;
    QWidget* m_returnFocus = nullptr;
};

}  // namespace personnel
