/*
 * Implements update::UpdateBackend by recording instead of acting. check queues its callback and,
 * given a clock, the monotonic time of the call; downloadAndInstall stores the update with its
 * progress and done callbacks; canInstall returns the installable flag. Tests then answer the
 * oldest pending check with answerCheck, offer or offerNothing, and drive the newest install with
 * progress or finish.
 */
#pragma once
// An update service for tests: it holds every request until the test answers it, as the
// network service answers later from its event loop.

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "monitor/clock.h"
#include "update/manifest.h"
#include "update/update_backend.h"

namespace trellan::views::testing {

inline update::AvailableUpdate release(std::string version) {
    update::AvailableUpdate u;
    u.currentVersion = "0.6.0";
    u.version = std::move(version);
    // The download address is derived from the version, so each release gets its own.
    u.url = "https://example.org/trellan-" + u.version + ".tar.gz";
    u.signature = "c2lnbmF0dXJl";
    return u;
}

class FakeUpdateService final : public update::UpdateBackend {
public:
    struct Install {
        update::AvailableUpdate update;
        ProgressSink progress;
        InstallDone done;
    };

    explicit FakeUpdateService(const Clock* clock = nullptr) : m_clock(clock) {}

    void check(CheckDone done) override {
        // Without a clock no times are recorded.
        if (m_clock) checkTimes.push_back(m_clock->monotonicMs());
        pendingChecks.push_back(std::move(done));
    }
    void downloadAndInstall(const update::AvailableUpdate& update, ProgressSink progress,
                            InstallDone done) override {
        installs.push_back({update, std::move(progress), std::move(done)});
    }
    bool canInstall() const override { return installable; }

    // Answers the oldest check still open.
    void answerCheck(Result<std::optional<update::AvailableUpdate>> result) {
        // Needs at least one pending check. The callback is moved out and popped before it runs,
        // so pendingChecks no longer holds it during the call.
        CheckDone done = std::move(pendingChecks.front());
        pendingChecks.pop_front();
        done(std::move(result));
    }
    void offer(const std::string& version) {
        answerCheck(std::optional<update::AvailableUpdate>(release(version)));
    }
    void offerNothing() { answerCheck(std::optional<update::AvailableUpdate>{}); }

    // The newest install.
    void progress(const update::UpdateProgressEvent& event) { installs.back().progress(event); }
    // Needs at least one recorded install; earlier installs are never finished through this.
    void finish(Result<void> result) { installs.back().done(std::move(result)); }

    bool installable = true;
    std::deque<CheckDone> pendingChecks;
    std::vector<double> checkTimes;
    std::vector<Install> installs;

private:
    const Clock* m_clock;
};

}  // namespace trellan::views::testing
