/*
 * Runs update checks and installs for the main screen, and derives the banner and the settings row
 * from UpdateState. setOnboardingDone starts a repeating timer and also calls scheduledCheck at
 * once; every backend answer returns through checkDone, tagged with a sequence number so only the
 * newest one applies. runUpdateAction moves Idle to Downloading, and installDone moves it on to
 * Ready or Error. Every state change ends in changed(). Backend callbacks hold a weak pointer made
 * from m_self, so answers that arrive after the controller is destroyed are dropped.
 */
#include "views/rules/update_controller.h"

#include <utility>

#include "update/progress.h"

namespace trellan::views {

std::string_view updateStatusName(UpdateStatus status) {
    switch (status) {
        case UpdateStatus::Idle:
            return "idle";
        case UpdateStatus::Downloading:
            return "downloading";
        case UpdateStatus::Ready:
            return "ready";
        case UpdateStatus::Error:
            return "error";
    }
    // Reached only for a value outside the four enumerators, which the switch does not match.
    return "idle";
}

UpdateBannerView updateBanner(const UpdateState& s) {
    // Without a known update the view is empty: no text and no buttons, whatever the status.
    if (!s.knownUpdate) return {};
    switch (s.updateStatus) {
        case UpdateStatus::Idle:
            return {false, "Update available · " + s.knownUpdate->version, "Update", true};
        case UpdateStatus::Downloading:
            // While downloading there is a spinner and a percentage, with no main button and no
            // Later.
            return {
                true, "Downloading update… " + std::to_string(s.updateProgress) + "%", {}, false};
        case UpdateStatus::Ready:
            return {false, "Update installed · restart to finish", "Restart", true};
        case UpdateStatus::Error:
            return {false, "Update failed — download it instead", "Download", true};
    }
    return {};
}

UpdateHooks updateHooks(const UpdateState& s) {
    UpdateHooks hooks;
    if (s.knownUpdate) hooks.version = s.knownUpdate->version;
    hooks.status = s.updateStatus;
    hooks.checkFailed = s.checkFailed;
    // retryAt is filled only while the latest applied check failed and a next check time is known.
    if (s.checkFailed && s.nextCheckAtMs) hooks.retryAt = formatClockTime(*s.nextCheckAtMs);
    return hooks;
}

// m_self is the only owner of the pointer to this, so the callbacks' weak copies expire when the
// controller is destroyed.
UpdateController::UpdateController(update::UpdateBackend& backend, Scheduler& scheduler,
                                   std::string downloadPage, Effects effects)
    : m_backend(backend),
      m_scheduler(scheduler),
      m_downloadPage(std::move(downloadPage)),
      m_effects(std::move(effects)),
      m_self(std::make_shared<UpdateController*>(this)) {}

void UpdateController::setOnboardingDone(bool done) {
    // A false value, or a call after the timer is active, changes nothing, so the schedule starts
    // once and is never stopped here.
    if (!done || m_checks.isActive()) return;
    m_checks.startRepeating(m_scheduler, updateCheckIntervalMs, [this] { scheduledCheck(); });
    scheduledCheck();
}

void UpdateController::scheduledCheck() {
    // After a successful install the timer keeps firing, but no further check is sent.
    if (m_state.updateInstalled) return;
    // Checks run on the repeating timer only, so the next one is always one interval away.
    if (m_effects.wallClockMs) {
        m_nextCheckAtMs =
            m_effects.wallClockMs() + static_cast<std::int64_t>(updateCheckIntervalMs);
    }
    // Sequence numbers start at 1 and rise with each check; checkDone compares them with the last
    // one applied.
    const std::uint64_t sequence = ++m_checksStarted;
    std::weak_ptr<UpdateController*> self = m_self;
    m_backend.check([self, sequence](Result<std::optional<update::AvailableUpdate>> result) {
        if (auto alive = self.lock()) (*alive)->checkDone(sequence, std::move(result));
    });
}

void UpdateController::checkDone(std::uint64_t sequence,
                                 Result<std::optional<update::AvailableUpdate>> result) {
    // Once an install has succeeded the known update is the one waiting for the restart; an
    // answer that was under way by then must not take it from the screens.
    if (m_state.updateInstalled || sequence < m_checkApplied) return;
    m_checkApplied = sequence;
    if (!result) {
        if (m_effects.warn)
            m_effects.warn("Trellan: update check failed — " + result.error().message);
        // A failed check drops the known update, and the row's retry time comes from the latest
        // scheduled check.
        m_state.knownUpdate.reset();
        m_state.checkFailed = true;
        m_state.nextCheckAtMs = m_nextCheckAtMs;
    } else {
        m_state.knownUpdate = std::move(*result);
        m_state.checkFailed = false;
        m_state.nextCheckAtMs.reset();
    }
    changed();
}

void UpdateController::runUpdateAction() {
    if (!m_state.knownUpdate) return;
    switch (m_state.updateStatus) {
        case UpdateStatus::Downloading:
            return;
        case UpdateStatus::Ready:
            if (m_effects.restartApp) m_effects.restartApp();
            return;
        case UpdateStatus::Error:
            openDownloadPage();
            return;
        case UpdateStatus::Idle:
            break;
    }
    // An installation the backend won't replace falls back to the download page and stays Idle.
    if (!m_backend.canInstall()) {
        openDownloadPage();
        return;
    }
    // Progress is reset so a percentage from an earlier download is never shown.
    m_state.updateProgress = 0;
    m_state.updateStatus = UpdateStatus::Downloading;
    changed();
    // The install works on its own copy: a check during the download may replace the known
    // update without touching the install.
    auto update = std::make_shared<const update::AvailableUpdate>(*m_state.knownUpdate);
    // The tracker is shared by the progress callback only; an event for which it gives no
    // percentage leaves the view unchanged.
    auto progress = std::make_shared<update::DownloadProgress>();
    std::weak_ptr<UpdateController*> self = m_self;
    m_backend.downloadAndInstall(
        *update,
        [self, progress](const update::UpdateProgressEvent& event) {
            auto alive = self.lock();
            if (!alive) return;
            const std::optional<int> percent = progress->onEvent(event);
            UpdateController& c = **alive;
            // Events arriving after the status has left Downloading are ignored, so they can't
            // overwrite Ready or Error.
            if (!percent || c.m_state.updateStatus != UpdateStatus::Downloading) return;
            c.m_state.updateProgress = *percent;
            c.changed();
        },
        [self, update](Result<void> result) {
            if (auto alive = self.lock()) (*alive)->installDone(*update, std::move(result));
        });
}

void UpdateController::installDone(const update::AvailableUpdate& installed, Result<void> result) {
    // Only a completion during Downloading counts; a second one finds Ready or Error and is
    // ignored.
    if (m_state.updateStatus != UpdateStatus::Downloading) return;
    if (!result) {
        if (m_effects.warn)
            m_effects.warn("Trellan: update install failed — " + result.error().message);
        m_state.updateInstalled = false;
        m_state.updateStatus = UpdateStatus::Error;
    } else {
        m_state.updateInstalled = true;
        m_state.updateStatus = UpdateStatus::Ready;
        // A check that failed during the download cleared the known update; the installed
        // release is what waits for the restart, so the screens keep offering it.
        if (!m_state.knownUpdate) m_state.knownUpdate = installed;
    }
    changed();
}

void UpdateController::openDownloadPage() {
    // The same pattern check as every link the program opens; a failure to open is ignored.
    if (!isPermittedUrl(m_downloadPage) || !m_effects.openUrl) return;
    static_cast<void>(m_effects.openUrl(m_downloadPage));
}

void UpdateController::dismissBanner() {
    // A repeated dismissal returns before changed(), so listeners hear of it only once.
    if (m_state.bannerDismissed) return;
    m_state.bannerDismissed = true;
    changed();
}

void UpdateController::changed() {
    if (m_effects.changed) m_effects.changed();
}

}  // namespace trellan::views
