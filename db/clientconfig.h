#pragma once

#include <QString>
#include <QStringList>

// The client configuration of the database layer: the protocol and server
// name the client uses, and the local aliases ("Single User" databases by
// name and folder). Kept in a small INI file in the user's configuration
// folder; a write that fails throws db::Error, which the caller reports.
namespace db {

// The protocol names: "Single User", "TCP/IP", "IPX/SPX".
QStringList FFClientConfigGetProtocolNames();
QString FFClientConfigReadProtocol();
QString FFClientConfigReadServerName();
void FFClientConfigWriteServerName(const QString& name);
void FFClientConfigWriteProtocolName(const QString& name);

// The file itself: configFolder()/Tarvenor/ffclient.ini.
QString ClientConfigPath();

// Local aliases: name -> folder of the database file. Names are matched
// without regard to letter case.
QStringList ClientConfigAliasNames();
QString ClientConfigAliasFolder(const QString& alias);
void ClientConfigWriteAlias(const QString& alias, const QString& folder);

}  // namespace db
