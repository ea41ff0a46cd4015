#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

// One page of the settings dialog: its own controls, filled from the
// settings catalogue and stored back through it.
namespace settingsdialog {

class SettingsPage : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    // The tab's caption, with its accelerator ("&Firma").
    virtual QString title() const = 0;
    // Fills the controls from the settings (the dialog's Les).
    virtual void load() = 0;
    // Stores the controls (the dialog's Skriv), before the standard texts
    // are written.
    virtual void save() = 0;
    // Stores what Skriv stores only after the standard texts were written
    // (a failing text file leaves these keys as they were).
    virtual void saveAfterTexts() {}
    // Writes files of its own (the standard texts); throws when one cannot
    // be written.
    virtual void writeFiles() {}
    // Stores the page's keys of the current user's file, once the main file
    // is written: the store holds one file at a time and writes the one it
    // leaves, so going to the user's file any earlier would write the main
    // file in the middle of Skriv.
    virtual void saveUserSettings() {}
};

// Every page of the dialog, in tab order.
std::vector<SettingsPage*> CreatePages(QWidget* parent);

}  // namespace settingsdialog
