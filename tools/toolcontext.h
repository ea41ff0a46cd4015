#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "data/datafile.h"
#include "db/connection.h"
#include "db/field.h"
#include "db/tabledef.h"
#include "tools/command.h"

// What the commands of varorer-db share: the database they work on, their
// output streams and the progress line of a long file.
namespace tools {

// The data module gives the tool the same tables, with the suite's rules
// armed, that the program has; its engine and session reach the database.
struct Target {
    std::unique_ptr<data::TDataFiler> module;
    db::Engine* engine = nullptr;
    db::Session* session = nullptr;
    QString alias;
};

// The database of the options: the local folder (registered as the
// alias) or the server's database. Only `create` (init) makes a missing one.
Target Connect(const Options& options, bool create);

QTextStream& out();
QTextStream& err();
const db::TableDef& tableDef(const QString& name);
bool onTerminal(int fd);
// The stored column of each field, matched as the table matches them.
QStringList storedColumns(db::Connection& c, const QString& storedTable,
                          const QList<db::Field*>& fields);

// A line on the terminal while a long file goes through: the rows done and
// the rows per second, rewritten in place; never in a pipe or a file.
class Progress {
  public:
    Progress(const char* command, bool shown) : m_command(command), m_shown(shown) {
        m_clock.start();
    }
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void row() {
        ++m_rows;
        if (!m_shown || m_rows % 256 != 0 || m_rows < kLongFile) return;
        if (m_written && m_last.elapsed() < 200) return;
        const double seconds = static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
        std::fprintf(stderr, "\r%s: %lld poster, %.0f poster/s\033[K", m_command,
                     static_cast<long long>(m_rows), seconds > 0 ? m_rows / seconds : 0.0);
        std::fflush(stderr);
        m_written = true;
        m_last.start();
    }
    // While the import waits for another one to end.
    void waiting() {
        if (!m_shown) return;
        std::fprintf(stderr, "\r%s: venter på en annen import …\033[K", m_command);
        std::fflush(stderr);
        m_written = true;
    }
    // Before other text on the terminal, and at the end.
    void clear() {
        if (!m_written) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_written = false;
    }

  private:
    static constexpr qint64 kLongFile = 4096;  // rows; a shorter file shows nothing
    const char* m_command;
    bool m_shown;
    bool m_written = false;
    qint64 m_rows = 0;
    QElapsedTimer m_clock;
    QElapsedTimer m_last;
};

}  // namespace tools
