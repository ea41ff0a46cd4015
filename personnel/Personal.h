#pragma once

#include <QList>
#include <QMainWindow>
#include <memory>

class QAction;
class QToolButton;
class QWidget;

namespace data {
class TDataFiler;
}
namespace db {
class DataSource;
}
namespace ui {
class DBNavigator;
}
namespace Ui {
class TAnsattVindu;
}

// The main window of the program: the employees in a list on the left and
// seven pages of bound fields for the current one on the right. It holds
// no data of its own; every field is bound to the current record of the
// personnel table, and every key goes first to the table key handler.
class TAnsattVindu : public QMainWindow {
    Q_OBJECT
  public:
    explicit TAnsattVindu(QWidget* parent = nullptr);
    ~TAnsattVindu() override;

    // Binds the window to the data module's personnel table (the module is
    // created after the window).
    void attachDataModule(data::TDataFiler* module);

    // Administrator mode: on shows the salary fields and makes the register
    // writable, after the password; off covers them and makes it read-only.
    void VisSensClick();
    bool administratorMode() const;

    // The personnel folders: the tool strip's button the folder of all,
    // the page "Annet"'s button the current employee's.
    void openPersonnelFolder();
    void openEmployeeFolder();
    QString employeeFolder() const;

    // The personnel list on the list printer (menu "&Utskrift" and the
    // tool strip's print button).
    void printPersonnelList();

    QWidget* salaryPanel() const;
    // The fields the salary panel covers (also left out of SQL text while
    // the mode is off).
    static QStringList coveredFields();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildMenu();
    void buildToolStrip();
    void applyDesign();
    void applyPanel();
    void openFolder(const QString& folder);
    void moveToLoginName();
    // A new record takes the focus into its first field.
    void followState();

    data::TDataFiler* m_module = nullptr;
    std::unique_ptr<Ui::TAnsattVindu> m_ui;
    ui::DBNavigator* m_navigator = nullptr;
    QAction* m_visSens = nullptr;
    QAction* m_print = nullptr;
    QToolButton* m_printButton = nullptr;
    QMetaObject::Connection m_stateConnection;
    bool m_inserting = false;
};
