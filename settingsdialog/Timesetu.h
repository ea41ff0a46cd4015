#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QStackedWidget;

namespace Ui {
class TOppsettDialog;
}

namespace settingsdialog {

class SettingsPage;
class TabRows;

// "Oppsett": the pages of the settings catalogue on a multi-row tab control,
// stored with "O&k" and "Bruk", read again with "Hent".
class TOppsettDialog : public QDialog {
    Q_OBJECT
  public:
    using PageFactory = std::function<std::vector<SettingsPage*>(QWidget* parent)>;

    // The pages of CreatePages.
    explicit TOppsettDialog(QWidget* parent = nullptr);
    // Other pages (tests).
    TOppsettDialog(const PageFactory& createPages, QWidget* parent);
    ~TOppsettDialog() override;

    // Every page filled from the settings; the saved flag cleared.
    void Les();
    // Every page stored, the standard texts written, the saved flag set, the
    // store flushed, then the pages' keys of the user's file stored (and
    // that file written). A file that cannot be written throws and leaves
    // the rest unstored, the flag as it was and both files as on disk.
    void Skriv();
    // True when the last Les or Skriv was a Skriv.
    bool saved() const { return m_saved; }

    const std::vector<SettingsPage*>& pages() const { return m_pages; }
    int currentPage() const;
    void setCurrentPage(int index);
    // Goes to the page of this tab caption; false when there is none.
    bool showPage(const QString& title);

    // Escape, "&Avbryt" and the close box: the closing question first.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void okClicked();
    // The closing question: false when the user wants to enter the working
    // hours first.
    bool mayClose();

    std::unique_ptr<Ui::TOppsettDialog> m_ui;
    std::vector<SettingsPage*> m_pages;
    TabRows* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    bool m_saved = false;
    bool m_shown = false;
};

// Shows the dialog modally; true when the settings were stored by the last
// Skriv before it closed (a later "Hent" makes it false).
bool ShowSettingsDialog(QWidget* parent = nullptr);
// The same, opened on the page of this tab caption.
bool ShowSettingsDialog(QWidget* parent, const QString& pageTitle);

}  // namespace settingsdialog
