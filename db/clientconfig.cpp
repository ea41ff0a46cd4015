#include "db/clientconfig.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "db/engine.h"
#include "db/types.h"
#include "env/inifile.h"
#include "platform/paths.h"

namespace db {
namespace {

const QString kClient = QStringLiteral("Client");
const QString kAliases = QStringLiteral("Aliases");

env::IniDocument load() {
    QFile file(ClientConfigPath());
    if (!file.open(QIODevice::ReadOnly)) return env::IniDocument();
    return env::IniDocument::parse(file.readAll());
}

void save(const env::IniDocument& doc) {
    const QString path = ClientConfigPath();
    QDir().mkpath(platform::folderOf(path));
    QSaveFile file(path);
    const QByteArray bytes = doc.serialize();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw Error(QStringLiteral("Kan ikke skrive klientoppsettet ") + path + QStringLiteral(": ") + file.errorString());
    }
}

void write(const QString& section, const QString& key, const QString& value) {
    env::IniDocument doc = load();
    doc.setValue(section, key, value);
    save(doc);
}

}  // namespace

QString ClientConfigPath() { return platform::configFolder() + QStringLiteral("/Tarvenor/ffclient.ini"); }

QStringList FFClientConfigGetProtocolNames() {
    return {QString::fromLatin1(kSingleUser), QString::fromLatin1(kTcpIp), QString::fromLatin1(kIpxSpx)};
}

QString FFClientConfigReadProtocol() {
    const QString stored = load().value(kClient, QStringLiteral("Protocol"));
    for (const QString& name : FFClientConfigGetProtocolNames()) {
        if (name.compare(stored, Qt::CaseInsensitive) == 0) return name;
    }
    return QString::fromLatin1(kSingleUser);
}

QString FFClientConfigReadServerName() { return load().value(kClient, QStringLiteral("ServerName")); }

void FFClientConfigWriteServerName(const QString& name) { write(kClient, QStringLiteral("ServerName"), name); }

void FFClientConfigWriteProtocolName(const QString& name) {
    if (!FFClientConfigGetProtocolNames().contains(name)) throw Error(QStringLiteral("Ukjent protokoll: ") + name);
    write(kClient, QStringLiteral("Protocol"), name);
}

QStringList ClientConfigAliasNames() { return load().keyNames(kAliases); }

QString ClientConfigAliasFolder(const QString& alias) { return load().value(kAliases, alias); }

void ClientConfigWriteAlias(const QString& alias, const QString& folder) {
    write(kAliases, alias, platform::withTrailingSlash(folder));
}

}  // namespace db
