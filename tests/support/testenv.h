#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

// A private world for one test: temporary APPDATA, HOME, XDG folders, TEMP
// and an empty registry override file, with the process-wide state of the
// environment, the registry and the log cleared. Everything is put back when
// the object goes.
class TempEnvironment {
  public:
    TempEnvironment();
    ~TempEnvironment();
    TempEnvironment(const TempEnvironment&) = delete;
    TempEnvironment& operator=(const TempEnvironment&) = delete;

    QString root() const { return m_dir.path(); }
    QString appData() const { return root() + QStringLiteral("/appdata"); }
    QString home() const { return root() + QStringLiteral("/home"); }
    QString temp() const { return root() + QStringLiteral("/temp"); }
    QString registryFile() const { return root() + QStringLiteral("/registry.ini"); }
    // What the desktop opener was asked to open, one line each: a test that
    // installs no launcher of its own starts no program of the desktop.
    QString desktopOpenerLog() const { return root() + QStringLiteral("/xdg-open.log"); }
    // The settings folder the start-up chooses: APPDATA/Tarvenor/etc/.
    QString etcFolder() const { return appData() + QStringLiteral("/Tarvenor/etc/"); }

    // Sets or unsets a variable for the rest of the test.
    void setVariable(const char* name, const std::optional<QString>& value);
    // Replaces the registry override file and reloads the registry.
    void setRegistry(const QString& text);
    // Opens the settings store on a main file in etcFolder() and turns the log
    // on into root()/test.log, as a start-up would.
    void openSettingsAndLog();
    QString logPath() const { return root() + QStringLiteral("/test.log"); }

  private:
    void installDesktopOpener();
    QTemporaryDir m_dir;
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

class EnvTest : public ::testing::Test {
  protected:
    TempEnvironment m_env;
};

QByteArray ReadFileBytes(const QString& path);
// The file as text lines (CR LF or LF ends, decoded from Windows-1252).
QStringList ReadFileLines(const QString& path);
void WriteFileBytes(const QString& path, const QByteArray& bytes);
// The log lines without their time stamp.
QStringList LogTexts(const QString& path);
// `plain` in its stored form under the key file of another machine (made in
// a settings folder of its own and thrown away), as a settings file fetched
// from that machine holds it.
QString SecretFromAnotherMachine(const QString& plain);

}  // namespace testsupport
