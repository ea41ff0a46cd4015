#pragma once

#include <QString>

namespace platform {

// An environment variable as text; empty when unset. USERNAME, which Linux
// does not set, falls back to USER and then to the password database.
QString environmentVariable(const QString& name);

}  // namespace platform

namespace platform {
// Without TZ, every local time conversion asks the system again whether
// /etc/localtime changed, a system call per date read. Pointing TZ at the
// same file once keeps the answers and drops the calls. Call at start,
// before any thread.
void SettleLocalTimeZone();
}  // namespace platform
