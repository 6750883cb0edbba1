/*
 * Turns the monitor's snapshot and the window's own inputs into what the main window shows: the
 * rounded card score, the title for each page, and which layers are up. These functions keep no
 * state, so callers simply call them again whenever the snapshot or the inputs change.
 */
#include "views/main_screen_rules.h"

#include <cmath>

namespace trellan::views {

int displayScore(int score) {
    if (score >= 98) return 100;
    if (score <= 2) return 0;
    // Rounds to the nearest multiple of 5, for example 47 gives 9.4, then 9, then 45, and 48 gives
    // 9.6, then 10, then 50; an integer over 5 never lands on .5.
    return static_cast<int>(std::lround(score / 5.0)) * 5;
}

std::string_view windowTitle(Page page) {
    switch (page) {
        case Page::Dashboard:
            return "Trellan — Dashboard";
        case Page::Settings:
            return "Trellan — Settings";
        case Page::None:
            break;
    }
    // Page::None, and any value not listed in the switch, gets the bare name.
    return "Trellan";
}

MainLayers mainLayers(const MonitorSnapshot& s, const MainScreenInputs& in) {
    const bool running = s.status == MonitorStatus::Running;
    // The camera screen needs the monitor running, no page open and onboarding finished; most
    // layers below require it.
    const bool cameraScreen = running && in.page == Page::None && s.onboardingDone;
    const bool away = s.steppedAway;
    const bool tooFar = s.tooFarActive;
    MainLayers l;
    l.scorePanel = cameraScreen && s.modelsReady && s.active && !away && !tooFar;
    l.warmingUp = cameraScreen && !s.modelsReady;
    l.loading = s.status == MonitorStatus::RequestingCamera;
    l.page = running && in.page != Page::None;
    if (cameraScreen) {
        // One veil at a time: stepped away over paused over too far.
        if (away) {
            l.veil = Veil::SteppedAway;
        } else if (!s.active) {
            l.veil = Veil::Paused;
        } else if (tooFar) {
            l.veil = Veil::TooFar;
        }
    }
    l.controlBar = cameraScreen;
    l.reconnecting = running && s.cameraTrouble;
    l.updateBanner = cameraScreen && in.updateKnown && !in.bannerDismissed && !s.cameraTrouble;
    l.onboarding = !s.onboardingDone;
    const bool present = !away && !tooFar;
    // Unlike the score panel, this does not require cameraScreen, so the message can still show
    // while a page is open.
    l.centerMessage = running && s.onboardingDone && present &&
                      (s.coach.warningActive || s.coach.notice.has_value());
    l.confirmation =
        running && s.onboardingDone && present && s.coach.celebrating && !s.coach.warningActive;
    // The error screen depends only on status, not on running or onboarding.
    l.errorScreen =
        s.status == MonitorStatus::ModelError || s.status == MonitorStatus::CameraDenied;
    l.calibration = s.calibration.phase != CapturePhase::Idle && s.onboardingDone;
    return l;
}

}  // namespace trellan::views
