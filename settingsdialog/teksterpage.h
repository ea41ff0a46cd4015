#pragma once

#include <QPlainTextEdit>
#include <memory>

#include "settingsdialog/settingspage.h"

namespace Ui {
class TeksterPage;
}

namespace settingsdialog {

// "&Tekster": the five standard-text files, one memo each on an inner tab
// control with its tabs at the bottom.
class TeksterPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit TeksterPage(QWidget* parent = nullptr);
    ~TeksterPage() override;

    QString title() const override { return QStringLiteral("&Tekster"); }
    void load() override;
    void save() override {}
    // Writes the files whole; throws std::runtime_error at the first one that
    // cannot be written, leaving the files after it as they were.
    void writeFiles() override;

    // The memo of a file of env::catalogue::kStandardTextFiles, by its index.
    QPlainTextEdit* memo(int file) const;

  private:
    std::unique_ptr<Ui::TeksterPage> m_ui;
};

}  // namespace settingsdialog
