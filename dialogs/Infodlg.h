#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

namespace Ui {
class TInfoDialog;
}

namespace db {
class Table;
}

namespace dialogs {

// Which of a table's values the SQL text hides. Administrator mode belongs to
// the personnel window, so the window supplies the answer: `hidden` tells,
// when the text is built, whether the table's sensitive data are hidden now,
// and `coveredFields` names the salary fields its panel covers (the account
// password fields are hidden with them, see HiddenValues).
struct SensitiveData {
    std::function<bool(const db::Table&)> hidden;
    QStringList coveredFields;
};

// The table information: the state of one table of the data module, and its
// SQL text in the memo. `Table` is the caller's own table object: the SQL
// insert text reads the live table and leaves it at its end.
class TInfoDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TInfoDialog(QWidget* owner = nullptr);
    ~TInfoDialog() override;

    void setTable(db::Table* table) { m_table = table; }
    db::Table* table() const { return m_table; }
    void setSensitiveData(SensitiveData sensitive) { m_sensitive = std::move(sensitive); }

    // The handlers: fill the labels; show the choice of the combo box.
    void FormShow();
    void ComboBox1Change();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    void showSql(bool insert);

    std::unique_ptr<Ui::TInfoDialog> m_ui;
    db::Table* m_table = nullptr;
    SensitiveData m_sensitive;
};

// Creates the dialog for the table, shows it modally and releases it.
void ShowTableInfoDialog(db::Table& table, const SensitiveData& sensitive = {},
                         QWidget* owner = nullptr);

// Makes the table commands' ShowTableInfo (Shift+F1, the menu item "&Info")
// open this dialog, over the active window, with the given hiding of
// sensitive data.
void InstallTableInfoCommand(SensitiveData sensitive = {});

}  // namespace dialogs
