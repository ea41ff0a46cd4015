#pragma once

#include <QWidget>
#include <memory>

namespace db {
class DataSource;
}
namespace Ui {
class TPersonFrame;
}

namespace personnel {

// The read-only summary of the current employee on the page "Info": the
// photograph, name and position, address, telephones and the e-mail
// address as a link.
class TPersonFrame : public QWidget {
    Q_OBJECT
  public:
    explicit TPersonFrame(QWidget* parent = nullptr);
    ~TPersonFrame() override;
    void attach(db::DataSource* source);

  signals:
    // The e-mail link was clicked.
    void mailRequested(const QString& address);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void updateMailLink();
    std::unique_ptr<Ui::TPersonFrame> m_ui;
    db::DataSource* m_source = nullptr;
    QString m_address;
};

}  // namespace personnel
