#pragma once
// What the main window shows, as plain rules over the monitor's snapshot: the number on the
// "Today" card, which layers are up, the window's title. QML lays these out; it decides
// nothing itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/monitor_snapshot.h"

namespace trellan::views {

// The score shown on the card: 100 from 98 up, 0 up to 2, else the nearest multiple of 5.
int displayScore(int score);

// The full-window page over the camera screen.
enum class Page { None, Dashboard, Settings, Calibration };
std::string_view windowTitle(Page page);  // "Trellan", "Trellan — Dashboard", ...

// What a screen reader hears of the "Today" card: the shown score and the rows that are off
// ("Posture score 60. Check your head and shoulders."), or that all are fine.
std::string scoreAnnouncement(int shownScore, bool headOk, bool shouldersOk, bool screenOk);

// A key that reached the window itself: no control took it.
enum class WindowKey { Space, Enter, Escape, Other };
// What such a key does. Onboarding owns the keys while it shows: Space and Enter press the
// step's main button and the monitor is never touched. On the camera screen and its pages
// Space pauses or resumes, unless a control has the focus (a slider, a list: it acts on its
// own or not at all); Escape closes the page.
enum class KeyAction { None, TogglePause, ClosePage, PressPrimary };
struct KeyContext {
    bool onboarding = false;      // the first-run flow covers the window
    Page page = Page::None;       // the page over the camera screen
    bool controlFocused = false;  // the focus is on a control, not the window
};
KeyAction keyAction(WindowKey key, const KeyContext& context);

enum class Veil { None, SteppedAway, Paused, TooFar };

// Which layers of the main window are up, bottom to top.
struct MainLayers {
    bool scorePanel = false;
    bool warmingUp = false;
    bool loading = false;  // "Starting your camera…"
    bool page = false;     // the dashboard or settings page
    Veil veil = Veil::None;
    bool controlBar = false;
    bool updateBanner = false;
    bool reconnecting = false;  // "Reconnecting camera…"
    bool onboarding = false;
    bool centerMessage = false;  // the warning, else the notice
    bool confirmation = false;   // "Nice — that's better."
    bool errorScreen = false;
    bool baselinePrompt = false;  // "Let's set your baseline"
    bool calibration = false;
    bool storeError = false;  // the store could not be opened: over everything, onboarding too
    bool operator==(const MainLayers&) const = default;
};

struct MainScreenInputs {
    Page page = Page::None;
    bool updateKnown = false;      // an update is available
    bool bannerDismissed = false;  // "Later" was chosen
    bool baselinePrompt = false;   // the prompt to set a baseline is wanted
    // Why the store could not be opened, until the user chooses to go on without it; empty
    // when it opened.
    std::string storeProblem;
};

// How the window's own state follows the capture: a capture that starts closes the page and
// the prompt; a good capture that fails while no baseline exists asks for one with the prompt.
MainScreenInputs followCapture(MainScreenInputs inputs, const CaptureView& before,
                               const CaptureView& after);

MainLayers mainLayers(const MonitorSnapshot& snapshot, const MainScreenInputs& inputs);

// The dimming layer's label: "Stepped away", "Pause", "Move a little closer"; empty for none.
std::string_view veilLabel(Veil veil);

// Where the 288 x 222 nudge window goes in a work area (logical pixels): its right edge on
// the area's right edge, its bottom 4 px above the area's bottom.
struct WorkArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
struct Position {
    int x = 0;
    int y = 0;
    bool operator==(const Position&) const = default;
};
Position nudgePosition(const WorkArea& area);
// The same place on a layer-shell output, whose surfaces are anchored to the corner of the
// usable area: the distances from its right and bottom edges.
struct EdgeMargins {
    int right = 0;
    int bottom = 0;
    bool operator==(const EdgeMargins&) const = default;
};
EdgeMargins nudgeEdgeMargins();
// The card inside the nudge window: the only part that takes the pointer, the rest of the
// window being see-through shadow.
struct CardRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const CardRect&) const = default;
};
CardRect nudgeCardRect();
// The card in the window's device pixels at `devicePixelRatio`, grown to whole pixels so that
// no edge of the card stops taking the pointer.
CardRect nudgeInputRect(double devicePixelRatio);

// Where the update banner goes (logical pixels), always centred across the window (or 20 px
// from the left edge when wider than the window allows): 20 px from the top while it stays
// 12 px clear of the Today card; else at the bottom, 12 px above the control buttons (20 px
// from the bottom edge without them), clear of the picture's middle where the face is. The
// card counts wherever the camera screen can show it, the buttons when they show.
//
// The room the placement keeps for it, whatever its text: its states differ in width
// ("Downloading update… 42%" is short), and a banner that jumped between the top and the
// bottom as it moved on would be lost.
inline constexpr double kUpdateBannerRoomPx = 500;
struct ScreenBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};
struct BannerSpot {
    double x = 0;
    double y = 0;
    bool operator==(const BannerSpot&) const = default;
};
BannerSpot updateBannerSpot(double windowWidth, double windowHeight, double bannerWidth,
                            double bannerHeight, std::optional<ScreenBox> todayCard,
                            std::optional<ScreenBox> controls);

// How far the large centred text (a warning or notice) moves down from the window's centre to
// keep 12 px clear of the Today card: a long notice wraps to two lines at the usual window size
// and its centred box would run into the card's bottom. 0 where it stays clear.
double centerMessageDrop(double windowWidth, double windowHeight, double width, double height,
                         std::optional<ScreenBox> todayCard);

// Where the one-time notice goes over the camera screen: placed as the update banner is, for
// its own width (its text does not change while it shows); where another floating pill shows
// on the same side (the update banner, "Reconnecting camera…"), beside it, 8 px away on the
// side away from the window's edge.
BannerSpot noticeSpot(double windowWidth, double windowHeight, double noticeWidth,
                      double noticeHeight, std::optional<ScreenBox> todayCard,
                      std::optional<ScreenBox> controls, const std::vector<ScreenBox>& others);

// The error screen's two sentences, and the label of the button that opens the desktop's
// camera settings where they can help (empty: "Try again" is the one button).
struct ErrorTexts {
    std::string_view title;
    std::string_view detail;
    std::string_view settingsButton;
    bool operator==(const ErrorTexts&) const = default;
};
// For "model-error", "camera-denied" and "not-a-video"; the camera's cause picks what the user
// can do.
ErrorTexts errorTexts(const MonitorSnapshot& snapshot);
// Whether the error screen offers the cameras to choose from (the webcams found and the demo
// video): for every camera problem, so that a machine without a working webcam still reaches
// a picture from inside the window; not for the models.
bool offersCameraChoice(const MonitorSnapshot& snapshot);

// The store error screen: what failed, why (the store's own message) and what going on
// means, and the one button, which goes on without a store.
struct StoreErrorTexts {
    std::string_view title;
    std::string detail;
    std::string_view continueButton;
    bool operator==(const StoreErrorTexts&) const = default;
};
StoreErrorTexts storeErrorTexts(std::string_view problem);

// The calibration overlay's result card: "Baseline saved." and what it means, or why the
// capture failed. Empty outside the result phases.
struct CaptureResultTexts {
    std::string_view headline;
    std::string_view detail;  // empty for an error
    bool error = false;
    bool operator==(const CaptureResultTexts&) const = default;
};
CaptureResultTexts captureResultTexts(const CaptureView& capture);

// The calibration view's buttons and captions, from what has been captured so far.
struct CalibrationPanelTexts {
    std::string_view goodButton;  // "✓ Calibrated", "Recalibrate posture", "Calibrate posture"
    bool goodConfirmed = false;   // the button shows the success look
    std::string_view goodCaption;
    std::string_view slouchButton;
    bool slouchEnabled = false;
    std::string_view slouchCaption;
    bool operator==(const CalibrationPanelTexts&) const = default;
};
CalibrationPanelTexts calibrationPanelTexts(const CaptureView& capture);

}  // namespace trellan::views
