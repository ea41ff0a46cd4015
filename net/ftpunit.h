#pragma once

#include <QString>

// The exchange of settings files with the configuration server. The server
// and its credentials are the exchange's own stored settings.
namespace net {

// Fetches the file of this name from the configuration server and puts it
// at localPath; false when nothing was fetched (the reason is logged).
bool FtpFetchFile(const QString& localPath);
// Sends the file at localPath to the configuration server; false when
// nothing was sent (the reason is logged).
bool FtpSendFile(const QString& localPath);

}  // namespace net
