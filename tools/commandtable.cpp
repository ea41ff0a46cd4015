// The table of varorer-db's commands. Adding one: its file in
// tools/commands/ (added to tools/CMakeLists.txt) defines the run function
// declared here, and a row below gives its name, arguments and help.

#include "tools/command.h"

namespace tools::commands {
// Each function is defined in a file of its own, so name and signature must match there exactly. A
// declaration without its definition is first noticed by the linker, because the table below takes
// the function's address.
int init(const Invocation&);
int demo(const Invocation&);
int importCsv(const Invocation&);
int exportCsv(const Invocation&);
int exportXlsx(const Invocation&);
int history(const Invocation&);
int check(const Invocation&);
int upgrade(const Invocation&);
int backup(const Invocation&);
int restore(const Invocation&);
int roles(const Invocation&);
}  // namespace tools::commands

namespace tools {
namespace {

// One row for each command. The two numbers in arguments are the fewest and the most that the
// synopsis shows: {2, 2} for import-csv TABELL FIL, {0, 1} for history with its optional
// INITIALER. A change to one must be followed in the other. The designated initializers have to
// keep the order in which Command declares its members, and a member left out, as drawing is in
// every row but demo, takes its default. The descriptions break their own lines with \n, and
// adjacent literals are joined, so a piece that lacks it runs straight into the next one.
constexpr Command kCommands[] = {
    {.name = "init",
     .arguments = {0, 0},
     .run = commands::init,
     .synopsis = "init",
     .description = "lager tabellene til programpakken i databasen (tabeller\n"
                    "som finnes, blir stående som de er)"},
    {.name = "demo",
     .arguments = {0, 0},
     .run = commands::demo,
     .synopsis = "demo",
     .description = "legger inn noen titalls ansatte med fotografier og noen\n"
                    "poster i de andre tabellene",
     .drawing = true},
    {.name = "import-csv",
     .arguments = {2, 2},
     .run = commands::importCsv,
     .synopsis = "import-csv TABELL FIL",
     .description = "importerer postene i en CSV-fil til en tabell; første\n"
                    "linje navngir feltene; alle poster eller ingen\n"
                    "importeres; hver post får programpakkens regler\n"
                    "(utfylling, beregning, nummerering) som når den\n"
                    "registreres i programmet, med mindre --raw er gitt"},
    {.name = "export-csv",
     .arguments = {1, 1},
     .run = commands::exportCsv,
     .synopsis = "export-csv TABELL",
     .description = "skriver en tabell som CSV til standard ut"},
    {.name = "export-xlsx",
     .arguments = {2, 2},
     .run = commands::exportXlsx,
     .synopsis = "export-xlsx TABELL FIL",
     .description = "skriver de synlige feltene i en tabell som regneark\n"
                    "(.xlsx) til en fil: en overskriftslinje, datoer som\n"
                    "datoer og tall som tall; lønnsfeltene tas ikke med"},
    {.name = "history",
     .arguments = {0, 1},
     .run = commands::history,
     .synopsis = "history [INITIALER]",
     .description = "skriver endringsloggen for de ansatte (alle, eller den\n"
                    "ene) som CSV til standard ut, eldste endring først;\n"
                    "verdiene til lønnsfeltene, PERSONNR, PASSORD og\n"
                    "PASSKRYPT vises som (skjult)"},
    {.name = "check",
     .arguments = {0, 0},
     .run = commands::check,
     .synopsis = "check",
     .description = "sammenligner de lagrede tabellene med deklarasjonene"},
    {.name = "upgrade",
     .arguments = {0, 0},
     .run = commands::upgrade,
     .synopsis = "upgrade",
     .description = "bringer lagrede tabeller fra eldre versjoner opp til\n"
                    "deklarasjonene, alt i én transaksjon: tekstfelt og\n"
                    "indeksene over dem får norsk alfabetisk rekkefølge,\n"
                    "og nummervernet legges på der det mangler"},
    {.name = "backup",
     .arguments = {1, 1},
     .run = commands::backup,
     .synopsis = "backup FIL",
     .description = "skriver en sikkerhetskopi av hele databasen (også\n"
                    "endringsloggen) og innstillingsfilene til en ny fil,\n"
                    "mens programmet kan være i bruk"},
    {.name = "restore",
     .arguments = {1, 1},
     .run = commands::restore,
     .synopsis = "restore FIL",
     .description = "legger en sikkerhetskopi tilbake i en tom database\n"
                    "(--replace: over innholdet) og kjører så check"},
    {.name = "roles",
     .arguments = {0, 0},
     .run = commands::roles,
     .synopsis = "roles",
     .description = "på serveren: viser hvem som er medlem av varorer_users og\n"
                    "varorer_admins; --protect-salary lar bare varorer_admins\n"
                    "lese og endre lønnsfeltene, PERSONNR, PASSORD og PASSKRYPT\n"
                    "(og endringsloggen for dem), --unprotect tar det bort,\n"
                    "--add ROLLE [--admin] gir en rolle medlemskap; alt i én\n"
                    "transaksjon"},
};

}  // namespace

// A view of the static table, not a copy: it stays valid as long as the program runs, and its
// order is that of the rows above.
std::span<const Command> Commands() {
    return kCommands;
}

// Goes through the rows in order and compares the whole name, case included: "export-csv" is found
// at the fourth row, while "Export-csv" and "export" give nullptr, as does an empty name. The
// pointer leads into the static table, so the caller neither owns nor frees it.
const Command* FindCommand(QStringView name) {
    for (const Command& c : kCommands) {
        // The names are read as Latin-1, so a new one should keep to ASCII; the UTF-8 bytes of a
        // letter such as ø would be taken for two characters and match nothing typed.
        if (name == QLatin1String(c.name)) return &c;
    }
    return nullptr;
}

}  // namespace tools
