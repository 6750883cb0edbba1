#pragma once
// The update controller of the main screen: when to ask the update service for a release,
// what the user's update action does in each state, and what the banner and the settings row
// show. Plain C++: the service, the timers, the restart and the link opener come in from
// outside, so tests drive hours of schedule with a manual scheduler and a fake service.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "monitor/scheduler.h"
#include "update/manifest.h"
#include "update/update_backend.h"
#include "views/rules/settings_rules.h"

namespace trellan::views {

// Six hours between scheduled checks: often enough that a running program hears of a release
// the same day, rare enough that an endpoint of static files is never a load.
inline constexpr double updateCheckIntervalMs = 360.0 * 60 * 1000;

struct UpdateState {
    // The newest release the latest applied check found; none when it found none or failed.
    std::optional<update::AvailableUpdate> knownUpdate;
    UpdateStatus updateStatus = UpdateStatus::Idle;
    int updateProgress = 0;  // the download percentage shown, 0–99
    bool updateInstalled = false;
    bool bannerDismissed = false;  // "Later" was pressed in this run
    bool checkFailed = false;      // the latest applied check failed
    // When the next scheduled check runs (epoch ms); none without a wall clock.
    std::optional<std::int64_t> nextCheckAtMs;
};

// "idle", "downloading", "ready", "error".
std::string_view updateStatusName(UpdateStatus status);

// The banner's content for a state; it says nothing about whether the banner shows (that is
// `mainLayers`). `mainButton` empty means no buttons at all ("downloading").
struct UpdateBannerView {
    bool spinner = false;  // the spinner instead of the download arrow
    std::string text;
    std::string_view mainButton;  // "Update", "Restart", "Download" or empty
    bool later = false;           // the "Later" button
    bool operator==(const UpdateBannerView&) const = default;
};
UpdateBannerView updateBanner(const UpdateState& state);

// The settings row's inputs: the known version and the status.
UpdateHooks updateHooks(const UpdateState& state);

class UpdateController {
public:
    struct Effects {
        std::function<void()> restartApp;  // the shell's restart; failures are its own
        // Opens an address outside the program; false when nothing could open it.
        std::function<bool(std::string_view url)> openUrl;
        // The two console warnings, "Trellan: update check failed — …" and the install one.
        std::function<void(std::string_view line)> warn;
        // After every change of `state()`.
        std::function<void()> changed;
        // Epoch milliseconds now, to tell the user when the next check runs; empty: not told.
        std::function<std::int64_t()> wallClockMs;
    };

    // `downloadPage` is the maker's download page, opened after a failed install and for an
    // installation the program must not replace; an address `isPermittedUrl` refuses is
    // never opened. `backend` and `scheduler` must outlive the controller; the backend's
    // callbacks that arrive after it is gone are dropped.
    UpdateController(update::UpdateBackend& backend, Scheduler& scheduler, std::string downloadPage,
                     Effects effects);
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    // The start condition. The first time it is true the schedule begins: a check now and one
    // every `updateCheckIntervalMs` for the controller's life. Later calls change nothing.
    void setOnboardingDone(bool done);

    // The banner's main button and the settings row's button.
    // - no known update, or downloading: nothing;
    // - ready: restart;
    // - error: open the download page (the status stays "error");
    // - idle: download and install with progress, or, for an installation the service must
    //   not replace, open the download page.
    void runUpdateAction();

    // "Later": the banner stays hidden for the rest of the run.
    void dismissBanner();

    const UpdateState& state() const { return m_state; }
    bool checksStarted() const { return m_checks.isActive(); }

private:
    void scheduledCheck();
    void checkDone(std::uint64_t sequence, Result<std::optional<update::AvailableUpdate>> result);
    void installDone(const update::AvailableUpdate& installed, Result<void> result);
    void openDownloadPage();
    void changed();

    update::UpdateBackend& m_backend;
    Scheduler& m_scheduler;
    std::string m_downloadPage;
    Effects m_effects;
    UpdateState m_state;
    Timer m_checks;
    // Checks have no time limit, so answers may come out of order: an older check's answer
    // never overwrites a newer one's.
    std::uint64_t m_checksStarted = 0;
    std::uint64_t m_checkApplied = 0;
    std::optional<std::int64_t> m_nextCheckAtMs;  // as of the latest scheduled check
    // Callbacks hold a weak view of this, so a late answer finds the controller gone.
    std::shared_ptr<UpdateController*> m_self;
};

}  // namespace trellan::views
