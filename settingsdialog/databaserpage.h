#pragma once

#include <memory>

#include "settingsdialog/settingspage.h"

class QCheckBox;
class QLineEdit;
class QTableWidget;

namespace Ui {
class DatabaserPage;
}

namespace settingsdialog {

// "Databaser": the database of each area of the table set and how it is
// opened, the standard database, the delete and record-number rules, the
// auto close, and the goods files.
class DatabaserPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit DatabaserPage(QWidget* parent = nullptr);
    ~DatabaserPage() override;

    QString title() const override { return QStringLiteral("Databaser"); }
    void load() override;
    // The goods files and the two goods check boxes.
    void save() override;
    // The area rows, the standard database, the auto close and the two word
    // keys: stored only once the standard texts are written.
    void saveAfterTexts() override;

  private:
    struct Row {
        QLineEdit* database;
        QCheckBox* open;
        QCheckBox* exclusive;
        QCheckBox* readOnly;  // nullptr: the area has no read-only key
    };
    Row row(int area) const;

    std::unique_ptr<Ui::DatabaserPage> m_ui;
};

}  // namespace settingsdialog
