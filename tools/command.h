#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <span>

// The commands of varorer-db as a table: the binary's main looks a command
// up here by its name, checks its arguments and runs it; tests run the same
// entries in their own process. A command is a file of tools/commands/ and
// one row of the table (tools/commandtable.cpp).
namespace tools {

// The options of the command line (tools/options.h), read.
struct Options {
    QString folder;  // the local database folder; empty: the program's
    QString alias = QStringLiteral("Sorvalen");
    std::optional<QString> server;  // NAME@HOST[:PORT]: on PostgreSQL
    QString user;                   // the role on the server
    bool force = false;             // demo: into a register that has employees too
    bool raw = false;               // import-csv: the values as they stand
    bool replace = false;           // restore: over a database that has rows
    int waitSeconds = 300;          // import-csv: for another import of the database
    bool protectSalary = false;     // roles: put the salary rights on
    bool unprotect = false;         // roles: take them off
    QString addRole;                // roles: the login role made a member
    bool admin = false;             // roles --add: of the administrators too
};

// One run of a command: the options and the arguments after its name.
struct Invocation {
    Options options;
    QStringList arguments;
};

// How many arguments a command takes after its name.
struct Arguments {
    int least = 0;
    int most = 0;
};

struct Command {
    const char* name;
    Arguments arguments;
    // Writes to standard out and error; gives the exit code, or throws
    // db::Error (or another std::exception) for a failure, which the binary
    // writes as "varorer-db: <text>" with exit code 1.
    int (*run)(const Invocation& invocation);
    // The help's line: the synopsis, then the description, its lines
    // separated by "\n".
    const char* synopsis;
    const char* description;
    // Draws (the demo's portraits): runs with a windowless Gui object.
    bool drawing = false;
};

// Every command, in the order of the help.
std::span<const Command> Commands();
// The command of that name; nullptr for none.
const Command* FindCommand(QStringView name);

}  // namespace tools
