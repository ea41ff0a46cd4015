#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "env/safefile.h"
#include "env/settings.h"

// The settings catalogue: every key the suite's programs keep in the
// settings files, declared once with its file, section, form, dialog page and
// field, default and write fallback. The readers use the typed accessors of
// env::value, which choose the file and section themselves; the settings
// dialog walks the same table by page. No key name is spelled anywhere else.
namespace env {

// The keys, in the order of the table below (checked at compile time).
// clang-format off
enum class Key : int {
    // Page "Firma".
    FirmaNavn, FirmaPostAdresse, FirmaGateAdresse, FirmaPostNr, FirmaPostSted, FirmaEpost,
    FirmaTelefon, FirmaTelefax, FirmaMobil, FirmaOrgNr, FirmaKontoNr, Brukernavn, FulltNavn,
    // Page "Avdeling".
    Avdeling, ArbeidTimekonto, ArbeidSykelonnskonto,
    // Page "Arbeid".
    ArbeidArbeidstidStart, ArbeidArbeidstidSlutt, ArbeidPauseTid, ArbeidPauseLengd,
    ArbeidKostpris, ArbeidTimepris, ArbeidTimepris50, ArbeidTimepris100, ArbeidReise,
    ArbeidKmUtpris, ArbeidKmSumBil, ArbeidKmSumPassasjer, ArbeidKmSumHenger, ArbeidKmSumUtstyr,
    ArbeidDiettpenger, ArbeidBorteProsent, ArbeidBortetillegg,
    // Page "Regnskap".
    PosteringKontoFaktura, PosteringKontoFordring, PosteringKontoBank, PosteringKontoMVA,
    SatserMVA, SatserMVA12, SatserINVAVG,
    // Page "Faktura".
    FakturaDager, FakturaGebyr, FakturaGebyrUnder, PurreGebyr, RentenotaProsent, FakturaTekst,
    PurreTekst, SporEtterGebyr, BrukListeFaktura, KroneAvrunding,
    // Page "Utskrift".
    SkriverIndex, RotatedView, SkriverFortrykt, SkriverSidenummer, SkriverVisDialog,
    SkriverIndexBrev, SkriverOrienteringBrev, SkriverFortryktHeader, SkriverBrevSidenummer,
    SkriverKonvolutt, PrnLHJH, SkriverHeaderFont, SkriverToppMarg, SkriverBunnMarg,
    SkriverVenstreMarg, SkriverHoyreMarg, Girojustering, SkriverLogojustering,
    // Page "Diverse".
    Tekstbehandling, Regneark, FirmaDef1, FirmaDef2, FirmaDef3, FirmaDef4,
    // Page "Databaser".
    DatabaseMappe, DatabaseAapnes, DatabaseEksklusiv, DatabaseSkrivebeskyttet, NetAlias,
    DatabaseSistBrukt, BekreftSlett, LagreNyPost, DataBaseAutoLukk, DataBaseAutoTimerSekund,
    DataBaseAutoBackup, DataBaseBackupAntall, VarerDatabaseTekst, BrukVaretillegg, StrekkVareBilde,
    // Page "Mapper".
    FolderExportHtml, FolderExportHtmlVarer, FolderBackup, FolderSync, FolderData,
    FolderDataDocs, MineDokumenter, FolderDataKunder, FolderDataLeverandorer, PdfMappe,
    // Page "System".
    HtmlHomePage, FolderIntranett, Intranettfil, HovedServer, ConfigServer, ConfigID,
    ConfigPassord, ConfigBruker, MailAtFax,
    // No page: the start-up, the login and connection, the table rules,
    // administrator mode, the print engine and preview, the accounts.
    LogToFile, ClearLogFileOnStartup, DeleteTemporaryFiles, DeleteSystemTemporaryFiles,
    VerboseLogging, Autologon, NetProtokoll, NetServernavn, NetPassord, NetServerCa, IniAlias,
    UseConfigServer, LoginRemember, AdminPassord, SkriverOrientering, SkriverFont, PreViewZoom,
    SkriverAapnePdf,
    KontoSistekontoinn, KontoSistekontout,
    // The window placements of the per-user file.
    WindowLeft, WindowTop, WindowHeight, WindowWidth, WindowDiverse,
    // The mail settings of the per-user file.
    SmtpServer, SmtpPort, SmtpTls, SmtpAvsender, SmtpAvsenderNavn, SmtpBruker, SmtpPassord,
    SmtpMailProgram, SmtpExternalProgram,
    // The personnel window's choices of the per-user file.
    PersonalVisTidligere,
    // The FTP exchange's own server.
    FtpName, FtpServer, FtpFolder, FtpUsername, FtpPassword, FtpPort, FtpSsl, FtpTimeLimit,
    Count
};
// clang-format on

namespace catalogue {

// Where a key lives. A login choice is kept in both files: in the per-user
// file of the user and, for the connection, in the main file.
enum class File { Main, User, MainAndUser };

enum class Form {
    Text,           // as typed, cut to 255
    Time,           // five characters "hh:mm"; an empty field is "  :  "
    Integer,        // decimal digits; absent or no number reads 0
    DecimalText,    // as typed; read as a number with the decimal comma
    Flag,           // "1"/"0"; set only when the value is the whole number 1
    Boolean,        // "1"/"0"; set for any whole number but 0
    JaNei,          // the words "Ja"/"Nei", compared exactly
    JaNeiCapitals,  // the words "JA"/"NEI", compared exactly
    OneZeroWord,    // the words "1"/"0", compared exactly ("INI_ALIAS")
    ProtectedText,  // a password, never in the clear in the file (env/secrets)
    FolderEntry,    // a folder of the application folder tree (section "FOLDERS")
};

// A key that stands for a family of keys.
enum class Family {
    Single,
    Numbered,  // name + number + suffix, numbers first to first + count - 1
    Area,      // name + area word + suffix ("Database_Timer_Mappe")
    Window,    // section "VINDU-" + the window's name
};

// The database areas of the table set. The first ten have a row on the page
// "Databaser"; the goods register has only its database name.
// clang-format off
enum class Area { Dokument, Personal, Prosjekt, Varer, Utstyr, Salg, Firma, Timer, Regnskap, Reise, Vareregister };
// clang-format on

struct AreaInfo {
    Area area;
    const char* word;      // in the key
    const char* rowLabel;  // on the page; empty: no row
    bool flags;            // has "_Åpnes" and "_Eksklusiv"
    bool readOnlyFlag;     // has "_Skrivebeskyttet"
};

inline constexpr AreaInfo kAreas[] = {
    {Area::Dokument, "Dokument", "Dokumenter", true, true},
    {Area::Personal, "Personal", "Personal", true, false},
    {Area::Prosjekt, "Prosjekt", "Prosjekt", true, true},
    {Area::Varer, "Varer", "Varer", true, true},
    {Area::Utstyr, "Utstyr", "Utstyrliste", true, true},
    {Area::Salg, "Salg", "Ordre / salg", true, true},
    {Area::Firma, "Firma", "Firmaregister", true, true},
    {Area::Timer, "Timer", "Timer", true, true},
    {Area::Regnskap, "Regnskap", "Regnskap", true, true},
    {Area::Reise, "Reise", "Reise / km", true, true},
    {Area::Vareregister, "Vareregister", "", false, false},
};

// How the settings dialog uses a key that is on one of its pages.
enum class Dialog { Edits, ShowsOnly, WritesOnly };

inline constexpr const char* kStandard = "STANDARD";

struct Entry {
    Key key;
    const char* name;  // the key; of a family the part before the number or area word;
                       // of a folder entry the folder's name
    Form form = Form::Text;
    File file = File::Main;
    const char* section = kStandard;  // of the Window family the section's beginning
    Family family = Family::Single;
    const char* suffix = "";  // after the number or area word
    int first = 0;            // Numbered: the first number and how many
    int count = 0;
    const char* page = "";   // the settings dialog's page; empty: no page edits it
    const char* group = "";  // the group box or column the field sits in
    const char* field = "";  // the field's label
    Dialog dialog = Dialog::Edits;
    // What an absent key reads as (text: also an empty one) and the dialog
    // shows; for word forms the word an absent key counts as.
    const char* defaultValue = "";
    int minimum = 0;  // the field's range; both 0: none
    int maximum = 0;
    // Integer fields: what is stored when the text typed is not a whole number.
    int fallback = 0;
    const char* standardText = "";  // what the field's "Standard" button puts in
};

// clang-format off
inline constexpr Entry kEntries[] = {
    // ---- page "Firma" ------------------------------------------------------
    {.key = Key::FirmaNavn, .name = "Firma_Navn", .page = "Firma", .field = "Firmanavn"},
    {.key = Key::FirmaPostAdresse, .name = "Firma_PostAdresse", .page = "Firma", .field = "Postadresse"},
    {.key = Key::FirmaGateAdresse, .name = "Firma_GateAdresse", .page = "Firma", .field = "Gateadresse"},
    {.key = Key::FirmaPostNr, .name = "Firma_PostNr", .page = "Firma", .group = "Poststed", .field = "Poststed"},
    {.key = Key::FirmaPostSted, .name = "Firma_PostSted", .page = "Firma", .group = "Poststed", .field = "Poststed"},
    {.key = Key::FirmaEpost, .name = "Firma_Epost", .page = "Firma", .field = "E-post"},
    {.key = Key::FirmaTelefon, .name = "Firma_Telefon", .page = "Firma", .field = "Telefon"},
    {.key = Key::FirmaTelefax, .name = "Firma_Telefax", .page = "Firma", .field = "Telefax"},
    {.key = Key::FirmaMobil, .name = "Firma_Mobil", .page = "Firma", .field = "Mobil"},
    {.key = Key::FirmaOrgNr, .name = "Firma_OrgNr", .page = "Firma", .field = "Org.nr."},
    {.key = Key::FirmaKontoNr, .name = "Firma_KontoNr", .page = "Firma", .field = "Kontonr."},
    {.key = Key::Brukernavn, .name = "Brukernavn", .page = "Firma", .group = "Bruker:", .field = "initialer:"},
    {.key = Key::FulltNavn, .name = "FulltNavn", .page = "Firma", .group = "Bruker:", .field = "navn:"},

    // ---- page "Avdeling" ---------------------------------------------------
    {.key = Key::Avdeling, .name = "Avdeling", .family = Family::Numbered, .first = 1, .count = 8,
     .page = "Avdeling", .group = "Avdeling", .field = "Avdeling"},
    {.key = Key::ArbeidTimekonto, .name = "Arbeid_Timekonto", .family = Family::Numbered, .first = 1, .count = 8,
     .page = "Avdeling", .group = "Timekonto", .field = "Timekonto"},
    {.key = Key::ArbeidSykelonnskonto, .name = "Arbeid_Sykelønnskonto", .page = "Avdeling", .group = "Timekonto",
     .field = "Sykelønn"},

    // ---- page "Arbeid" -----------------------------------------------------
    {.key = Key::ArbeidArbeidstidStart, .name = "Arbeid_ArbeidstidStart", .form = Form::Time, .page = "Arbeid",
     .field = "Normalarbeidstid  start"},
    {.key = Key::ArbeidArbeidstidSlutt, .name = "Arbeid_ArbeidstidSlutt", .form = Form::Time, .page = "Arbeid",
     .field = "Normalarbeidstid slutt"},
    {.key = Key::ArbeidPauseTid, .name = "Arbeid_PauseTid", .form = Form::Time, .family = Family::Numbered,
     .first = 1, .count = 4, .page = "Arbeid", .group = "Pauser", .field = "kl."},
    {.key = Key::ArbeidPauseLengd, .name = "Arbeid_PauseLengd", .form = Form::Integer, .family = Family::Numbered,
     .first = 1, .count = 4, .page = "Arbeid", .group = "Pauser", .field = "minutt", .minimum = 0, .maximum = 60},
    {.key = Key::ArbeidKostpris, .name = "Arbeid_Kostpris", .form = Form::DecimalText, .page = "Arbeid",
     .group = "Timepriser ut:", .field = "Kostpris"},
    {.key = Key::ArbeidTimepris, .name = "Arbeid_Timepris", .form = Form::DecimalText, .page = "Arbeid",
     .group = "Timepriser ut:", .field = "Ordinær"},
    {.key = Key::ArbeidTimepris50, .name = "Arbeid_Timepris_50", .form = Form::DecimalText, .page = "Arbeid",
     .group = "Timepriser ut:", .field = "50%"},
    {.key = Key::ArbeidTimepris100, .name = "Arbeid_Timepris_100", .form = Form::DecimalText, .page = "Arbeid",
     .group = "Timepriser ut:", .field = "100%"},
    {.key = Key::ArbeidReise, .name = "Arbeid_Reise", .form = Form::DecimalText, .page = "Arbeid",
     .group = "Timepriser ut:", .field = "Reise"},
    {.key = Key::ArbeidKmUtpris, .name = "Arbeid_KmUtpris", .form = Form::DecimalText, .page = "Arbeid",
     .group = " Biltakster ut: ", .field = "Kmpris ut"},
    {.key = Key::ArbeidKmSumBil, .name = "Arbeid_KmSumBil", .form = Form::DecimalText, .page = "Arbeid",
     .group = "Godtgjersle:", .field = "personbil"},
    {.key = Key::ArbeidKmSumPassasjer, .name = "Arbeid_KmSumPassasjer", .form = Form::DecimalText, .page = "Arbeid",
     .group = "Godtgjersle:", .field = "passasjer"},
    {.key = Key::ArbeidKmSumHenger, .name = "Arbeid_KmSumHenger", .form = Form::DecimalText, .page = "Arbeid",
     .group = "Godtgjersle:", .field = "henger"},
    {.key = Key::ArbeidKmSumUtstyr, .name = "Arbeid_KmSumUtstyr", .form = Form::DecimalText, .page = "Arbeid",
     .group = "Godtgjersle:", .field = "utstyr"},
    {.key = Key::ArbeidDiettpenger, .name = "Arbeid_Diettpenger", .form = Form::DecimalText, .page = "Arbeid",
     .group = "Godtgjersle:", .field = "Diettpenger"},
    // "Prosent" of the radio group is the word "JA"; anything else is "Kroner".
    {.key = Key::ArbeidBorteProsent, .name = "Arbeid_BorteProsent", .form = Form::JaNeiCapitals, .page = "Arbeid",
     .group = "Bortetillegg", .field = "Prosent", .defaultValue = "NEI"},
    {.key = Key::ArbeidBortetillegg, .name = "Arbeid_Bortetillegg", .form = Form::Integer, .page = "Arbeid",
     .group = "Bortetillegg", .field = "Bortetillegg", .minimum = 0, .maximum = 100},

    // ---- page "Regnskap" ---------------------------------------------------
    {.key = Key::PosteringKontoFaktura, .name = "PosteringKontoFaktura", .form = Form::DecimalText,
     .page = "Regnskap", .group = " Standard kontoer: ", .field = "Faktura ut:"},
    {.key = Key::PosteringKontoFordring, .name = "PosteringKontoFordring", .form = Form::DecimalText,
     .page = "Regnskap", .group = " Standard kontoer: ", .field = "Kundefordringer:"},
    {.key = Key::PosteringKontoBank, .name = "PosteringKontoBank", .form = Form::DecimalText,
     .page = "Regnskap", .group = " Standard kontoer: ", .field = "Bankkonto:"},
    {.key = Key::PosteringKontoMVA, .name = "PosteringKontoMVA", .form = Form::DecimalText,
     .page = "Regnskap", .group = " Standard kontoer: ", .field = "Oppgjørskonto MVA:"},
    {.key = Key::SatserMVA, .name = "Satser_MVA", .form = Form::DecimalText, .page = "Regnskap",
     .group = " Avgifter: ", .field = "Merverdi avgift 1 %"},
    {.key = Key::SatserMVA12, .name = "Satser_MVA12", .form = Form::DecimalText, .page = "Regnskap",
     .group = " Avgifter: ", .field = "Merverdi avgift 2 %"},
    {.key = Key::SatserINVAVG, .name = "Satser_INVAVG", .form = Form::DecimalText, .page = "Regnskap",
     .group = " Avgifter: ", .field = "Inv .avgift %"},

    // ---- page "Faktura" ----------------------------------------------------
    {.key = Key::FakturaDager, .name = "FakturaDager", .page = "Faktura", .field = "Antall dager til forfall"},
    {.key = Key::FakturaGebyr, .name = "FakturaGebyr", .form = Form::DecimalText, .page = "Faktura",
     .field = "Fakturagebyr"},
    {.key = Key::FakturaGebyrUnder, .name = "FakturaGebyrUnder", .form = Form::DecimalText, .page = "Faktura",
     .field = "Fakturagebyr under..."},
    {.key = Key::PurreGebyr, .name = "PurreGebyr", .form = Form::DecimalText, .page = "Faktura",
     .field = "Purregebyr"},
    {.key = Key::RentenotaProsent, .name = "RentenotaProsent", .form = Form::DecimalText, .page = "Faktura",
     .field = "Rentenota prosent"},
    {.key = Key::FakturaTekst, .name = "FakturaTekst", .family = Family::Numbered, .first = 1, .count = 2,
     .page = "Faktura", .field = "Tekst på faktura"},
    {.key = Key::PurreTekst, .name = "PurreTekst", .family = Family::Numbered, .first = 1, .count = 2,
     .page = "Faktura", .field = "Tekst på purring"},
    {.key = Key::SporEtterGebyr, .name = "SpørEtterGebyr", .form = Form::Flag, .page = "Faktura",
     .field = "Spør etter gebyr"},
    {.key = Key::BrukListeFaktura, .name = "BrukListeFaktura", .form = Form::Flag, .page = "Faktura",
     .field = "Bruk listeskriver"},
    {.key = Key::KroneAvrunding, .name = "KroneAvrunding", .form = Form::Flag, .page = "Faktura",
     .field = "Krone avrunding (opp)"},

    // ---- page "Utskrift" (margins in millimetres) --------------------------
    // A printer position of -1 is the system's default printer.
    {.key = Key::SkriverIndex, .name = "Skriver_Index", .form = Form::Integer, .page = "Utskrift",
     .group = "Liste-skriver:", .field = "Liste-skriver:"},
    {.key = Key::RotatedView, .name = "RotatedView", .form = Form::Boolean, .page = "Utskrift",
     .group = "Liste-skriver:", .field = "Liggende ark"},
    {.key = Key::SkriverFortrykt, .name = "Skriver_Fortrykt", .form = Form::Flag, .page = "Utskrift",
     .group = "Liste-skriver:", .field = "Bruk fortrykte brevark"},
    {.key = Key::SkriverSidenummer, .name = "Skriver_Sidenummer", .form = Form::Flag, .page = "Utskrift",
     .group = "Liste-skriver:", .field = "Sidenummer på ark"},
    {.key = Key::SkriverVisDialog, .name = "Skriver_VisDialog", .form = Form::Flag, .page = "Utskrift",
     .field = "Direkte utskrift"},
    {.key = Key::SkriverIndexBrev, .name = "Skriver_IndexBrev", .form = Form::Integer, .page = "Utskrift",
     .group = "Brev-skriver:", .field = "Brev-skriver:"},
    {.key = Key::SkriverOrienteringBrev, .name = "Skriver_OrienteringBrev", .form = Form::Flag, .page = "Utskrift",
     .group = "Brev-skriver:", .field = "Liggende ark"},
    {.key = Key::SkriverFortryktHeader, .name = "Skriver_FortryktHeader", .form = Form::Flag, .page = "Utskrift",
     .group = "Brev-skriver:", .field = "Bruk fortrykte brevark"},
    {.key = Key::SkriverBrevSidenummer, .name = "Skriver_BrevSidenummer", .form = Form::Flag, .page = "Utskrift",
     .group = "Brev-skriver:", .field = "Sidenummer på ark"},
    {.key = Key::SkriverKonvolutt, .name = "Skriver_Konvolutt", .form = Form::Flag, .page = "Utskrift",
     .field = "Mat inn konvolutt på langs"},
    {.key = Key::PrnLHJH, .name = "PrnLHJH", .form = Form::Flag, .page = "Utskrift", .field = "Høyrejuster header"},
    {.key = Key::SkriverHeaderFont, .name = "Skriver_HeaderFont", .page = "Utskrift", .field = "Headerfont:"},
    {.key = Key::SkriverToppMarg, .name = "Skriver_ToppMarg", .form = Form::Integer, .page = "Utskrift",
     .group = " Marger: ", .field = "topp:", .fallback = 25},
    {.key = Key::SkriverBunnMarg, .name = "Skriver_BunnMarg", .form = Form::Integer, .page = "Utskrift",
     .group = " Marger: ", .field = "bunn:", .fallback = 25},
    {.key = Key::SkriverVenstreMarg, .name = "Skriver_VenstreMarg", .form = Form::Integer, .page = "Utskrift",
     .group = " Marger: ", .field = "venstre:", .fallback = 25},
    {.key = Key::SkriverHoyreMarg, .name = "Skriver_HoyreMarg", .form = Form::Integer, .page = "Utskrift",
     .group = " Marger: ", .field = "høyre:", .fallback = 25},
    {.key = Key::Girojustering, .name = "Girojustering", .form = Form::Integer, .page = "Utskrift",
     .group = " Marger: ", .field = "giro:", .fallback = -4},
    {.key = Key::SkriverLogojustering, .name = "Skriver_Logojustering", .page = "Utskrift", .group = " Marger: ",
     .field = "logojustering:"},

    // ---- page "Diverse" ----------------------------------------------------
    {.key = Key::Tekstbehandling, .name = "Tekstbehandling", .page = "Diverse", .field = "Tekstbehandlingsprogram:"},
    {.key = Key::Regneark, .name = "Regneark", .page = "Diverse", .field = "Regneark:"},
    {.key = Key::FirmaDef1, .name = "FirmaDef1", .page = "Diverse", .group = "Egendefinete felt  i firmaregister",
     .field = "Egendefinete felt  i firmaregister", .standardText = "Kunde"},
    {.key = Key::FirmaDef2, .name = "FirmaDef2", .page = "Diverse", .group = "Egendefinete felt  i firmaregister",
     .field = "Egendefinete felt  i firmaregister", .standardText = "Leverandør"},
    {.key = Key::FirmaDef3, .name = "FirmaDef3", .page = "Diverse", .group = "Egendefinete felt  i firmaregister",
     .field = "Egendefinete felt  i firmaregister", .standardText = "Utstyrsleverandør"},
    {.key = Key::FirmaDef4, .name = "FirmaDef4", .page = "Diverse", .group = "Egendefinete felt  i firmaregister",
     .field = "Egendefinete felt  i firmaregister", .standardText = "Bransje"},

    // ---- page "Databaser" --------------------------------------------------
    {.key = Key::DatabaseMappe, .name = "Database_", .family = Family::Area, .suffix = "_Mappe",
     .page = "Databaser", .group = "Alternativ plassering av database", .field = "Alternativ plassering av database"},
    {.key = Key::DatabaseAapnes, .name = "Database_", .form = Form::Flag, .family = Family::Area, .suffix = "_Åpnes",
     .page = "Databaser", .group = "Åpne", .field = "Åpne"},
    {.key = Key::DatabaseEksklusiv, .name = "Database_", .form = Form::Flag, .family = Family::Area,
     .suffix = "_Eksklusiv", .page = "Databaser", .group = "Eksl.", .field = "Eksl."},
    {.key = Key::DatabaseSkrivebeskyttet, .name = "Database_", .form = Form::Flag, .family = Family::Area,
     .suffix = "_Skrivebeskyttet", .page = "Databaser", .group = "RO", .field = "RO"},
    // Shown in "Standard database"; the login and the switch-database dialog write it.
    {.key = Key::NetAlias, .name = "Net_Alias", .file = File::MainAndUser, .page = "Databaser",
     .field = "Standard database", .dialog = Dialog::ShowsOnly, .defaultValue = "SorValen"},
    {.key = Key::DatabaseSistBrukt, .name = "Database_SistBrukt", .page = "Databaser", .field = "Standard database",
     .dialog = Dialog::WritesOnly},
    // Ticked exactly when the delete rule asks: unless the value is "Nei", so
    // that saving the dialog never switches the question off by itself.
    {.key = Key::BekreftSlett, .name = "Bekreft_Slett", .form = Form::JaNei, .page = "Databaser",
     .field = "Bekreft sletting", .defaultValue = "Ja"},
    {.key = Key::LagreNyPost, .name = "LagreNyPost", .form = Form::JaNei, .page = "Databaser",
     .field = "Reservèr postnr.", .defaultValue = "Ja"},
    {.key = Key::DataBaseAutoLukk, .name = "DataBase_AutoLukk", .form = Form::Flag, .page = "Databaser",
     .field = "Lukk databaser etter"},
    {.key = Key::DataBaseAutoTimerSekund, .name = "DataBase_AutoTimerSekund", .form = Form::Integer,
     .page = "Databaser", .group = "Lukk databaser etter", .field = "sekund", .fallback = 0},
    // A copy of the database into the backup folder when the program ends,
    // at most one a day; the oldest beyond the number are removed. 0 is off.
    {.key = Key::DataBaseAutoBackup, .name = "DataBase_AutoBackup", .form = Form::Flag, .page = "Databaser",
     .field = "Sikkerhetskopi ved avslutning"},
    {.key = Key::DataBaseBackupAntall, .name = "DataBase_BackupAntall", .form = Form::Integer,
     .page = "Databaser", .group = "Sikkerhetskopi ved avslutning", .field = "kopier", .fallback = 0},
    {.key = Key::VarerDatabaseTekst, .name = "Varer_databaseTekst_", .family = Family::Numbered, .first = 0,
     .count = 25, .page = "Databaser", .group = "Varefiler (database alias)", .field = "Varefiler (database alias)"},
    {.key = Key::BrukVaretillegg, .name = "BrukVaretillegg", .form = Form::Flag, .page = "Databaser",
     .field = "Bruk tilleggsdata for varer"},
    {.key = Key::StrekkVareBilde, .name = "StrekkVareBilde", .form = Form::Flag, .page = "Databaser",
     .field = "Strekk bilder av vare"},

    // ---- page "Mapper" -----------------------------------------------------
    {.key = Key::FolderExportHtml, .name = "export\\html", .form = Form::FolderEntry, .section = "FOLDERS", .suffix = "_folder", .page = "Mapper",
     .field = "HTLM-rapporter"},
    {.key = Key::FolderExportHtmlVarer, .name = "export\\html\\varer", .form = Form::FolderEntry, .section = "FOLDERS", .suffix = "_folder", .page = "Mapper",
     .field = "HTLM-vareliste"},
    {.key = Key::FolderBackup, .name = "backup", .form = Form::FolderEntry, .section = "FOLDERS", .suffix = "_folder", .page = "Mapper",
     .field = "Sikkerhetskopi"},
    {.key = Key::FolderSync, .name = "sync", .form = Form::FolderEntry, .section = "FOLDERS", .suffix = "_folder", .page = "Mapper", .field = "Synkronisering"},
    {.key = Key::FolderData, .name = "data", .form = Form::FolderEntry, .section = "FOLDERS", .suffix = "_folder", .page = "Mapper", .field = "Lokal databaser"},
    {.key = Key::FolderDataDocs, .name = "data\\docs", .form = Form::FolderEntry, .section = "FOLDERS", .suffix = "_folder", .page = "Mapper",
     .field = "Dokumenter"},
    {.key = Key::MineDokumenter, .name = "MineDokumenter", .page = "Mapper", .field = "Dokumenter",
     .dialog = Dialog::WritesOnly},
    {.key = Key::FolderDataKunder, .name = "data\\kunder", .form = Form::FolderEntry, .section = "FOLDERS", .suffix = "_folder", .page = "Mapper",
     .field = "Kundemapper"},
    {.key = Key::FolderDataLeverandorer, .name = "data\\leverandorer", .form = Form::FolderEntry, .section = "FOLDERS", .suffix = "_folder", .page = "Mapper",
     .field = "Leverandørmapper"},
    {.key = Key::PdfMappe, .name = "PDF-mappe", .page = "Mapper", .field = "PDF-mappe"},

    // ---- page "System" -----------------------------------------------------
    {.key = Key::HtmlHomePage, .name = "HTML_HomePage", .page = "System", .group = "URL:", .field = "Internett"},
    // "Inttranett" is the folder "intranett" followed by the file "intranettfil".
    {.key = Key::FolderIntranett, .name = "intranett", .form = Form::FolderEntry, .section = "FOLDERS", .suffix = "_folder", .page = "System",
     .group = "URL:", .field = "Inttranett"},
    {.key = Key::Intranettfil, .name = "intranettfil", .page = "System", .group = "URL:", .field = "Inttranett"},
    {.key = Key::HovedServer, .name = "HovedServer", .page = "System", .group = "Servere:", .field = "SMB"},
    // The login shows it from the per-user file as well.
    {.key = Key::ConfigServer, .name = "ConfigServer", .file = File::MainAndUser, .page = "System",
     .group = "Server for konfigurasjon:", .field = "Servernavn:"},
    {.key = Key::ConfigID, .name = "ConfigID", .page = "System", .group = "Server for konfigurasjon:",
     .field = "BrukerID:"},
    {.key = Key::ConfigPassord, .name = "ConfigPassord", .form = Form::ProtectedText, .page = "System",
     .group = "Server for konfigurasjon:", .field = "Passord:"},
    {.key = Key::ConfigBruker, .name = "ConfigBruker", .form = Form::Boolean, .page = "System",
     .group = "Server for konfigurasjon:", .field = "Ta med brukeroppsett i send/hent"},
    {.key = Key::MailAtFax, .name = "MailAtFax", .form = Form::JaNei, .page = "System", .group = "Epost:",
     .field = "Mail @ Fax fra UMS", .defaultValue = "Nei"},

    // ---- no page -----------------------------------------------------------
    {.key = Key::LogToFile, .name = "LogToFile", .form = Form::Boolean},
    {.key = Key::ClearLogFileOnStartup, .name = "ClearLogFileOnStartup", .form = Form::Boolean},
    {.key = Key::DeleteTemporaryFiles, .name = "DeleteTemporaryFiles", .form = Form::Boolean},
    {.key = Key::DeleteSystemTemporaryFiles, .name = "DeleteSystemTemporaryFiles", .form = Form::Boolean},
    {.key = Key::VerboseLogging, .name = "VerboseLogging", .form = Form::Boolean},
    {.key = Key::Autologon, .name = "autologon", .form = Form::Boolean},
    {.key = Key::NetProtokoll, .name = "Net_Protokoll", .file = File::MainAndUser},
    {.key = Key::NetServernavn, .name = "Net_Servernavn", .file = File::MainAndUser},
    // Written to the per-user file only; the login reads whichever file it fills from.
    {.key = Key::NetPassord, .name = "Net_Passord", .form = Form::ProtectedText, .file = File::MainAndUser},
    // The firm's CA file for TLS to the server, the user's own choice.
    {.key = Key::NetServerCa, .name = "Net_ServerCA", .file = File::User},
    {.key = Key::IniAlias, .name = "INI_ALIAS", .form = Form::OneZeroWord, .file = File::MainAndUser,
     .defaultValue = "0"},
    {.key = Key::UseConfigServer, .name = "UseConfigServer", .form = Form::Boolean, .file = File::MainAndUser},
    {.key = Key::LoginRemember, .name = "Login_Remember", .form = Form::Boolean},
    // The one-way transformation of the administrator password, never the password.
    {.key = Key::AdminPassord, .name = "Admin_Passord"},
    {.key = Key::SkriverOrientering, .name = "Skriver_Orientering", .form = Form::Flag},
    // The font of the print preview's source label.
    {.key = Key::SkriverFont, .name = "Skriver_Font"},
    // Pixels per millimetre; the preview keeps 5 for a value of 0 or less.
    {.key = Key::PreViewZoom, .name = "PreViewZoom", .form = Form::Integer},
    // A PDF the list printer finished is opened in the desktop's viewer unless "Nei".
    {.key = Key::SkriverAapnePdf, .name = "Skriver_ÅpnePdf", .form = Form::JaNei, .defaultValue = "Ja"},
    {.key = Key::KontoSistekontoinn, .name = "Konto_Sistekontoinn", .form = Form::Integer},
    {.key = Key::KontoSistekontout, .name = "Konto_Sistekontout", .form = Form::Integer},

    {.key = Key::WindowLeft, .name = "Left", .form = Form::Integer, .file = File::User, .section = "VINDU-",
     .family = Family::Window},
    {.key = Key::WindowTop, .name = "Top", .form = Form::Integer, .file = File::User, .section = "VINDU-",
     .family = Family::Window},
    {.key = Key::WindowHeight, .name = "Height", .form = Form::Integer, .file = File::User, .section = "VINDU-",
     .family = Family::Window},
    {.key = Key::WindowWidth, .name = "Width", .form = Form::Integer, .file = File::User, .section = "VINDU-",
     .family = Family::Window},
    {.key = Key::WindowDiverse, .name = "Diverse", .file = File::User, .section = "VINDU-",
     .family = Family::Window},

    {.key = Key::SmtpServer, .name = "Server", .file = File::User, .section = "Smtp"},
    {.key = Key::SmtpPort, .name = "Port", .form = Form::Integer, .file = File::User, .section = "Smtp"},
    {.key = Key::SmtpTls, .name = "TLS", .file = File::User, .section = "Smtp"},
    {.key = Key::SmtpAvsender, .name = "Avsender", .file = File::User, .section = "Smtp"},
    {.key = Key::SmtpAvsenderNavn, .name = "AvsenderNavn", .file = File::User, .section = "Smtp"},
    {.key = Key::SmtpBruker, .name = "Bruker", .file = File::User, .section = "Smtp"},
    {.key = Key::SmtpPassord, .name = "Passord", .form = Form::ProtectedText, .file = File::User, .section = "Smtp"},
    {.key = Key::SmtpMailProgram, .name = "MailProgram", .file = File::User, .section = "Smtp"},
    {.key = Key::SmtpExternalProgram, .name = "ExternalProgram", .form = Form::Boolean, .file = File::User,
     .section = "Smtp"},

    // Whether the personnel list shows the employees who have left.
    {.key = Key::PersonalVisTidligere, .name = "VisTidligereAnsatte", .form = Form::Boolean, .file = File::User,
     .section = "Personal"},

    // The exchange writes its own defaults on first use (port 21).
    {.key = Key::FtpName, .name = "name", .section = "SERVER-SETTING-FTP"},
    {.key = Key::FtpServer, .name = "server", .section = "SERVER-SETTING-FTP"},
    {.key = Key::FtpFolder, .name = "folder", .section = "SERVER-SETTING-FTP"},
    {.key = Key::FtpUsername, .name = "username", .section = "SERVER-SETTING-FTP"},
    {.key = Key::FtpPassword, .name = "password", .form = Form::ProtectedText, .section = "SERVER-SETTING-FTP"},
    {.key = Key::FtpPort, .name = "port", .form = Form::Integer, .section = "SERVER-SETTING-FTP"},
    // FTP over explicit TLS.
    {.key = Key::FtpSsl, .name = "ssl", .form = Form::Boolean, .section = "SERVER-SETTING-FTP"},
    // Seconds one file's session may take, connecting included; room for
    // 16 MiB over a line of 30 kB/s. No positive number counts as absent.
    {.key = Key::FtpTimeLimit, .name = "tidsgrense", .form = Form::Integer, .section = "SERVER-SETTING-FTP",
     .defaultValue = "600"},
};
// clang-format on

constexpr bool DeclaredInKeyOrder() {
    std::size_t i = 0;
    for (const Entry& e : kEntries) {
        if (static_cast<std::size_t>(e.key) != i++) return false;
    }
    return i == static_cast<std::size_t>(Key::Count);
}
static_assert(DeclaredInKeyOrder(), "every Key is declared once, in the order of the enum");

constexpr const Entry& EntryOf(Key key) {
    return kEntries[static_cast<std::size_t>(key)];
}

constexpr const AreaInfo& InfoOf(Area area) {
    return kAreas[static_cast<std::size_t>(area)];
}

// The pages of the settings dialog, in tab order ("Tekster" holds the
// standard-text files, no keys).
inline constexpr const char* kPages[] = {"Firma",     "Avdeling", "Arbeid",  "Regnskap",
                                         "Faktura",   "Utskrift", "Tekster", "Diverse",
                                         "Databaser", "Mapper",   "System"};

// A window of the Window family: its placement section is "VINDU-" + name.
struct Window {
    QString name;
};

// Which key of a family: its number, its area or its window. A single key
// has none.
class Member {
  public:
    Member() = default;
    Member(int number) : m_kind(Kind::Number), m_number(number) {}  // NOLINT: implicit on purpose
    Member(Area area) : m_kind(Kind::Area), m_area(area) {}         // NOLINT
    Member(Window window) : m_kind(Kind::Window), m_window(std::move(window.name)) {}  // NOLINT

    enum class Kind { None, Number, Area, Window };
    Kind kind() const { return m_kind; }
    int number() const { return m_number; }
    Area area() const { return m_area; }
    const QString& window() const { return m_window; }

  private:
    Kind m_kind = Kind::None;
    int m_number = 0;
    Area m_area = Area::Dokument;
    QString m_window;
};

// One key of the files: an entry and, for a family, its member.
class KeyRef {
  public:
    // Throws std::logic_error when the member does not belong to the entry's
    // family (a number out of range, an area without that key).
    KeyRef(const Entry& entry, Member member = {});
    KeyRef(Key key, Member member = {}) : KeyRef(EntryOf(key), std::move(member)) {}  // NOLINT

    const Entry& entry() const { return *m_entry; }
    const Member& member() const { return m_member; }
    Form form() const { return m_entry->form; }
    // The key in its section; of a folder entry its key in "FOLDERS".
    QString name() const;
    QString section() const;
    // The page that edits this key; empty when none does (the goods register).
    QString page() const;
    QString field() const;
    QString group() const;
    // The folder's name of a folder entry ("export\html").
    QString folderName() const;

  private:
    const Entry* m_entry;
    Member m_member;
};

// Every key of the catalogue, families expanded, in table order.
std::vector<KeyRef> AllKeys();
// The keys one page of the settings dialog shows or stores, in table order.
std::vector<KeyRef> KeysOfPage(const QString& page);
// The key of that name in that section, letter case ignored; a folder entry
// is found by its key in "FOLDERS" ("backup_folder"), a window placement in
// any section beginning "VINDU-".
std::optional<KeyRef> FindKey(const QString& name,
                              const QString& section = QString::fromLatin1(kStandard));

// ---- the standard-text files of the page "Tekster" ------------------------

struct StandardTextFile {
    const char* tab;       // the tab's caption
    const char* fileName;  // in the settings folder; nullptr: StandardTextsFile()
};

// In tab order.
// clang-format off
inline constexpr StandardTextFile kStandardTextFiles[] = {
    {"Standardtekster", nullptr},
    {"Tekst for henting av vare", "FIRMA.TXV"},
    {"Salgstekster", "FIRMA.TXP"},
    {"Bransjer", "FIRMA.TXB"},
    {"Leveringsmåte", "FIRMA.TXL"},
};
// clang-format on

// The file's full path (a file of the settings folder differing only in
// letter case is the one meant).
QString StandardTextPath(const StandardTextFile& file);
// The file's lines (Windows-1252; CR LF, LF or CR ends). A missing file gives
// no lines and true; a file that cannot be read gives false.
bool ReadStandardTexts(const QString& path, QStringList* lines);
// The whole file anew: each line ended by CR LF, in Windows-1252, no header.
FileWriteResult WriteStandardTexts(const QString& path, const QStringList& lines);

}  // namespace catalogue

// ---- typed accessors ------------------------------------------------------
//
// Each accessor reads or writes its key in the key's own file and section,
// and leaves the caller's file and section as they were. A key kept in both
// files is read from and written to the main file unless the caller names
// the per-user one. With the store on the key's file already, nothing is
// switched; with the store released (while the settings files are being
// fetched), a main-file key reads empty and is not written to disk.
//
// The key's form is checked when the program is built: Flag(Key::FirmaNavn)
// does not compile.
namespace value {

using catalogue::Area;
using catalogue::File;
using catalogue::Form;
using catalogue::Member;
using catalogue::Window;

template <Form... Forms>
class KeyOf {
  public:
    consteval KeyOf(Key key) : m_key(key) {  // NOLINT: implicit on purpose
        if (!((catalogue::EntryOf(key).form == Forms) || ...)) throw "the key is not of this form";
    }
    constexpr Key key() const { return m_key; }

  private:
    Key m_key;
};

// The stored text as it is (the dialog shows decimal texts this way); an
// empty or absent value gives the key's default.
using TextKey = KeyOf<Form::Text, Form::DecimalText, Form::Time, Form::Integer>;
using TimeKey = KeyOf<Form::Time>;
// Flags are stored as whole numbers too: a reader that counts any value but 0
// (the page numbers of the print engine) reads one as a number.
using IntKey = KeyOf<Form::Integer, Form::Flag>;
using DecimalKey = KeyOf<Form::DecimalText>;
using FlagKey = KeyOf<Form::Flag>;
using BoolKey = KeyOf<Form::Boolean>;
using WordKey = KeyOf<Form::JaNei, Form::JaNeiCapitals, Form::OneZeroWord>;
using SecretKey = KeyOf<Form::ProtectedText>;
using FolderKey = KeyOf<Form::FolderEntry>;
using WritableTextKey = KeyOf<Form::Text, Form::DecimalText>;

QString Text(TextKey key, const Member& member = {});
QString Text(TextKey key, std::optional<File> file);
// In the caller's current section instead of the key's own (the company
// choice reads its two captions so).
struct CallersSection {};
QString Text(TextKey key, CallersSection);
// The first five characters, as the readers of the time keys take them.
QString Time(TimeKey key, const Member& member = {});
int Int(IntKey key, const Member& member = {});
double Decimal(DecimalKey key, const Member& member = {});
// Set only when the value is the whole number 1.
bool Flag(FlagKey key, const Member& member = {});
bool Bool(BoolKey key, std::optional<File> file = std::nullopt);

// A word key's value: its yes word, its no word, or anything else (absent
// included).
enum class Word { Yes, No, Other };
Word Answer(WordKey key, std::optional<File> file = std::nullopt);
// How the dialog shows it: the yes word ticks; a key whose default is the
// yes word is ticked unless it holds exactly the no word.
bool Ticked(WordKey key, std::optional<File> file = std::nullopt);

// The clear text of a protected key (a value in the clear is accepted).
QString Secret(SecretKey key, std::optional<File> file = std::nullopt);
// Like Secret, and a value found in an older form is written back encrypted.
QString SecretUpgraded(SecretKey key, std::optional<File> file = std::nullopt);

// The folder's location (AppFolder: created and recorded when missing).
QString Folder(FolderKey key);

void SetText(WritableTextKey key, const QString& value, const Member& member = {});
void SetText(WritableTextKey key, const QString& value, std::optional<File> file);
// A time field's text; one without any digit is stored as "  :  ".
void SetTime(TimeKey key, const QString& value, const Member& member = {});
void SetInt(IntKey key, int value, const Member& member = {});
void SetFlag(FlagKey key, bool value, const Member& member = {});
void SetBool(BoolKey key, bool value, std::optional<File> file = std::nullopt);
void SetTicked(WordKey key, bool value, std::optional<File> file = std::nullopt);
// Stored protected; when the key file cannot be used the stored value stays,
// and so does one this machine cannot read unless a text is given
// (StoreSecret).
void SetSecret(SecretKey key, const QString& plain, std::optional<File> file = std::nullopt);
// Records the folder's location (a missing trailing "/" is added).
void SetFolder(FolderKey key, const QString& path);

// Holds the store on a key's file and section while it lives, so that a run
// of accessors in the same place costs one switch instead of one each. The
// accessors inside still choose their own file and section.
class Batch {
  public:
    explicit Batch(const catalogue::KeyRef& key, std::optional<File> file = std::nullopt);
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

  private:
    std::optional<SettingsScope> m_scope;
};

// ---- for the settings dialog: any key, its form decided at run time -------

// What the key's field shows: the text (or its default), an integer as
// decimal text, a folder's location, a protected text in the clear; "1"/"0"
// for a check box (flag, boolean, word forms).
QString FieldText(const catalogue::KeyRef& key);
// Stores a field's text by the key's form: texts cut to 255; an integer that
// is not a whole number becomes the key's fallback, one outside the field's
// range its nearest bound; an empty time "  :  "; a check box "1"/"0" text
// as ticked or not; a protected text protected; a folder recorded.
void StoreField(const catalogue::KeyRef& key, const QString& text);
// The integer a field's text is stored as (the fallback rules above).
int IntegerFromField(const catalogue::Entry& entry, const QString& text);

}  // namespace value
}  // namespace env
