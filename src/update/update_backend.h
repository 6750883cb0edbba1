#pragma once
// What the interface needs from the update service: a check, and a download that verifies and
// installs. The network service implements it; tests give their own.

#include <functional>
#include <optional>

#include "base/result.h"
#include "update/manifest.h"
#include "update/progress.h"

namespace trellan::update {

class UpdateBackend {
public:
    using CheckDone = std::function<void(Result<std::optional<AvailableUpdate>>)>;
    using ProgressSink = std::function<void(const UpdateProgressEvent&)>;
    using InstallDone = std::function<void(Result<void>)>;

    virtual ~UpdateBackend() = default;

    // Both return at once. The callbacks run later on the caller's thread (its event loop):
    // the progress events in order, `done` once and last.
    virtual void check(CheckDone done) = 0;
    virtual void downloadAndInstall(const AvailableUpdate& update, ProgressSink progress,
                                    InstallDone done) = 0;

    // False for an installation this program must not replace (one the package manager
    // owns): its update action opens the download page instead.
    virtual bool canInstall() const = 0;
};

}  // namespace trellan::update
