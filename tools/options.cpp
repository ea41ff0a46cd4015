/*
 * Defines the command line's options in one table, hands them to a QCommandLineParser and turns
 * the parsed result into an Options value. AddOptions has to run before the parser parses, since
 * ReadOptions asks for values by the names registered there; ParseErrorText serves a parse that
 * failed. HelpText is built from the same option table and from Commands(), so a new row in either
 * shows up in the help. A new option must also be read by hand in ReadOptions.
 */
#include "tools/options.h"

#include <QStringList>

namespace tools {
namespace {

// HelpText prints this last, decoded as UTF-8. The raw string begins with a line break, which
// gives the blank line after the list of options.
constexpr const char* kDetails = R"(
Databasen: en lokal mappe (--folder, som standard programmappen data/ff2
under $APPDATA/Tarvenor, registrert som aliaset --alias), eller en
PostgreSQL-server (--server NAVN@VERT[:PORT] med --alias som database og
--user; et passord kommer fra PGPASSWORD eller ~/.pgpass).

CSV: felt skilt med ";", i anførselstegn (") der det trengs, UTF-8; verdiene
i programmets visningsform (desimalkomma, dd.mm.åååå, ordene for sann og
usann, bilder i base64). Et tomt felt er en tom verdi med --raw; ellers
beholder feltet verdien reglene fyller ut for en ny post.

Reglene bruker innstillingene programmet leser (TARVENOR.INI), og svarer
selv der programmet ville spurt: en tom nummerert tabell starter på nummeret
i første rad (ellers 1), og et firma er kunde eller leverandør etter feltene
Kunde og Leverandor. Postene behandles én og én i filens rekkefølge.

Én import om gangen i en database: pågår en annen, venter import-csv på den
i opptil --wait sekunder og gir så opp, med linjen, uten å importere noe.
)";

// The options, with their Norwegian texts for the help.
struct OptionText {
    // Kept without the leading dashes, which HelpText adds itself. It is decoded as Latin-1 while
    // the texts are decoded as UTF-8, so a name must stay plain ASCII.
    const char* name;
    const char* valueName = nullptr;  // nullptr: a switch
    const char* description;
    const char* defaultValue = nullptr;
    const char* defaultVariable = nullptr;  // the environment variable that gives the default
};
// Designated initializers must follow the member order of OptionText; a skipped member keeps its
// nullptr.
constexpr OptionText kOptions[] = {
    {.name = "folder", .valueName = "mappe", .description = "Lokal databasemappe."},
    {.name = "alias",
     .valueName = "navn",
     .description = "Alias eller databasenavn (standard Sorvalen).",
     .defaultValue = "Sorvalen"},
    {.name = "server",
     .valueName = "server",
     .description = "PostgreSQL-server, NAVN@VERT[:PORT]."},
    {.name = "user",
     .valueName = "bruker",
     .description = "Brukernavn på serveren (standard $USER).",
     .defaultVariable = "USER"},
    {.name = "force",
     .description = "demo: legger inn demodataene også i et register som har ansatte."},
    {.name = "raw",
     .description = "import-csv: lagrer verdiene slik de står, uten programpakkens regler."},
    {.name = "replace",
     .description = "restore: erstatter innholdet i en database som ikke er tom."},
    {.name = "wait",
     .valueName = "sekunder",
     .description = "import-csv: så lenge venter den på en annen import i databasen "
                    "(standard 300).",
     .defaultValue = "300"},
    {.name = "protect-salary",
     .description = "roles: bare varorer_admins leser og endrer lønnsfeltene på serveren."},
    {.name = "unprotect", .description = "roles: tar bort lønnsvernet igjen."},
    {.name = "add",
     .valueName = "rolle",
     .description = "roles: gjør påloggingsrollen til medlem av varorer_users."},
    {.name = "admin", .description = "roles --add: også medlem av varorer_admins."},
};

// "  name   description", the description's further lines under its first.
void addLine(QString& text, const QString& name, const QString& description) {
    // A description starts after 22 + 3 = 25 characters: two spaces, the padded name and one
    // space. The 3 in the indent must follow if that spacing changes. A longer name is not cut; it
    // only pushes its own first line to the right.
    constexpr int kNameWidth = 22;
    const QString indent(kNameWidth + 3, u' ');
    // Splitting an empty description still gives one element, so first() is valid.
    const QStringList lines = description.split(u'\n');
    text += QStringLiteral("  ") + name.leftJustified(kNameWidth) + u' ' + lines.first() + u'\n';
    for (qsizetype i = 1; i < lines.size(); ++i) text += indent + lines[i] + u'\n';
}

}  // namespace

void AddOptions(QCommandLineParser& parser) {
    for (const OptionText& o : kOptions) {
        QCommandLineOption option(QString::fromLatin1(o.name), QString::fromUtf8(o.description));
        // The value name is what makes the parser expect a value. Without it the option is a
        // switch, and "--raw=1" is a parse error.
        if (o.valueName) option.setValueName(QString::fromUtf8(o.valueName));
        if (o.defaultValue) option.setDefaultValue(QString::fromUtf8(o.defaultValue));
        // Set after defaultValue, so the variable would win in a row that had both. An unset
        // variable gives an empty default.
        if (o.defaultVariable) option.setDefaultValue(qEnvironmentVariable(o.defaultVariable));
        parser.addOption(option);
    }
    parser.addOption(
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                           QStringLiteral("Viser denne hjelpen.")));
}

std::optional<Options> ReadOptions(const QCommandLineParser& parser) {
    Options options;
    bool waitIsNumber = false;
    // An absent --wait goes through the same conversion with its default text "300". "abc" and
    // "1.5" fail to convert, "-5" is stopped by the range check, and 0 is accepted.
    options.waitSeconds = parser.value(QStringLiteral("wait")).toInt(&waitIsNumber);
    if (!waitIsNumber || options.waitSeconds < 0) return std::nullopt;
    options.folder = parser.value(QStringLiteral("folder"));
    options.alias = parser.value(QStringLiteral("alias"));
    // Stays unset without the option, so that Connect can tell that case apart and skip the server
    // settings.
    if (parser.isSet(QStringLiteral("server")))
        options.server = parser.value(QStringLiteral("server"));
    options.user = parser.value(QStringLiteral("user"));
    options.force = parser.isSet(QStringLiteral("force"));
    options.raw = parser.isSet(QStringLiteral("raw"));
    options.replace = parser.isSet(QStringLiteral("replace"));
    options.protectSalary = parser.isSet(QStringLiteral("protect-salary"));
    options.unprotect = parser.isSet(QStringLiteral("unprotect"));
    options.addRole = parser.value(QStringLiteral("add"));
    options.admin = parser.isSet(QStringLiteral("admin"));
    return options;
}

QString ParseErrorText(const QCommandLineParser& parser) {
    // Asked first because errorText() would word these in English, and they would then end in the
    // general text at the bottom.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("ukjent valg: ") + unknown.join(QStringLiteral(", "));
    const QString error = parser.errorText();
    // Takes what stands between the first two single quotes: "Missing value after '--user'." gives
    // "--user", and the result is "valget --user mangler en verdi".
    const qsizetype open = error.indexOf(u'\'');
    const QString option =
        open < 0 ? QString() : error.mid(open + 1, error.indexOf(u'\'', open + 1) - open - 1);
    if (error.startsWith(QLatin1String("Missing value")))
        return QStringLiteral("valget ") + option + QStringLiteral(" mangler en verdi");
    if (error.startsWith(QLatin1String("Unexpected value")))
        return QStringLiteral("valget ") + option + QStringLiteral(" tar ingen verdi");
    return QStringLiteral("feil i valgene");
}

QString HelpText() {
    QString text = QStringLiteral(
        "Bruk: varorer-db [valg] kommando [argumenter]\n\nDatabaseverktøyet til "
        "Rivudaruzovezizi.\n\nKommandoer:\n");
    for (const Command& c : Commands())
        addLine(text, QString::fromUtf8(c.synopsis), QString::fromUtf8(c.description));
    text += QStringLiteral("\nValg:\n");
    for (const OptionText& o : kOptions) {
        QString option = QStringLiteral("--") + QString::fromLatin1(o.name);
        if (o.valueName) option += QStringLiteral(" <") + QString::fromUtf8(o.valueName) + u'>';
        addLine(text, option, QString::fromUtf8(o.description));
    }
    // The help option is not a row of the table, so its line is added by hand.
    addLine(text, QStringLiteral("-h, --help"), QStringLiteral("Viser denne hjelpen."));
    return text + QString::fromUtf8(kDetails);
}

}  // namespace tools
