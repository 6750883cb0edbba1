/*
 * Turns the monitor's snapshot and the window's own inputs into plain decisions for the QML: which
 * layers show, which texts they carry, where floating pills sit and what a key does. mainLayers is
 * the centre: it derives a camera-screen flag from running status, no page and finished
 * onboarding, and most layers hang off that flag. followCapture updates the inputs from a change
 * between two capture views, before mainLayers reads them. The placement functions share
 * floatingSpot and the 12 px clearance, and the nudge functions derive the nudge window's place
 * and card from MonitorTiming constants. No function here keeps state.
 */
#include "views/rules/main_screen_rules.h"

#include <algorithm>
#include <vector>

#include <cmath>

#include "monitor/monitor_timing.h"

namespace trellan::views {

// Inside 0 to 100 the two pins match what rounding gives anyway (98/5 = 19.6 rounds to 20, so
// 100), so in that range they act only as clamps; outside it they matter, turning 105 into 100 and
// -3 into 0 where rounding alone gives 105 and -5. lround rounds halves away from zero: 47 gives
// 9.4, so 45; 48 gives 9.6, so 50; 3 gives 0.6, so 5.
int displayScore(int score) {
    if (score >= 98) return 100;
    if (score <= 2) return 0;
    return static_cast<int>(std::lround(score / 5.0)) * 5;
}

// Page::None, and any value outside the named pages, falls through to the bare program name.
std::string_view windowTitle(Page page) {
    switch (page) {
        case Page::Dashboard:
            return "Trellan — Dashboard";
        case Page::Settings:
            return "Trellan — Settings";
        case Page::Calibration:
            return "Trellan — Calibration";
        case Page::None:
            break;
    }
    return "Trellan";
}

// Each flag is worked out on its own, so several can be true together; the QML stacks them bottom
// to top in MainLayers' field order.
MainLayers mainLayers(const MonitorSnapshot& s, const MainScreenInputs& in) {
    const bool running = s.status == MonitorStatus::Running;
    // The score panel, warm-up, veil, control bar and update banner all need this flag, so none of
    // them shows under a page or during onboarding.
    const bool cameraScreen = running && in.page == Page::None && s.onboardingDone;
    const bool away = s.steppedAway;
    const bool tooFar = s.tooFarActive;
    MainLayers l;
    // The score panel also needs the models loaded and monitoring active, and it needs the user
    // present and near enough, so every veil case hides it.
    l.scorePanel = cameraScreen && s.modelsReady && s.active && !away && !tooFar;
    l.warmingUp = cameraScreen && !s.modelsReady;
    // Depends on the status alone. Because RequestingCamera is not Running, the camera-screen
    // layers are all down while it shows.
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
    // Unlike the camera-screen layers, this one also shows over a page. The update banner below
    // requires no camera trouble, so the two never float together.
    l.reconnecting = running && s.cameraTrouble;
    l.updateBanner = cameraScreen && in.updateKnown && !in.bannerDismissed && !s.cameraTrouble;
    l.onboarding = !s.onboardingDone;
    // The centre message and the confirmation need the user in view but not the camera screen, so
    // they can also show over a page.
    const bool present = !away && !tooFar;
    l.centerMessage = running && s.onboardingDone && present &&
                      (s.coach.warningActive || s.coach.notice.has_value());
    // An active warning outranks the celebration, so the confirmation and the warning's centre
    // message never show together.
    l.confirmation =
        running && s.onboardingDone && present && s.coach.celebrating && !s.coach.warningActive;
    // Depends on the status alone. errorTexts and offersCameraChoice read the same three statuses.
    l.errorScreen = s.status == MonitorStatus::ModelError ||
                    s.status == MonitorStatus::CameraDenied || s.status == MonitorStatus::NotAVideo;
    // The prompt stands back while a capture runs, and the calibration layer takes its place; both
    // wait for onboarding to finish.
    l.baselinePrompt =
        in.baselinePrompt && s.calibration.phase == CapturePhase::Idle && s.onboardingDone;
    l.calibration = s.calibration.phase != CapturePhase::Idle && s.onboardingDone;
    l.storeError = !in.storeProblem.empty();
    return l;
}

// Only the detail is built at run time, from the store's message, a line break and what going on
// means. The title and the button are literals.
StoreErrorTexts storeErrorTexts(std::string_view problem) {
    return {"Trellan can't open the file it keeps your data in.",
            std::string(problem) +
                "\nYou can go on, but your settings, baseline and history will not be kept "
                "after Trellan quits.",
            "Continue without saving"};
}

// Takes the inputs by value and returns the changed copy. Both rules look for a change of phase
// between before and after, so passing the same view twice changes nothing.
MainScreenInputs followCapture(MainScreenInputs in, const CaptureView& before,
                               const CaptureView& after) {
    if (before.phase == CapturePhase::Idle && after.phase != CapturePhase::Idle) {
        in.page = Page::None;
        in.baselinePrompt = false;
    }
    // Only the step into Error counts, so the prompt is set once per failure and not again on each
    // later call while the phase stays Error.
    if (before.phase != CapturePhase::Error && after.phase == CapturePhase::Error &&
        after.mode == CaptureMode::Good && !after.baselineExists) {
        in.baselinePrompt = true;
    }
    return in;
}

// The window's right edge sits on the area's right edge, and its bottom sits nudgeEdgeGap above
// the area's bottom; the area's x and y carry it onto screens that do not start at 0.
Position nudgePosition(const WorkArea& area) {
    return {area.x + area.width - MonitorTiming::nudgeWindowWidth,
            area.y + area.height - MonitorTiming::nudgeWindowHeight - MonitorTiming::nudgeEdgeGap};
}

// The right margin is 0 and the bottom margin is the edge gap, so a layer-shell surface lands
// where nudgePosition puts a normal window.
EdgeMargins nudgeEdgeMargins() {
    return {0, MonitorTiming::nudgeEdgeGap};
}

// The card is inset by the same amount on every side, and its width also gives up the edge gap, so
// its right edge lies the inset plus the gap inside the window.
CardRect nudgeCardRect() {
    constexpr int inset = MonitorTiming::nudgeCardInset;
    return {inset, inset, MonitorTiming::nudgeWindowWidth - 2 * inset - MonitorTiming::nudgeEdgeGap,
            MonitorTiming::nudgeWindowHeight - 2 * inset};
}

// A ratio that is zero, negative, infinite or NaN falls back to 1. Left and top are floored and
// right and bottom ceiled, so the box can only grow: at 1.5 a card edge at logical 13 lands at
// 19.5, which gives 19 as a left edge or 20 as a right edge.
CardRect nudgeInputRect(double devicePixelRatio) {
    const double scale =
        std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
    const CardRect card = nudgeCardRect();
    const int left = static_cast<int>(std::floor(card.x * scale));
    const int top = static_cast<int>(std::floor(card.y * scale));
    const int right = static_cast<int>(std::ceil((card.x + card.width) * scale));
    const int bottom = static_cast<int>(std::ceil((card.y + card.height) * scale));
    return {left, top, right - left, bottom - top};
}

// Veil::None, and any value outside the named veils, gives the empty label.
std::string_view veilLabel(Veil veil) {
    switch (veil) {
        case Veil::SteppedAway:
            return "Stepped away";
        case Veil::Paused:
            return "Pause";
        case Veil::TooFar:
            return "Move a little closer";
        case Veil::None:
            break;
    }
    return "";
}

namespace {

// How far what floats over the camera keeps from the Today card and the buttons.
constexpr double kClearance = 12;

// Centred at the top while `room` stays 12 px clear of the card, else above the buttons.
BannerSpot floatingSpot(double windowWidth, double windowHeight, double width, double height,
                        double room, std::optional<ScreenBox> todayCard,
                        std::optional<ScreenBox> controls) {
    // x centres the pill but stays at least 20 px from the left, so a pill wider than the window
    // runs off the right edge. right is where the reserved room would end if centred, plus the
    // clearance. In a 1000 px window with 500 px of room that is 250 + 500 + 12 = 762: the pill
    // stays at the top for a card starting at 800 and drops for one starting at 700.
    constexpr double kEdge = 20;
    const double x = std::max(kEdge, (windowWidth - width) / 2);
    const double right = std::max(kEdge, (windowWidth - room) / 2) + room + kClearance;
    if (!todayCard || right <= todayCard->left) return {x, kEdge};
    if (!controls) return {x, windowHeight - kEdge - height};
    return {x, controls->top - kClearance - height};
}

}  // namespace

BannerSpot updateBannerSpot(double windowWidth, double windowHeight, double bannerWidth,
                            double bannerHeight, std::optional<ScreenBox> todayCard,
                            std::optional<ScreenBox> controls) {
    // The room is at least kUpdateBannerRoomPx, so the banner's current text cannot change the
    // choice between top and bottom unless the banner grows wider than that room.
    return floatingSpot(windowWidth, windowHeight, bannerWidth, bannerHeight,
                        std::max(bannerWidth, kUpdateBannerRoomPx), todayCard, controls);
}

// The message box is centred in the window. It collides only when its right edge comes within 12
// px of the card's left and its top lies less than 12 px below the card's bottom. The drop brings
// the top to the card's bottom plus 12: with a window 800 high and a message 100 high the top is
// at 350, and a card bottom at 360 gives a drop of 22.
double centerMessageDrop(double windowWidth, double windowHeight, double width, double height,
                         std::optional<ScreenBox> todayCard) {
    if (!todayCard) return 0;
    const double right = (windowWidth + width) / 2;
    const double top = (windowHeight - height) / 2;
    if (right + kClearance <= todayCard->left || top >= todayCard->bottom + kClearance) return 0;
    return todayCard->bottom + kClearance - top;
}

BannerSpot noticeSpot(double windowWidth, double windowHeight, double noticeWidth,
                      double noticeHeight, std::optional<ScreenBox> todayCard,
                      std::optional<ScreenBox> controls, const std::vector<ScreenBox>& others) {
    constexpr double kBeside = 8;
    BannerSpot spot = floatingSpot(windowWidth, windowHeight, noticeWidth, noticeHeight,
                                   noticeWidth, todayCard, controls);
    // atTop is fixed once, from the side floatingSpot chose, so every push goes the same way: down
    // below other pills at the top, up above them at the bottom.
    const bool atTop = spot.y + noticeHeight / 2 < windowHeight / 2;
    // Each move is away from the edge, so moving past one pill never lands back on another.
    for (bool moved = true; moved;) {
        // The pass repeats until nothing moves, because pushing past one box can run into a box
        // checked earlier in the list.
        moved = false;
        // Only y moves and boxes are compared by their vertical extent alone, so a pill at the
        // same height counts even when it sits far to the side.
        for (const ScreenBox& other : others) {
            const bool apart =
                spot.y + noticeHeight + kBeside <= other.top || spot.y >= other.bottom + kBeside;
            if (apart) continue;
            spot.y = atTop ? other.bottom + kBeside : other.top - kBeside - noticeHeight;
            moved = true;
        }
    }
    return spot;
}

ErrorTexts errorTexts(const MonitorSnapshot& s) {
    if (s.status == MonitorStatus::ModelError) {
        // The models travel inside the program: no connection can bring them back, a damaged
        // or partial installation is the likely cause.
        return {"We couldn't load the posture model.",
                "Try again; if it keeps failing, reinstall Trellan."};
    }
    // Only a problem whose source is the camera picks the texts. No problem, or a problem from any
    // other source, is read as Failed and gets the generic sentences below.
    const CameraProblem problem = s.problem && s.problem->source == ProblemSource::Camera
                                      ? s.problem->camera
                                      : CameraProblem::Failed;
    switch (problem) {
        case CameraProblem::NotFound:
            return {"Trellan couldn't find a camera.",
                    "Connect a webcam or choose another camera, then try again."};
        case CameraProblem::Busy:
            return {"Your camera is in use by another app.",
                    "Close the app that is using it, then try again."};
        // Only this case carries a settings-button label; every other case leaves it empty, so
        // "Try again" stays the one button.
        case CameraProblem::Permission:
            return {"Trellan needs camera access to read your posture.",
                    "Allow camera access in your desktop's privacy settings, then try again.",
                    "Open Camera Settings"};
        case CameraProblem::NotAVideo:
            return {"The file chosen as the camera isn't a video.",
                    "Trellan can use a video file or a webcam as its camera: start it with one "
                    "of those, or try again."};
        // These three share the generic wording that follows the switch.
        case CameraProblem::Failed:
        case CameraProblem::Ended:
        case CameraProblem::Stalled:
            break;
    }
    return {"Trellan needs camera access to read your posture.",
            "Check that your camera is connected and free, then try again."};
}

// True for exactly the two camera error statuses; ModelError, the third status that brings up the
// error screen, offers no choice.
bool offersCameraChoice(const MonitorSnapshot& s) {
    return s.status == MonitorStatus::CameraDenied || s.status == MonitorStatus::NotAVideo;
}

// The mode picks the wording only for Done. An Error puts the capture's own message in the
// headline with an empty detail, and Idle and Countdown give all-empty texts with error false.
CaptureResultTexts captureResultTexts(const CaptureView& capture) {
    const bool good = capture.mode == CaptureMode::Good;
    switch (capture.phase) {
        case CapturePhase::Done:
            return good ? CaptureResultTexts{"Baseline saved.", "This posture is your 100.", false}
                        : CaptureResultTexts{"Slouch recorded.",
                                             "Scoring is now tuned to your range.", false};
        case CapturePhase::Error:
            return {capture.errorMsg, {}, true};
        case CapturePhase::Idle:
        case CapturePhase::Countdown:
            break;
    }
    return {};
}

CalibrationPanelTexts calibrationPanelTexts(const CaptureView& capture) {
    CalibrationPanelTexts t;
    t.goodConfirmed = capture.calibrated;
    // calibrated is checked before baselineExists, so a fresh calibration shows the check mark
    // even though a baseline exists too.
    t.goodButton = capture.calibrated       ? "✓ Calibrated"
                   : capture.baselineExists ? "Recalibrate posture"
                                            : "Calibrate posture";
    t.goodCaption = capture.baselineExists
                        ? "A baseline is set. Recalibrate any time your setup changes."
                        : "No baseline yet — calibrate to start scoring.";
    t.slouchButton = capture.slouchCaptured ? "Re-record your slouch" : "Record your slouch";
    t.slouchEnabled = capture.baselineExists;
    // Until a baseline exists the slouch row is disabled and asks for the good posture first,
    // whatever slouchCaptured says.
    t.slouchCaption = !capture.baselineExists ? "Calibrate your good posture first."
                      : capture.slouchCaptured
                          ? "Slouch recorded — scoring is personalized to your range."
                          : "Not recorded yet — scoring uses standard thresholds.";
    return t;
}

// Joins the off rows without a serial comma: one row gives "Check your head.", two give "your head
// and your shoulders", and three give "your head, your shoulders and your distance from the
// screen".
std::string scoreAnnouncement(int shownScore, bool headOk, bool shouldersOk, bool screenOk) {
    std::string text = "Posture score " + std::to_string(shownScore) + ".";
    std::vector<std::string_view> off;
    if (!headOk) off.push_back("your head");
    if (!shouldersOk) off.push_back("your shoulders");
    if (!screenOk) off.push_back("your distance from the screen");
    if (off.empty()) return text + " Head, shoulders and screen distance look good.";
    text += " Check ";
    for (std::size_t i = 0; i < off.size(); ++i) {
        if (i > 0) text += i + 1 == off.size() ? " and " : ", ";
        text += off[i];
    }
    return text + ".";
}

// While onboarding shows, Space and Enter press the main button only when no control has the
// focus, and no key reaches the pause toggle. Outside onboarding, Escape closes a page even while
// a control has the focus, and Enter does nothing.
KeyAction keyAction(WindowKey key, const KeyContext& c) {
    if (c.onboarding) {
        const bool press = key == WindowKey::Space || key == WindowKey::Enter;
        return press && !c.controlFocused ? KeyAction::PressPrimary : KeyAction::None;
    }
    switch (key) {
        case WindowKey::Escape:
            return c.page != Page::None ? KeyAction::ClosePage : KeyAction::None;
        case WindowKey::Space:
            return c.controlFocused ? KeyAction::None : KeyAction::TogglePause;
        case WindowKey::Enter:
        case WindowKey::Other:
            return KeyAction::None;
    }
    return KeyAction::None;
}

}  // namespace trellan::views
