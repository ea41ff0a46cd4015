#include "net/ftpunit.h"

#include "env/textfil.h"

namespace net {
namespace {

// No transfer is made yet: the caller learns it from the result, the user
// from the log, and no file is touched.
bool notConfigured(const QString& localPath) {
    env::WriteLog(QStringLiteral("FTP: ingen filutveksling er satt opp (") + localPath + u')');
    return false;
}

}  // namespace

bool FtpFetchFile(const QString& localPath) {
    return notConfigured(localPath);
}

bool FtpSendFile(const QString& localPath) {
    return notConfigured(localPath);
}

}  // namespace net
