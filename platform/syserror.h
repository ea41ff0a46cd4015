#pragma once

#include <QString>

namespace platform {

// The system's reason for a failed file operation, in Norwegian for the
// failures a user can act on (a full disk, a missing folder, no access);
// the C library's own text for the rest.
QString SystemErrorText(int code);

// Why writing into folder failed when the system gave no reason (Qt's file
// and PDF writers keep errno to themselves): a full disk when the folder's
// file system has no free block left now, else empty.
QString FolderSpaceReason(const QString& folder);

}  // namespace platform
