#pragma once

#include <QWidget>
#include <memory>

class QFrame;

namespace db {
class DataSource;
}
namespace ui {
class DBEdit;
}
namespace Ui {
class Tuserframe;
}

namespace personnel {

// The employee's user account and computer on the page "Bruker", with the
// reachability test of the computer's address.
class Tuserframe : public QWidget {
    Q_OBJECT
  public:
    explicit Tuserframe(QWidget* parent = nullptr);
    ~Tuserframe() override;
    void attach(db::DataSource* source);

    enum class Lamp { Grey, Red, Lime, Blue };
    Lamp lamp() const { return m_lamp; }
    // Sends one echo request to the address in the "IP:" field.
    void testReachability();

  private:
    void setLamp(Lamp lamp);
    std::unique_ptr<Ui::Tuserframe> m_ui;
    ui::DBEdit* m_ip = nullptr;
    QFrame* m_lampShape = nullptr;
    Lamp m_lamp = Lamp::Grey;
};

}  // namespace personnel
