#pragma once

#include <QString>

#include "env/inifile.h"

// The settings store: the content of one INI file in memory at a time, one
// current section, typed reads and writes. Nothing reaches the disk until
// a flush.
namespace env {

class SettingsStore {
  public:
    static constexpr int kMaxSectionLength = 63;
    // Keys and values of the typed operations; the file itself keeps texts of
    // any length whole.
    static constexpr int kMaxTextLength = 255;

    // Reads the whole file (missing or unreadable: an empty store). A file
    // that has not changed since this store last read or wrote it is not read
    // again (see IniFileCache). Temporary files that interrupted flushes left
    // in the file's folder are removed first.
    void open(const QString& path);
    // Writes the store to its file (WriteFileSafely): to a temporary file in
    // the same folder renamed over the old one, so a file is never
    // half-written, or in place when the folder refuses a temporary file. A
    // file that exists and is read-only is not written (false). A link that
    // another user could have planted is not written through (false, a log
    // line, no box). Any other failure shows an error box with the system's
    // message (false). The content stays in memory in every case.
    bool flush();
    void release();
    // Forgets the documents kept of files read before (tests).
    void forgetReadFiles() { m_files.clear(); }
    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }

    QString section() const { return m_section; }
    void setSection(const QString& name);

    // Keys are cut to 255 characters, and so are the value written and the
    // value read. A key or section the file could not hold is not written: a
    // log line says why.
    QString readString(const QString& key) const;
    void writeString(const QString& key, const QString& value);
    bool hasKey(const QString& key) const;

    IniDocument& document() { return m_document; }
    const IniDocument& document() const { return m_document; }

  private:
    QString m_path;
    QString m_section = QStringLiteral("STANDARD");
    IniDocument m_document;
    IniFileCache m_files;
    bool m_open = false;
};

SettingsStore& Settings();

// The typed operations, all in the current section.
QString ReadSettingString(const QString& key);
void WriteSettingString(const QString& key, const QString& value);
bool ReadSettingBool(const QString& key);
void WriteSettingBool(const QString& key, bool value);
int ReadSettingInt(const QString& key);
void WriteSettingInt(const QString& key, int value);
double ReadSettingFloat(const QString& key);
void SetSettingsSection(const QString& name);
void ResetSettingsSection();
QString SettingsSection();
void FlushSettings();
// The file switches: flush the file that is left, release, open the other
// one (read again only when it changed since the store last had it).
void UseUserSettings();
// The current user's own settings file in the settings folder.
QString UserSettingsPath();
void UseMainSettings();
// Opens the store anew on a path: flush, release, open (the login dialog and
// the FTP exchange re-open it on a changed main file).
void ReopenSettings(const QString& path);

// Work in another file or section of the store while the object lives: the
// caller's file and section come back when it goes, on every way out. Leaving
// a file flushes it, as every switch does.
class SettingsScope {
  public:
    enum class File { Current, Main, User };
    // A null section keeps the caller's.
    explicit SettingsScope(File file, const QString& section = QString());
    ~SettingsScope();
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

  private:
    QString m_path;  // empty when the store was not open
    QString m_section;
};

// The user name: upper case; "--user", else the host's user, else "BRUKER".
QString CurrentUserName();
// The login name as it was typed or given, letter case kept: the name a
// database server knows the user by.
QString LoginUserName();
void SetCurrentUserName(const QString& name);
QString ReadStoredUserName();
void ResetCachedUserName();  // tests
// Tests: the store released, its section "STANDARD", nothing cached.
void ResetSettingsForTests();

QString ReadDatabaseAlias();
// Throws std::invalid_argument, its text Norwegian UTF-8, on a value that is no number.
int ReadLastAccountIn();
void WriteLastAccountIn(int number);
void WriteLastAccountOut(int number);

// The form's placement; a form is anything with a geometry, supplied by the
// caller so this layer needs no widgets.
struct Placement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
void SaveWindowPlacement(const Placement& current, const QString& name, const QString& extra);
// Returns the placement to apply given the current one and the screen size;
// *extra receives "Diverse" cut to maxExtra characters.
Placement RestoreWindowPlacement(const Placement& current, int screenWidth, int screenHeight,
                                 const QString& name, QString* extra, int maxExtra);

}  // namespace env
