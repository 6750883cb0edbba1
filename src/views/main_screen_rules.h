#pragma once
// What the main window shows, as plain rules over the monitor's snapshot: the number on the
// "Today" card, which layers are up, the window's title. QML lays these out; it decides
// nothing itself.

#include <string_view>

#include "monitor/monitor_snapshot.h"

namespace trellan::views {

// The score shown on the card: 100 from 98 up, 0 up to 2, else the nearest multiple of 5.
int displayScore(int score);

// The full-window page over the camera screen.
enum class Page { None, Dashboard, Settings };
std::string_view windowTitle(Page page);  // "Trellan", "Trellan — Dashboard", ...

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
    bool calibration = false;
    bool operator==(const MainLayers&) const = default;
};

struct MainScreenInputs {
    Page page = Page::None;
    bool updateKnown = false;      // an update is available
    bool bannerDismissed = false;  // "Later" was chosen
};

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

// The error screen's two sentences.
struct ErrorTexts {
    std::string_view title;
    std::string_view detail;
    bool operator==(const ErrorTexts&) const = default;
};
// For "model-error" and "camera-denied"; the camera's cause picks what the user can do.
ErrorTexts errorTexts(const MonitorSnapshot& snapshot);

}  // namespace trellan::views
