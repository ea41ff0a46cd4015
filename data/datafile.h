#pragma once

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "data/suitestate.h"
#include "data/workingday.h"
#include "db/datasource.h"
#include "db/engine.h"
#include "db/session.h"
#include "db/table.h"

namespace data {

// What the login gives the connection: the typed password, which a network
// server checks with the login name. Kept in memory only.
struct LoginResult {
    QString password;
};
using ShowLoginFunction = std::function<bool(LoginResult*)>;

// The data module: the comms engine, the session, the suite's tables with
// their data sources, and the auto-close timer. Its creation logs in,
// connects to the database and opens the table set.
class TDataFiler : public QObject {
  public:
    TDataFiler();
    ~TDataFiler() override;

    // The creation handler: login (unless automatic), engine, session, the
    // local alias, the table set, the working-time values. A failure of the
    // first two connection steps ends the process with its error number
    // (env::TableError::ServerCannotClose or ServerNotFound).
    void DataFilerCreate(const QStringList& arguments, const ShowLoginFunction& showLogin);
    void DataFilerDestroy();

    // `shown`, the table a window shows, is opened with the set even when
    // its area is not one the set opens (Ctrl+F11 in that window).
    void OpenAllFiles(db::Table* shown = nullptr);
    void CloseAllFiles();
    void SjekkAutoTimer();
    void FileTimerTimer();

    db::Engine& StavhallEngine() { return m_engine; }
    db::Session& Serversession() { return m_session; }
    QTimer& FileTimer() { return m_timer; }

    // The table objects by their names ("PersonTable"), in the declared order.
    db::Table& table(const QString& objectName);
    db::DataSource& dataSource(const QString& objectName);
    const std::vector<std::unique_ptr<db::Table>>& tables() const { return m_tables; }
    db::Table& PersonTable() { return table(QStringLiteral("PersonTable")); }
    db::DataSource& PersonDataSource() { return dataSource(QStringLiteral("PersonTable")); }

    // The settings the suite's rules read once: the working day and the
    // current-year filter. Part of the creation; the database tool calls it
    // on its own.
    void LoadRuleSettings();
    // What the rules keep for the whole run.
    SuiteState& State() { return m_state; }

    // The values the time-entry rules use; the working day is read once, by
    // LoadRuleSettings.
    QDate SessionDate;
    WorkingDay Workday;

  private:
    bool connectToServer(const QStringList& arguments, const QString& password);
    void ensureLocalAlias();

    void setProgress(int percent, const QString& text = QString());

    db::Engine m_engine;
    db::Session m_session;
    std::vector<std::unique_ptr<db::Table>> m_tables;
    std::vector<std::unique_ptr<db::DataSource>> m_sources;
    QHash<QString, int> m_byObject;  // lower-case object name -> index
    QTimer m_timer;
    SuiteState m_state;
};

// The program's single data module (nullptr before it exists).
TDataFiler* DataFiler();
void SetDataFiler(TDataFiler* module);

}  // namespace data
