#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TAliasdialog;
}

namespace db {
class Table;
}

namespace dialogs {

// The switch-database dialog: connects the caller's table, or the whole table
// set, to another database of the session. Created once at the program's
// start and shown whenever needed by MoveTableToDatabase; each showing fills
// the controls anew. "Net_Alias" is written by both change buttons,
// "Database_SistBrukt" (the combo box's text) whenever the dialog closes.
// A name that is no alias of the session is refused by both change buttons
// with the error report DatabaseMissing ("Databasen finnes ikke"): nothing is stored
// and the dialog stays open.
// Esc does not close it; the title bar's close box gives Cancel without
// setting the text back.
class TAliasdialog : public QDialog {
    Q_OBJECT
  public:
    explicit TAliasdialog(QWidget* owner = nullptr);
    ~TAliasdialog() override;

    // The handlers.
    void FormShow();
    void GetBrukerData();
    void OKBtnClick();
    void BrukKnappClick();
    void CancelBtnClick();
    void FormClose();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

  private:
    // True for an alias of the session; otherwise reports it.
    bool aliasKnown();

    std::unique_ptr<Ui::TAliasdialog> m_ui;
};

// The dialog of the program's start (the last one created that still lives),
// or nullptr.
TAliasdialog* Aliasdialog();

// Shows the dialog modally; when it closes with OK, the table is closed, its
// index name cleared (its default order), its database name set to
// "Database_SistBrukt", and it is opened again through OpenTable, which
// reports a failure. True when the dialog closed with OK, whether or not the
// table opened in the new database. Without the start's dialog a dialog is
// made for this one showing.
bool MoveTableToDatabase(db::Table& table);

}  // namespace dialogs
