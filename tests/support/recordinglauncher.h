#pragma once

#include <QList>
#include <QString>

#include "platform/launcher.h"

namespace testsupport {

// Records launches instead of starting anything; installed while it lives.
class RecordingLauncher final : public platform::Launcher {
  public:
    struct Launch {
        QString file;
        QString parameters;
        QString folder;
    };
    RecordingLauncher() { platform::setLauncher(this); }
    ~RecordingLauncher() override { platform::setLauncher(nullptr); }
    bool launch(const QString& file, const QString& parameters, const QString& folder) override;
    QList<Launch> launches;
};

}  // namespace testsupport
