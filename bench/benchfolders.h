#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <initializer_list>

namespace bench {

// Nothing of the user's: APPDATA, HOME and the XDG folders (settings, the
// client configuration, the databases) below the bench's own folder, with
// the extra subfolders it asks for.
inline void UsePrivateFolders(const QString& root, std::initializer_list<const char*> extra = {}) {
    const struct {
        const char* variable;
        const char* sub;
    } folders[] = {{"APPDATA", "/appdata"},
                   {"HOME", "/home"},
                   {"XDG_CONFIG_HOME", "/xdgconfig"},
                   {"XDG_DATA_HOME", "/xdgdata"},
                   {"XDG_CACHE_HOME", "/xdgcache"}};
    for (const auto& f : folders) {
        QDir().mkpath(root + QLatin1String(f.sub));
        qputenv(f.variable, QFile::encodeName(root + QLatin1String(f.sub)));
    }
    for (const char* sub : extra) QDir().mkpath(root + QLatin1String(sub));
}

}  // namespace bench
