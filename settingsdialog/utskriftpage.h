#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "settingsdialog/settingspage.h"

class QCheckBox;
class QComboBox;

namespace Ui {
class UtskriftPage;
}

namespace settingsdialog {

// Asks for the page heading's font, starting at the current name; the chosen
// font's family, or nothing when cancelled.
using FontChooser = std::function<std::optional<QString>(QWidget* parent, const QString& current)>;
// Replaces the font dialog (tests); an empty chooser restores it.
void SetFontChooser(FontChooser chooser);

// "&Utskrift": the list and letter printers, the heading and the margins.
class UtskriftPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit UtskriftPage(QWidget* parent = nullptr);
    ~UtskriftPage() override;

    QString title() const override;
    void load() override;
    void save() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void chooseHeaderFont();

    std::unique_ptr<Ui::UtskriftPage> m_ui;
};

}  // namespace settingsdialog
