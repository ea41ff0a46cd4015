#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include "personnel/listfilter.h"

class QAction;
class QToolButton;
class QWidget;

namespace data {
class TDataFiler;
}
namespace db {
class DataSource;
class Table;
}  // namespace db
namespace personnel {
class FormerEmployeeShading;
}
namespace ui {
class DBNavigator;
}
namespace Ui {
class TAnsattVindu;
}

namespace personnel {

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

    // The find above the list ("Søk…", Ctrl+F): the list shows the
    // employees whose initials, name, e-mail or telephones hold the text.
    void openFind();
    void setFindText(const QString& text);
    // "Vis tidligere ansatte": the employees who have left, in grey; kept
    // in the per-user settings.
    void setShowFormerEmployees(bool show);
    bool showsFormerEmployees() const;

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
    // The list's filter given to the table again (find, former employees).
    void applyListFilter();
    void releaseDeleteRule();

    data::TDataFiler* m_module = nullptr;
    std::unique_ptr<Ui::TAnsattVindu> m_ui;
    ui::DBNavigator* m_navigator = nullptr;
    QAction* m_visSens = nullptr;
    QAction* m_print = nullptr;
    QToolButton* m_printButton = nullptr;
    QAction* m_find = nullptr;
    QAction* m_showFormer = nullptr;
    personnel::ListFilter m_listFilter;
    personnel::FormerEmployeeShading* m_shading = nullptr;
    // The personnel table's own delete rule, while the window's question
    // stands in front of it.
    QPointer<data::TDataFiler> m_ruledModule;
    std::function<void(db::Table&)> m_ownDeleteRule;
    QMetaObject::Connection m_stateConnection;
    bool m_inserting = false;
};

}  // namespace personnel
