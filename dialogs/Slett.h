#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TSlettedialog;
}

namespace dialogs {

// The delete confirmation. "&Avbryt" has the focus, so a hasty Enter keeps
// the record; accepted only through "O&k".
class TSlettedialog : public QDialog {
    Q_OBJECT
  public:
    explicit TSlettedialog(QWidget* parent = nullptr);
    ~TSlettedialog() override;

    void setText(const QString& text);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::TSlettedialog> m_ui;
};

}  // namespace dialogs
