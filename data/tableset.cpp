// Opening and closing the table set as a whole, by area, and the
// auto-close timer.

#include <QCoreApplication>

#include "data/Tableuni.h"
#include "data/datafile.h"
#include "env/environment.h"
#include "env/settings.h"
#include "env/textfil.h"
#include "env/userdialogs.h"

namespace data {
namespace {

// How an opening treats a table's exclusive and read-only states.
enum class Flags { Assigned, RaisedOnly, None, Personnel };

struct Member {
    const char* object;
    const char* databaseKey;  // nullptr: the table keeps its stored database name
    Flags flags;
};

// The table objects, their database key and their flag kind.
constexpr Member kMembers[] = {
    {"PersonTable", "Database_Personal_Mappe", Flags::Personnel},
    {"JobbTable", "Database_Utstyr_Mappe", Flags::Assigned},
    {"Utstyrtable", "Database_Utstyr_Mappe", Flags::Assigned},
    {"TidTable", "Database_Timer_Mappe", Flags::Assigned},
    {"DokumentTable", "Database_Dokument_Mappe", Flags::RaisedOnly},
    {"BildeTable", "Database_Dokument_Mappe", Flags::None},
    {"VareTable", "Database_Varer_Mappe", Flags::None},
    {"VareRegister", "Database_Vareregister_Mappe", Flags::None},
    {"VareTable2", "Database_Vareregister_Mappe", Flags::None},
    {"ButikkTable", nullptr, Flags::None},
    {"InnkjopTable", "Database_Varer_Mappe", Flags::None},
    {"InnkjopVareTable", "Database_Varer_Mappe", Flags::None},
    {"KalkulerTable", "Database_Varer_Mappe", Flags::None},
    {"KalkulerVaretable", "Database_Varer_Mappe", Flags::None},
    {"FirmaTable", "Database_Firma_Mappe", Flags::RaisedOnly},
    {"KontaktTable", "Database_Firma_Mappe", Flags::RaisedOnly},
    {"KabelTable", "Database_Utstyr_Mappe", Flags::None},
    {"KontoTable", "Database_Regnskap_Mappe", Flags::Assigned},
    {"PosteringTable", "Database_Regnskap_Mappe", Flags::Assigned},
    {"KmTable", "Database_Reise_Mappe", Flags::None},
    {"ReiseTable", "Database_Reise_Mappe", Flags::None},
    {"UtleggTable", "Database_Reise_Mappe", Flags::None},
    {"ProsjektTable", "Database_Prosjekt_Mappe", Flags::RaisedOnly},
    {"SystemTable", "Database_Prosjekt_Mappe", Flags::RaisedOnly},
    {"OrdreTable", "Database_Salg_Mappe", Flags::RaisedOnly},
    {"OrdreVareTable", "Database_Salg_Mappe", Flags::RaisedOnly},
    {"ReklamasjonTable", "Database_Salg_Mappe", Flags::RaisedOnly},
    {"Fakturatable", "Database_Salg_Mappe", Flags::RaisedOnly},
    {"FakturaVareTable", "Database_Salg_Mappe", Flags::RaisedOnly},
    {"TilbudTable", "Database_Salg_Mappe", Flags::RaisedOnly},
    {"TilbudVareTable", "Database_Salg_Mappe", Flags::RaisedOnly},
};

const Member& member(const char* object) {
    for (const Member& m : kMembers) {
        if (qstrcmp(m.object, object) == 0) return m;
    }
    throw std::logic_error("table object without a member row");
}

constexpr int kNoBar = -1;

struct Opening {
    const char* object;
    int bar = kNoBar;             // the bar position after the table
    bool namedWhenOpened = false;  // its database name is given only now
};

struct Step {
    const char* area;
    std::initializer_list<const char*> named;
    std::initializer_list<Opening> opened;
    int barFirst = kNoBar;   // when the area is opened, before its tables
    int barAlways = kNoBar;  // after the area, opened or not
};

// The areas in the order of the opening, with the progress bar's positions.
const Step kSteps[] = {
    {"Personal", {"PersonTable"}, {{"PersonTable"}}, kNoBar, 8},
    {"Utstyr", {"JobbTable", "Utstyrtable"}, {{"JobbTable", 12}, {"Utstyrtable", 16}}},
    {"Timer", {"TidTable"}, {{"TidTable", 20}}},
    {"Dokument", {"DokumentTable", "BildeTable"}, {{"DokumentTable"}, {"BildeTable"}}, kNoBar, 24},
    {"Varer",
     {"VareTable", "VareRegister", "VareTable2", "InnkjopTable", "InnkjopVareTable", "KalkulerTable", "KalkulerVaretable"},
     {{"VareTable", 28}, {"VareRegister", 32}, {"VareTable2", 36}, {"ButikkTable"}, {"InnkjopTable"}, {"InnkjopVareTable"},
      {"KalkulerTable"}, {"KalkulerVaretable"}}},
    {"Firma", {"FirmaTable", "KontaktTable"}, {{"FirmaTable", 40}, {"KontaktTable"}}, kNoBar, 48},
    {"Utstyr", {"KabelTable"}, {{"KabelTable"}}, kNoBar, 52},
    {"Regnskap", {"KontoTable", "PosteringTable"}, {{"KontoTable", 56}, {"PosteringTable"}}, kNoBar, 60},
    {"Reise", {"KmTable"}, {{"KmTable", 64}, {"ReiseTable", 68, true}, {"UtleggTable", kNoBar, true}}, kNoBar, 72},
    {"Prosjekt", {"ProsjektTable", "SystemTable"}, {{"ProsjektTable", 76}, {"SystemTable"}}, kNoBar, 80},
    {"Salg",
     {"OrdreTable", "OrdreVareTable", "ReklamasjonTable", "Fakturatable", "FakturaVareTable", "TilbudTable", "TilbudVareTable"},
     {{"OrdreTable", 86}, {"OrdreVareTable", 88}, {"ReklamasjonTable", 90}, {"Fakturatable", 92}, {"FakturaVareTable", 96},
      {"TilbudTable", 98}, {"TilbudVareTable"}},
     84, 100},
};

// The closing order.
constexpr const char* kCloseOrder[] = {
    "OrdreVareTable", "OrdreTable", "ReklamasjonTable", "FakturaVareTable", "Fakturatable", "TilbudVareTable",
    "TilbudTable", "VareTable", "VareRegister", "KalkulerTable", "KalkulerVaretable", "VareTable2",
    "TidTable", "ReiseTable", "UtleggTable", "Utstyrtable", "ProsjektTable", "PersonTable",
    "PosteringTable", "KontaktTable", "FirmaTable", "KmTable", "DokumentTable", "BildeTable",
    "KabelTable", "JobbTable", "KontoTable", "SystemTable", "ButikkTable", "InnkjopTable",
    "InnkjopVareTable",
};

bool areaKey(const char* area, const char* ending) {
    return env::ReadSettingInt(QStringLiteral("Database_") + QString::fromLatin1(area) + QString::fromUtf8(ending)) == 1;
}

void giveDatabaseName(db::Table& t, const Member& m) {
    if (m.databaseKey) t.setDatabaseName(env::ReadSettingString(QString::fromLatin1(m.databaseKey)));
}

void applyFlags(db::Table& t, const Member& m, bool exclusive, bool readOnly) {
    switch (m.flags) {
        case Flags::Assigned:
            t.setExclusive(exclusive);
            t.setReadOnly(readOnly);
            break;
        case Flags::RaisedOnly:
            if (exclusive) t.setExclusive(true);
            if (readOnly) t.setReadOnly(true);
            break;
        case Flags::Personnel:
            // Administrator mode alone makes the register writable.
            t.setExclusive(exclusive);
            t.setReadOnly(true);
            break;
        case Flags::None:
            break;
    }
}

}  // namespace

void TDataFiler::OpenAllFiles() {
    if (env::Env().ProgramStopping) return;
    CloseAllFiles();
    env::WriteLog(QStringLiteral("DB: Datafiler åpnes av ") + env::CurrentUserName());
    env::Env().QuietTableErrors = true;
    env::ShowProgress(QStringLiteral("database: ") + env::ReadDatabaseAlias() + QStringLiteral(", bruker: ") + env::CurrentUserName());
    env::SetProgressText(QStringLiteral("Åpner datafiler....."));
    env::SetProgressPosition(4);
    for (const Step& step : kSteps) {
        for (const char* object : step.named) giveDatabaseName(table(QString::fromLatin1(object)), member(object));
        if (areaKey(step.area, "_Åpnes")) {
            const bool exclusive = areaKey(step.area, "_Eksklusiv");
            const bool readOnly = areaKey(step.area, "_Skrivebeskyttet");
            if (step.barFirst != kNoBar) env::SetProgressPosition(step.barFirst);
            for (const Opening& o : step.opened) {
                db::Table& t = table(QString::fromLatin1(o.object));
                const Member& m = member(o.object);
                if (o.namedWhenOpened) giveDatabaseName(t, m);
                applyFlags(t, m, exclusive, readOnly);
                env::SetProgressText(t.tableName());
                OpenTable(t);
                if (o.bar != kNoBar) env::SetProgressPosition(o.bar);
            }
        }
        if (step.barAlways != kNoBar) env::SetProgressPosition(step.barAlways);
    }
    env::SetProgressText(QStringLiteral("Ferdig."));
    env::SetProgressPosition(0);
    env::CloseProgress();
    env::Env().QuietTableErrors = false;
    SjekkAutoTimer();
}

void TDataFiler::CloseAllFiles() {
    env::BusyCursor busy;
    for (const char* object : kCloseOrder) CloseTable(table(QString::fromLatin1(object)));
}

void TDataFiler::SjekkAutoTimer() {
    m_timer.stop();
    if (env::ReadSettingInt(QStringLiteral("DataBase_AutoLukk")) != 1) return;
    const qint64 period = qint64{env::ReadSettingInt(QStringLiteral("DataBase_AutoTimerSekund"))} * 1000;
    // A period of 0 or less leaves the timer stopped.
    if (period > 0) m_timer.start(static_cast<int>(std::min<qint64>(period, INT32_MAX)));
}

void TDataFiler::FileTimerTimer() { CloseAllFiles(); }

}  // namespace data
