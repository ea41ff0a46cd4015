#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchdata.h"
#include "db/tabledef.h"

// The backends' own C APIs, without the client layer: for loading the data
// fast and as the reference figures the layer is measured against.
// Statements use "?" for parameters on both backends.
namespace bench {

struct ScanTotals {
    qint64 rows = 0;
    double hours = 0;  // the sum of one number column
    qint64 days = 0;   // the sum of one date column's day numbers (whole days)
};

class RawDb {
  public:
    virtual ~RawDb() = default;
    // "sqlite3 C API", "libpq".
    virtual QString apiName() const = 0;
    virtual void execute(const QString& sql) = 0;
    // Writes rows 0..count-1 into the stored table in one transaction, with
    // the hidden revision 1 and the row id left to the backend.
    virtual void bulkLoad(const db::TableDef& def, RowMaker& rows) = 0;
    // Runs the query and reads every column of every row; numberColumn and
    // dateColumn are summed.
    virtual ScanTotals scan(const QString& sql, int numberColumn, int dateColumn) = 0;
    // A query of one integer.
    virtual qint64 count(const QString& sql, const std::vector<Cell>& params) = 0;
    // Prepares a query of one text parameter, then runs it once per key,
    // reading every column of the first row each gives: the seconds of each
    // run (the preparing not counted).
    virtual std::vector<double> seekEach(const QString& sql,
                                         const std::vector<std::string>& keys) = 0;
    // Runs one prepared statement once per row, each in its own transaction.
    virtual void insertEach(const QString& sql, const std::vector<std::vector<Cell>>& rows) = 0;
    // Brings the planner's statistics up to date after a load.
    virtual void analyze(const QString& table) = 0;
};

// The database file with the client layer's own settings (WAL, synchronous
// NORMAL).
std::unique_ptr<RawDb> openSqlite(const QString& file);
std::unique_ptr<RawDb> openPostgres(const QString& host, int port, const QString& database,
                                    const QString& user, const QString& password);

// Day numbers since 30.12.1899 of a calendar day.
qint64 dayNumberOf(const QDate& date);

}  // namespace bench
