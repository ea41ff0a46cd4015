#include "personnel/personlist.h"

#include "data/datafile.h"
#include "db/field.h"
#include "db/table.h"
#include "env/helpers.h"
#include "env/userdialogs.h"
#include "platform/printer.h"
#include "print/Prnproc.h"
#include "print/tablelisting.h"

namespace personnel {
namespace {

// Every third employee is underlined, starting with the second.
constexpr int kRuleEvery = 3;

QString column(db::Table& people, const char* field, int width) {
    return env::PadRight(people.fieldByName(QString::fromLatin1(field)).asString(), width);
}

}  // namespace

QString PersonnelListLine(db::Table& people) {
    return column(people, "INITIALER", 6) + column(people, "NAVN", 40) +
           column(people, "TELEFON", 10) + column(people, "MOBIL", 10);
}

void PrintPersonnelListHeading() {
    print::PrintSetBold(true);
    print::PrintLine(QStringLiteral("Init. ") + env::PadRight(QStringLiteral("Navn"), 40) +
                     env::PadRight(QStringLiteral("Telefon"), 10) +
                     env::PadRight(QStringLiteral("Mobil"), 10));
    print::PrintSetBold(false);
}

void PrintPersonnelList() {
    data::TDataFiler* module = data::DataFiler();
    if (module) PrintPersonnelList(module->PersonTable());
}

void PrintPersonnelList(db::Table& people) {
    const QString title = QStringLiteral("Personal");
    if (!print::PrintSetup(title)) return;
    print::DocumentUnderWay document;
    {
        const env::BusyCursor busy;
        document.begin(print::CompanyName(), title);
        print::PrintPageHeading();
        const print::ControlsDetached detached(people);
        print::ListingProgress progress(title, people.recordCount());
        people.first();
        PrintPersonnelListHeading();
        platform::Canvas& canvas = platform::ThePrinter().canvas();
        const int pageWidth = platform::ThePrinter().pageWidth();
        int counter = 0;
        for (; !people.eof(); people.next()) {
            if (++counter == kRuleEvery) {
                counter = 0;
                const int y = print::PrintLineY() - 1;
                canvas.line(print::PrintLeftMargin(), y, pageWidth - print::PrintLeftMargin(), y);
            }
            if (!print::PrintLine(PersonnelListLine(people))) {
                print::PrintNewPage();
                PrintPersonnelListHeading();
            }
            progress.step();
        }
    }
    document.end();
}

}  // namespace personnel
