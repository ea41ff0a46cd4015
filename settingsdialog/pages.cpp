/*
 * Creates the pages of the settings dialog and hands them back in tab order, as pointers to their
 * common base, so the caller can work through the virtual methods of SettingsPage.
 */
#include "settingsdialog/arbeidpage.h"
#include "settingsdialog/avdelingpage.h"
#include "settingsdialog/databaserpage.h"
#include "settingsdialog/diversepage.h"
#include "settingsdialog/epostpage.h"
#include "settingsdialog/fakturapage.h"
#include "settingsdialog/firmapage.h"
#include "settingsdialog/mapperpage.h"
#include "settingsdialog/regnskappage.h"
#include "settingsdialog/settingspage.h"
#include "settingsdialog/systempage.h"
#include "settingsdialog/teksterpage.h"
#include "settingsdialog/utskriftpage.h"

namespace settingsdialog {

// The vector does not own the pages; Qt deletes them with the parent, so the parent should not be
// null. Moving an entry moves its tab.
std::vector<SettingsPage*> CreatePages(QWidget* parent) {
    // The suite's eleven pages, then the program's own mail settings.
    return {new FirmaPage(parent),    new AvdelingPage(parent), new ArbeidPage(parent),
            new RegnskapPage(parent), new FakturaPage(parent),  new UtskriftPage(parent),
            new TeksterPage(parent),  new DiversePage(parent),  new DatabaserPage(parent),
            new MapperPage(parent),   new SystemPage(parent),   new EpostPage(parent)};
}

}  // namespace settingsdialog
