// Opening and closing the table set as a whole, by area, and the
// auto-close timer.

#include <QCoreApplication>
#include <optional>

#include "data/Tableuni.h"
#include "data/datafile.h"
#include "data/reasonlog.h"
#include "db/schemabuilder.h"
#include "env/catalogue.h"
#include "env/environment.h"
#include "env/settings.h"
#include "env/textfil.h"
#include "env/userdialogs.h"

namespace data {
namespace {

// How an opening treats a table's exclusive and read-only states.
enum class Flags { Assigned, RaisedOnly, None, Personnel };

using env::catalogue::Area;

// What an opening needs to know about a table object beyond its place in the order. A new table
// needs a row here, a place in kSteps and one in kCloseOrder; without the last, CloseAllFiles
// leaves it open.
struct Member {
    const char* object;
    std::optional<Area> database;  // whose database name it gets; none: it keeps its stored one
    Flags flags;
};

// The table objects, the area whose database name they get, and their flag kind.
constexpr Member kMembers[] = {
    {"PersonTable", Area::Personal, Flags::Personnel},
    {"JobbTable", Area::Utstyr, Flags::Assigned},
    {"Utstyrtable", Area::Utstyr, Flags::Assigned},
    {"TidTable", Area::Timer, Flags::Assigned},
    {"DokumentTable", Area::Dokument, Flags::RaisedOnly},
    {"BildeTable", Area::Dokument, Flags::None},
    {"VareTable", Area::Varer, Flags::None},
    {"VareRegister", Area::Vareregister, Flags::None},
    {"VareTable2", Area::Vareregister, Flags::None},
    {"ButikkTable", std::nullopt, Flags::None},
    {"InnkjopTable", Area::Varer, Flags::None},
    {"InnkjopVareTable", Area::Varer, Flags::None},
    {"KalkulerTable", Area::Varer, Flags::None},
    {"KalkulerVaretable", Area::Varer, Flags::None},
    {"FirmaTable", Area::Firma, Flags::RaisedOnly},
    {"KontaktTable", Area::Firma, Flags::RaisedOnly},
    {"KabelTable", Area::Utstyr, Flags::None},
    {"KontoTable", Area::Regnskap, Flags::Assigned},
    {"PosteringTable", Area::Regnskap, Flags::Assigned},
    {"KmTable", Area::Reise, Flags::None},
    {"ReiseTable", Area::Reise, Flags::None},
    {"UtleggTable", Area::Reise, Flags::None},
    {"ProsjektTable", Area::Prosjekt, Flags::RaisedOnly},
    {"SystemTable", Area::Prosjekt, Flags::RaisedOnly},
    {"OrdreTable", Area::Salg, Flags::RaisedOnly},
    {"OrdreVareTable", Area::Salg, Flags::RaisedOnly},
    {"ReklamasjonTable", Area::Salg, Flags::RaisedOnly},
    {"Fakturatable", Area::Salg, Flags::RaisedOnly},
    {"FakturaVareTable", Area::Salg, Flags::RaisedOnly},
    {"TilbudTable", Area::Salg, Flags::RaisedOnly},
    {"TilbudVareTable", Area::Salg, Flags::RaisedOnly},
};

// A name used in kSteps without a row in kMembers is a programming error, so it stops the opening
// with an exception instead of skipping the table.
const Member& member(const char* object) {
    for (const Member& m : kMembers) {
        if (qstrcmp(m.object, object) == 0) return m;
    }
    throw std::logic_error("table object without a member row");
}

// Negative because 0 is a real bar position, the one the bar is set back to at the end.
constexpr int kNoBar = -1;

// The name alone is enough for a table that neither moves the bar nor waits for its database name.
struct Opening {
    const char* object;
    int bar = kNoBar;              // the bar position after the table
    bool namedWhenOpened = false;  // its database name is given only now
};

// One area may have several steps: Utstyr comes back later for KabelTable alone, which places that
// table after the companies in the order.
struct Step {
    Area area;
    // These tables get their database name even when the area is not opened, so that they can
    // still be opened on their own later. The lists only refer to their elements, so a Step has to
    // be a lasting object like the rows of kSteps.
    std::initializer_list<const char*> named;
    std::initializer_list<Opening> opened;
    int barFirst = kNoBar;   // when the area is opened, before its tables
    int barAlways = kNoBar;  // after the area, opened or not
};

// The areas in the order of the opening, with the progress bar's positions.
const Step kSteps[] = {
    {Area::Personal, {"PersonTable"}, {{"PersonTable"}}, kNoBar, 8},
    {Area::Utstyr, {"JobbTable", "Utstyrtable"}, {{"JobbTable", 12}, {"Utstyrtable", 16}}},
    {Area::Timer, {"TidTable"}, {{"TidTable", 20}}},
    {Area::Dokument,
     {"DokumentTable", "BildeTable"},
     {{"DokumentTable"}, {"BildeTable"}},
     kNoBar,
     24},
    {Area::Varer,
     {"VareTable", "VareRegister", "VareTable2", "InnkjopTable", "InnkjopVareTable",
      "KalkulerTable", "KalkulerVaretable"},
     {{"VareTable", 28},
      {"VareRegister", 32},
      {"VareTable2", 36},
      {"ButikkTable"},
      {"InnkjopTable"},
      {"InnkjopVareTable"},
      {"KalkulerTable"},
      {"KalkulerVaretable"}}},
    {Area::Firma,
     {"FirmaTable", "KontaktTable"},
     {{"FirmaTable", 40}, {"KontaktTable"}},
     kNoBar,
     48},
    {Area::Utstyr, {"KabelTable"}, {{"KabelTable"}}, kNoBar, 52},
    {Area::Regnskap,
     {"KontoTable", "PosteringTable"},
     {{"KontoTable", 56}, {"PosteringTable"}},
     kNoBar,
     60},
    {Area::Reise,
     {"KmTable"},
     {{"KmTable", 64}, {"ReiseTable", 68, true}, {"UtleggTable", kNoBar, true}},
     kNoBar,
     72},
    {Area::Prosjekt,
     {"ProsjektTable", "SystemTable"},
     {{"ProsjektTable", 76}, {"SystemTable"}},
     kNoBar,
     80},
    {Area::Salg,
     {"OrdreTable", "OrdreVareTable", "ReklamasjonTable", "Fakturatable", "FakturaVareTable",
      "TilbudTable", "TilbudVareTable"},
     {{"OrdreTable", 86},
      {"OrdreVareTable", 88},
      {"ReklamasjonTable", 90},
      {"Fakturatable", 92},
      {"FakturaVareTable", 96},
      {"TilbudTable", 98},
      {"TilbudVareTable"}},
     84,
     100},
};

// The closing order.
constexpr const char* kCloseOrder[] = {
    "OrdreVareTable",    "OrdreTable",    "ReklamasjonTable", "FakturaVareTable", "Fakturatable",
    "TilbudVareTable",   "TilbudTable",   "VareTable",        "VareRegister",     "KalkulerTable",
    "KalkulerVaretable", "VareTable2",    "TidTable",         "ReiseTable",       "UtleggTable",
    "Utstyrtable",       "ProsjektTable", "PersonTable",      "PosteringTable",   "KontaktTable",
    "FirmaTable",        "KmTable",       "DokumentTable",    "BildeTable",       "KabelTable",
    "JobbTable",         "KontoTable",    "SystemTable",      "ButikkTable",      "InnkjopTable",
    "InnkjopVareTable",
};

void giveDatabaseName(db::Table& t, const Member& m) {
    // ButikkTable is the one table without an area: it is opened along with the goods but keeps
    // the database name it already has.
    if (m.database) t.setDatabaseName(env::value::Text(env::Key::DatabaseMappe, *m.database));
}

void applyFlags(db::Table& t, const Member& m, bool exclusive, bool readOnly) {
    switch (m.flags) {
        // Both states follow the settings in either direction, so a table that was exclusive
        // becomes shared again when the setting is off.
        case Flags::Assigned:
            t.setExclusive(exclusive);
            t.setReadOnly(readOnly);
            break;
        // A setting can switch a state on but not off: one that was set on the table before is
        // left as it is.
        case Flags::RaisedOnly:
            if (exclusive) t.setExclusive(true);
            if (readOnly) t.setReadOnly(true);
            break;
        case Flags::Personnel:
            // Administrator mode alone makes the register writable.
            t.setExclusive(exclusive);
            // The area's read-only setting is not consulted for the personnel table, which is
            // opened read-only each time.
            t.setReadOnly(true);
            break;
        // The area's settings have no effect on these tables; they are opened in whatever state
        // they already have.
        case Flags::None:
            break;
    }
}

// Indexes that older versions sorted byte for byte give searches that land
// elsewhere than the grid shows: said once per database.
void warnOldOrder(TDataFiler& filer) {
    // The list keeps the order of the opening for the log, while the hash gathers table names
    // under the lower-case database name. "Varer" and "VARER" thus count as one database, shown as
    // first met.
    QStringList databases;  // as the first table names it
    QHash<QString, QStringList> tables;
    for (const Step& step : kSteps) {
        for (const Opening& o : step.opened) {
            db::Table& t = filer.table(QString::fromLatin1(o.object));
            // Tables of areas that are switched off, or that could not be opened, have nothing to
            // check.
            if (!t.active()) continue;
            const QString database = t.databaseName();
            if (!databases.contains(database, Qt::CaseInsensitive)) databases << database;
            // Each table is checked on its own, so one failure is logged and the remaining tables
            // are still examined.
            try {
                if (db::NeedsUpgrade(*t.session().connection(t.databaseName()), t.def()))
                    tables[database.toLower()] << t.tableName();
            } catch (const std::exception& e) {
                WriteReasonLog(QStringLiteral("DB: "), QString::fromUtf8(e.what()));
            }
        }
    }
    for (const QString& database : databases) {
        // The lookup adds an empty list for a database without old tables, so the reference is
        // valid and the next line skips it.
        QStringList& old = tables[database.toLower()];
        if (old.isEmpty()) continue;
        // Several table objects can stand on one stored table; its name is then given once.
        old.removeDuplicates();
        env::WriteLog(QStringLiteral("ADVARSEL: databasen %1 har tabeller fra en eldre versjon "
                                     "(%2): indeksene sorterer ikke norsk alfabetisk; kjør "
                                     "«varorer-db upgrade»")
                          .arg(database, old.join(QStringLiteral(", "))));
    }
}

}  // namespace

// Opens the tables of every area that is switched on, in the order of kSteps, and last the table
// passed in, if it is still closed. A null pointer means there is no such table.
void TDataFiler::OpenAllFiles(db::Table* shown) {
    if (env::Env().ProgramStopping) return;
    // Everything is closed first, because the database names and the exclusive and read-only
    // states are set below, before each table is opened anew.
    CloseAllFiles();
    env::WriteLog(QStringLiteral("DB: Datafiler åpnes av ") + env::CurrentUserName());
    env::Env().QuietTableErrors = true;
    env::ShowProgress(QStringLiteral("database: ") + env::ReadDatabaseAlias() +
                      QStringLiteral(", bruker: ") + env::CurrentUserName());
    env::SetProgressText(QStringLiteral("Åpner datafiler....."));
    env::SetProgressPosition(4);
    for (const Step& step : kSteps) {
        // Done before the area's setting is looked at. ReiseTable and UtleggTable are not in this
        // list and get their name only when their area is opened.
        for (const char* object : step.named)
            giveDatabaseName(table(QString::fromLatin1(object)), member(object));
        if (env::value::Flag(env::Key::DatabaseAapnes, step.area)) {
            const bool exclusive = env::value::Flag(env::Key::DatabaseEksklusiv, step.area);
            // The personnel area has no read-only key of its own.
            const bool readOnly = env::catalogue::InfoOf(step.area).readOnlyFlag &&
                                  env::value::Flag(env::Key::DatabaseSkrivebeskyttet, step.area);
            if (step.barFirst != kNoBar) env::SetProgressPosition(step.barFirst);
            for (const Opening& o : step.opened) {
                db::Table& t = table(QString::fromLatin1(o.object));
                const Member& m = member(o.object);
                if (o.namedWhenOpened) giveDatabaseName(t, m);
                // Name and flags must be in place before OpenTable, which works with them.
                applyFlags(t, m, exclusive, readOnly);
                env::SetProgressText(t.tableName());
                OpenTable(t);
                if (o.bar != kNoBar) env::SetProgressPosition(o.bar);
            }
        }
        // Moves the bar past a skipped area too: with Dokument switched off it still reaches 24.
        if (step.barAlways != kNoBar) env::SetProgressPosition(step.barAlways);
    }
    // Covers a table whose area is switched off. It gets no flags here, and no name beyond what
    // the loop above gave it.
    if (shown && !shown->active()) {
        env::SetProgressText(shown->tableName());
        OpenTable(*shown);
    }
    warnOldOrder(*this);
    env::SetProgressText(QStringLiteral("Ferdig."));
    env::SetProgressPosition(0);
    env::CloseProgress();
    env::Env().QuietTableErrors = false;
    // The period until the automatic closing is counted from the end of the opening, not from its
    // start.
    SjekkAutoTimer();
}

void TDataFiler::CloseAllFiles() {
    env::BusyCursor busy;
    // Goes through all the tables, open or not. The lines of orders, invoices and offers are
    // closed before their documents.
    for (const char* object : kCloseOrder) CloseTable(table(QString::fromLatin1(object)));
}

void TDataFiler::SjekkAutoTimer() {
    // Stopped first, so that a repeated call starts the period afresh and a setting switched off
    // since then takes effect.
    m_timer.stop();
    if (!env::value::Flag(env::Key::DataBaseAutoLukk)) return;
    // Widened before the multiplication: 3000000 seconds are 3000000000 ms, more than an int
    // holds. The start below caps this at 2147483647 ms, a little under 25 days.
    const qint64 period = qint64{env::value::Int(env::Key::DataBaseAutoTimerSekund)} * 1000;
    // A period of 0 or less leaves the timer stopped.
    if (period > 0) m_timer.start(static_cast<int>(std::min<qint64>(period, INT32_MAX)));
}

// Closes the tables when the period has run out. They stay closed until something opens them, and
// OpenAllFiles then arms the timer again.
void TDataFiler::FileTimerTimer() {
    CloseAllFiles();
}

}  // namespace data
