#pragma once

#include <QWidget>

class QFrame;
class QToolButton;

namespace db {
class DataSource;
}
namespace ui {
class DBEdit;
}

// The employee's user account and computer on the page "Bruker", with the
// reachability test of the computer's address.
class Tuserframe : public QWidget {
    Q_OBJECT
  public:
    explicit Tuserframe(QWidget* parent = nullptr);
    void attach(db::DataSource* source);

    enum class Lamp { Grey, Red, Lime, Blue };
    Lamp lamp() const { return m_lamp; }
    // Sends one echo request to the address in the "IP:" field.
    void testReachability();

  private:
    void setLamp(Lamp lamp);
    ui::DBEdit* m_ip = nullptr;
    QFrame* m_lampShape = nullptr;
    Lamp m_lamp = Lamp::Grey;
};
