#pragma once
// The onboarding welcome step's timeline as plain numbers: every animated value at a moment.

#include <string_view>
#include "views/rules/easing.h"

namespace trellan::views {

inline constexpr std::string_view kWelcomeTitle = "Welcome to Trellan";

struct WelcomeTiming {
    static constexpr double logoMs = 3400;        // logo zoom, glyph grow and glow
    static constexpr double logoHoldShare = 0.6;  // the logo waits at full size for this share
    static constexpr double logoDrawnPx = 1080;   // drawn at this size ...
    static constexpr double logoRestPx = 72;      // ... and scaled down to rest at this one
    static constexpr double glyphStartScale = 0.238;
    static constexpr double glowInShare = 0.08;  // glow fully on by 8 % of the logo's time
    static constexpr double glowOutShare = 0.5;  // and fading from half-way
    static constexpr double curveStartMs = 400;
    static constexpr double curveMs = 1100;
    static constexpr double barStartMs = 1500;
    static constexpr double barMs = 600;
    static constexpr double barPeakShare = 0.6;  // the bar overshoots to +1 px here
    static constexpr double barStartOffsetPx = -6;
    static constexpr double barPeakOffsetPx = 1;
    static constexpr double typingStartMs = 3550;
    static constexpr double typingStepMs = 70;
    static constexpr double caretBlinkMs = 350;  // on for this long, then off as long
    static constexpr double lineStartMs = 5100;
    static constexpr double lineMs = 700;
    static constexpr double buttonsStartMs = 5600;
    static constexpr double buttonsMs = 750;
    static constexpr double riseOffsetPx = 8;  // the line and buttons rise from this far down
    // The last value settles here; after it every frame is the resting one.
    static constexpr double totalMs = buttonsStartMs + buttonsMs;
};

// A rise-in: opacity 0 -> 1 while the item climbs from `riseOffsetPx` below to its place.
struct RiseIn {
    double opacity = 0;
    double offsetYPx = 0;  // down is positive
};

// Every animated value of the welcome step at one moment.
struct WelcomeFrame {
    // How much of the offset from the logo's resting place to the window centre is still
    // applied: 1 (centred) -> 0 (at rest).
    double logoOffsetFraction = 0;
    double logoScale = 0;   // of the 1080 px drawing: 1 -> 1/15
    double logoSizePx = 0;  // 1080 -> 72
    double glyphScale = 0;  // curve and bar: 0.238 -> 1
    double glowOpacity = 0;
    double curveOpacity = 0;
    double barOpacity = 0;
    double barOffsetXPx = 0;    // right is positive
    int typedChars = 0;         // of kWelcomeTitle: the first at 3.55 s, then one every 70 ms
    bool caretVisible = false;  // blinking while typing, gone once the title is complete
    RiseIn line;                // "Runs on-device, works offline, no data collected."
    RiseIn buttons;             // the button area
};

// The frame `elapsedMs` after the animation (re)started. Before 0 it is the first frame;
// from WelcomeTiming::totalMs on, and always with reduced motion, the resting one (title
// complete, no caret).
WelcomeFrame welcomeFrame(double elapsedMs, Motion motion);

// When the welcome animation starts over: once, 500 ms after the step is shown, and on every
// window resize within the first 2.5 s after it was shown. Each restart measures the logo's
// offset afresh.
struct WelcomeRestartRule {
    static constexpr double restartAtMs = 500;
    static constexpr double resizeWindowMs = 2500;
};

// The welcome step's clock over a monotonic time in ms supplied by the caller.
class WelcomeClock {
public:
    void shown(double nowMs);
    // A resize of the window. True when it restarts the animation.
    bool resized(double nowMs);
    struct Tick {
        double elapsedMs = 0;    // for welcomeFrame
        bool restarted = false;  // the animation started over: measure the offset again
    };
    Tick tick(double nowMs);

private:
    void applyDueRestart(double nowMs);

    double m_shownMs = 0;
    double m_startMs = 0;
    bool m_shown = false;
    bool m_restartedOnce = false;
    bool m_restartPending = false;
};

}  // namespace trellan::views
