/*
 * Opens, closes, edits, filters and indexes the program's tables on behalf of the user interface.
 * Failures of the database layer are mostly caught here and turned into log lines, a Norwegian
 * error report and a false result, so callers test a bool; SetTableIndex is the one that can also
 * throw on purpose. HandleTableKey maps keys to these operations. Printing, HTML export and table
 * information run through functions placed in the shared InstalledTableCommands object, and a
 * missing one just gives a log line.
 */
#include "data/Tableuni.h"

#include "data/datafile.h"
#include "data/reasonlog.h"
#include "db/session.h"
#include "env/catalogue.h"
#include "env/environment.h"
#include "env/settings.h"
#include "env/tableerror.h"
#include "env/textfil.h"
#include "env/userdialogs.h"

namespace data {
namespace {

QString where(db::Table& t) {
    return t.databaseName() + u':' + t.tableName();
}

// Runs an operation of the database layer; a failure becomes the report
// with the operation's text, an event's silent abort just the false result.
template <typename Body>
bool guarded(db::Table& t, const QString& failureText, Body body) {
    // Abort has its own branch before the general one, so an operation that an event stopped gives
    // false without a log line or a message to the user.
    try {
        body();
        return true;
    } catch (const db::Abort&) {
        return false;
    } catch (const std::exception& e) {
        env::WriteLog(QStringLiteral("DB: ") + t.tableName() + QStringLiteral(": ") +
                      QString::fromUtf8(e.what()));
        // A write the server refused says why; the reason names the table.
        const bool refused = dynamic_cast<const db::PermissionError*>(&e);
        env::ReportTableError(0, failureText,
                              refused ? env::RefusedWriteText(t.tableName()) : t.tableName());
        return false;
    }
}

// Goes to the log alone; the user gets no message.
void notAvailable(const char* what, db::Table& t) {
    env::WriteLog(QStringLiteral("DB: ") + QString::fromLatin1(what) +
                  QStringLiteral(" er ikke tilgjengelig (") + t.tableName() + u')');
}

}  // namespace

bool OpenTable(db::Table& t) {
    if (env::Env().ProgramStopping) return false;
    // An open table is closed first, so calling this on one reopens it.
    if (t.active()) CloseTable(t);
    // A table without a database gets the configured alias, or the fixed one when none is
    // configured. The name is set on the table itself and so still holds at later openings.
    if (t.databaseName().isEmpty()) {
        QString alias = env::ReadDatabaseAlias();
        if (alias.isEmpty()) alias = QStringLiteral("SorValen");
        t.setDatabaseName(alias);
    }
    try {
        t.open();
        env::WriteLog(QStringLiteral("DB: ") + where(t) + QStringLiteral(" åpnes av ") +
                      env::CurrentUserName());
        return true;
    } catch (const db::Abort&) {
        // The abort may come before or after the table was opened, so the answer is what the table
        // says of itself.
        return t.active();
    } catch (const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        // The server is there and says why: no such database, no right to it.
        const auto* refused = dynamic_cast<const db::LoginRefusedError*>(&e);
        // In quiet mode the failure goes to the log and no report is made.
        if (env::Env().QuietTableErrors) {
            env::WriteLog(QStringLiteral("FEIL UNDER ÅPNING AV TABELL! DB: ") + where(t));
            if (refused)
                env::WriteLog(QStringLiteral("DB: ") + ReasonForLog(reason));
            else
                WriteReasonLog(QStringLiteral("DB: "), reason);
        } else if (refused) {
            env::WriteLog(QStringLiteral("DB: ") + ReasonForLog(reason));
            env::ReportTableError(0, refused->reason(), t.tableName());
        } else {
            WriteReasonLog(QStringLiteral("DB: "), reason);
            // Picks what to blame: when the database name is a known alias, the report names the
            // table that would not open, otherwise it names the database as missing.
            if (t.session().isAlias(t.databaseName())) {
                env::ReportTableError(env::TableError::TableCannotOpen, t.tableName(),
                                      QStringLiteral("Alias:") + t.databaseName());
            } else {
                env::ReportTableError(env::TableError::DatabaseMissing, t.databaseName(),
                                      QString());
            }
        }
        return false;
    }
}

void CloseTable(db::Table& t) {
    // Closing a closed table does nothing and writes no log line.
    if (!t.active()) return;
    try {
        t.close();
    } catch (const std::exception& e) {
        env::WriteLog(QStringLiteral("DB: ") + t.tableName() + QStringLiteral(": ") +
                      QString::fromUtf8(e.what()));
        // A failure after the table was closed does not make it open.
        if (t.active()) {
            env::ReportTableError(0, QStringLiteral("Feil under lukking av tabellen"),
                                  t.tableName());
            return;
        }
    }
    // Also reached when close() threw but left the table closed; the log then holds both the error
    // and the closing.
    env::WriteLog(QStringLiteral("DB: ") + where(t) + QStringLiteral(" lukkes av ") +
                  env::CurrentUserName());
}

void RefreshTable(db::Table& t) {
    try {
        // Both calls report their own failures. A closed table ends up open here, since CloseTable
        // skips it and OpenTable goes on.
        CloseTable(t);
        OpenTable(t);
    } catch (const std::exception&) {
        env::ReportTableError(0, QStringLiteral("Feil under oppdatering av tabellen"),
                              t.tableName());
    }
}

void ToggleTable(db::Table& t) {
    if (t.active())
        CloseTable(t);
    else
        OpenTable(t);
}

bool EditRecord(db::Table& t) {
    if (t.state() == db::TableState::Edit) return true;
    return guarded(t, QStringLiteral("Kan ikke redigere denne posten"), [&] { t.edit(); });
}

bool PostRecord(db::Table& t) {
    // In Browse state there is no change waiting, so there is nothing to save and the call counts
    // as a success.
    if (t.state() == db::TableState::Browse) return true;
    return guarded(t, QStringLiteral("Kan ikke lagre denne posten"), [&] {
        // Thrown inside guarded on purpose: a closed table then gives the same report and false
        // result as a failed save.
        if (!t.active()) throw db::Error(QStringLiteral("Tabellen er ikke åpen"));
        t.post();
    });
}

bool InsertRecord(db::Table& t) {
    if (!t.active()) OpenTable(t);
    if (t.readOnly()) {
        env::ReportTableError(0,
                              QStringLiteral("Kan ikke sette inn ny post i skrivebeskyttet tabell"),
                              t.tableName());
        return false;
    }
    // A row already being edited or inserted is kept, and no second one is started on top of it.
    if (t.state() == db::TableState::Edit || t.state() == db::TableState::Insert) return true;
    return guarded(t, QStringLiteral("Kan ikke sette inn ny post"), [&] { t.insert(); });
}

bool FirstRecord(db::Table& t) {
    if (!t.active()) OpenTable(t);
    return guarded(t, QStringLiteral("Kan ikke gå til start av tabell"), [&] { t.first(); });
}

bool ApplyTableFilter(db::Table& t, const QString& filterText) {
    if (!t.active()) OpenTable(t);
    // Cut before the comparison below, so a text of 300 characters is matched by its first 255,
    // which is also what was set last time.
    const QString text = filterText.left(255);
    if (text.isEmpty()) return false;
    // Without a filter an empty table has nothing to pick from. With one it may be the old filter
    // that hides the rows, so the new text is still tried.
    if (t.active() && t.isEmpty() && !t.filtered()) return false;
    // The same filter is already in force, so the rows are not read again.
    if (t.filtered() && text == t.filterText()) return true;
    env::BusyCursor busy;
    return guarded(t, QStringLiteral("Ingenting å filtrere"), [&] {
        // One reading of the rows, not an unfiltered one first; a text that
        // fails leaves the table unfiltered as before.
        if (!t.filtered()) {
            // The text is set while the filter is still off, and switching it on then reads the
            // rows once with the right text.
            t.setFilterText(text);
            t.setFiltered(true);
            return;
        }
        try {
            t.setFilterText(text);
        } catch (...) {
            // When a replacement text fails, filtering is switched off instead of staying on with
            // a text that does not work. The rethrow lets guarded report it.
            t.setFiltered(false);
            throw;
        }
    });
}

// Tries the index first and creates it only when that fails, using the name both for the index and
// for its field: "Navn" becomes an index Navn on the field Navn. CreateTableIndex reports its own
// failure without throwing, so the second setIndexName is what tells the caller that the index is
// still missing.
void SetTableIndex(db::Table& t, const QString& indexName) {
    if (!t.active()) return;
    const QString name = indexName.left(255);
    try {
        t.setIndexName(name);
        return;
    } catch (const db::Error&) {
    }
    CreateTableIndex(t, name, name, QString());
    // A table the failure left closed keeps its index, so that it still
    // opens; the second attempt fails for the caller all the same.
    if (!t.active())
        throw db::Error(QStringLiteral("Tabellen ") + t.tableName() +
                        QStringLiteral(" er ikke åpen"));
    t.setIndexName(name);
}

namespace {

// After a failed index creation: the table open again as it was before,
// shared when it was shared. What fails here is logged; the caller reports.
void restoreOpening(db::Table& t, bool wasExclusive, bool openedExclusively) {
    try {
        // A table that was exclusive before keeps that setting and is just reopened if it is
        // closed. Otherwise an exclusive opening is closed before the setting is changed back.
        if (!wasExclusive) {
            if (openedExclusively) t.close();
            t.setExclusive(false);
        }
        if (!t.active()) t.open();
    } catch (const std::exception& e) {
        env::WriteLog(QStringLiteral("DB: ") + t.tableName() + QStringLiteral(": ") +
                      QString::fromUtf8(e.what()));
    }
}

}  // namespace

void CreateTableIndex(db::Table& t, const QString& indexName, const QString& fields,
                      const QString& options) {
    if (!t.active()) return;
    const bool wasExclusive = t.exclusive();
    bool openedExclusively = false;
    try {
        // A shared table is closed and opened exclusively for the creation, then closed and opened
        // shared again. The flag is set after open() has succeeded, so it tells restoreOpening
        // whether there is an exclusive opening to close.
        if (!wasExclusive) {
            t.close();
            t.setExclusive(true);
            t.open();
            openedExclusively = true;
        }
        t.addIndex(indexName, fields, options);
        if (!wasExclusive) t.close();
        // Cleared right after the close, so a failure in the lines below does not make
        // restoreOpening close the table a second time.
        openedExclusively = false;
        // The table goes back to a shared opening in every case.
        t.setExclusive(false);
        if (!t.active()) t.open();
    } catch (const std::exception& e) {
        env::WriteLog(QStringLiteral("DB: ") + QString::fromUtf8(e.what()));
        // The table is put back before the user sees the report, and the exception ends here.
        restoreOpening(t, wasExclusive, openedExclusively);
        env::ReportTableError(0,
                              QStringLiteral("Kan ikke lage index: ") + indexName +
                                  QStringLiteral(" (felt:") + fields + u')',
                              t.tableName());
    }
}

bool ConfirmRecordDelete() {
    // Only "Nei" skips the question; an absent key asks.
    if (env::value::Answer(env::Key::BekreftSlett) == env::value::Word::No) return true;
    return env::ConfirmDelete(QStringLiteral("slette denne posten ?"));
}

bool SaveNewRecordEnabled() {
    // Any answer other than No counts as yes.
    return env::value::Answer(env::Key::LagreNyPost) != env::value::Word::No;
}

bool HandleTableKey(db::Table& t, int key, Qt::KeyboardModifiers modifiers) {
    // Keys on the numeric keypad carry an extra modifier; without this line they would match none
    // of the combinations below.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    bool handled = false;
    if (mods == Qt::ControlModifier) {
        if (key == Qt::Key_P) {
            PrintTableListing(t, t.tableName());
            handled = true;
        } else if (key == Qt::Key_F8) {
            // Ctrl+F8 and Ctrl+F11 do their work but leave handled false, so the caller sees them
            // as keys still to be dealt with.
            ExportTableHtml(t, t.tableName());
        } else if (key == Qt::Key_F11) {
            // The table the key was pressed on is on the screen: it comes back
            // with the set even when its area is not one the set opens.
            if (DataFiler()) DataFiler()->OpenAllFiles(&t);
        }
    } else if (mods == Qt::ShiftModifier) {
        if (key == Qt::Key_F1) {
            ShowTableInfo(t);
            handled = true;
        }
    } else if (mods == Qt::NoModifier) {
        // Assumed handled until the default branch says otherwise. The results of the operations
        // are not used, so F3 counts as handled even when the saving fails.
        handled = true;
        switch (key) {
            case Qt::Key_Cancel:
                guarded(t, QStringLiteral("Kan ikke angre endringen"), [&] { t.cancel(); });
                break;
            case Qt::Key_F2:
                EditRecord(t);
                break;
            case Qt::Key_F3:
                PostRecord(t);
                break;
            case Qt::Key_F4:
                InsertRecord(t);
                break;
            case Qt::Key_F11:
                ToggleTable(t);
                break;
            default:
                handled = false;
        }
    }
    // Runs after each key, handled or not, as long as the set of data files exists.
    if (DataFiler()) DataFiler()->SjekkAutoTimer();
    return handled;
}

TableCommands& InstalledTableCommands() {
    // One object for the whole program, made at the first call. It is returned by reference so
    // that other code can put its functions in, and the three functions below look there at each
    // call.
    static TableCommands commands;
    return commands;
}

// The function is looked up when the command runs, so it can be installed at any time before that.
void PrintTableListing(db::Table& t, const QString& name) {
    if (InstalledTableCommands().printTableListing)
        InstalledTableCommands().printTableListing(t, name);
    else
        notAvailable("Utskrift av tabell", t);
}

void ExportTableHtml(db::Table& t, const QString& name) {
    if (InstalledTableCommands().exportTableHtml)
        InstalledTableCommands().exportTableHtml(t, name);
    else
        notAvailable("HTML-eksport", t);
}

void ShowTableInfo(db::Table& t) {
    if (InstalledTableCommands().showTableInfo)
        InstalledTableCommands().showTableInfo(t);
    else
        notAvailable("Tabellinformasjon", t);
}

}  // namespace data
