#pragma once

#include <memory>

#include "settingsdialog/settingspage.h"

class QLineEdit;

namespace Ui {
class MapperPage;
}

namespace settingsdialog {

// "&Mapper": eight folders of the application folder tree, and the PDF
// folder, each with a folder browser.
class MapperPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit MapperPage(QWidget* parent = nullptr);
    ~MapperPage() override;

    QString title() const override { return QStringLiteral("&Mapper"); }
    // Shows where each folder is (a missing default folder is created).
    void load() override;
    void save() override;

  private:
    std::unique_ptr<Ui::MapperPage> m_ui;
};

}  // namespace settingsdialog
