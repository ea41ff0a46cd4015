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

    // Reads the whole file (missing or unreadable: an empty store).
    void open(const QString& path);
    // Writes the store to its file. A file that exists and is read-only is not
    // written (false); any other failure shows an error box and keeps the
    // content. The new content is written to a temporary file in the same
    // folder and renamed over the old one, so a file is never half-written.
    bool flush();
    void release();
    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }

    QString section() const { return m_section; }
    void setSection(const QString& name);

    QString readString(const QString& key) const;
    void writeString(const QString& key, const QString& value);
    bool hasKey(const QString& key) const;

    IniDocument& document() { return m_document; }
    const IniDocument& document() const { return m_document; }

private:
    QString m_path;
    QString m_section = QStringLiteral("STANDARD");
    IniDocument m_document;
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
void UseUserSettings();
void UseMainSettings();
// Opens the store anew on a path: flush, release, open (the login dialog and
// the FTP exchange re-open it on a changed main file).
void ReopenSettings(const QString& path);

// The user name: upper case; "--user", else the host's user, else "BRUKER".
QString CurrentUserName();
void SetCurrentUserName(const QString& name);
QString ReadStoredUserName();
void ResetCachedUserName();  // tests

QString ReadDatabaseAlias();
int ReadLastAccountIn();  // throws std::invalid_argument on a value that is no number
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
