#pragma once

#include <QString>

namespace platform {

// An environment variable as text; empty when unset. USERNAME, which Linux
// does not set, falls back to USER and then to the password database.
QString environmentVariable(const QString& name);

}  // namespace platform
