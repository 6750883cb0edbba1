#pragma once
// The onboarding's motion as plain numbers, free of any toolkit: the easing curves, the
// welcome step's timeline, the letter's auto-scroll and the confetti of the closing step.
// The QML screens read these; they keep no timing rule of their own.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace trellan::views {

// ---------------------------------------------------------------------------------------------
// Easing

// A CSS-style cubic Bézier timing curve from (0, 0) to (1, 1) through the control points
// (x1, y1) and (x2, y2). x1 and x2 must lie in [0, 1] so that time maps to one value.
struct CubicBezier {
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;
};

inline constexpr CubicBezier kEase{0.25, 0.1, 0.25, 1.0};            // CSS "ease"
inline constexpr CubicBezier kOnboardingEase{0.22, 1.0, 0.36, 1.0};  // fast start, long settle

// The eased progress at `progress` (clamped to [0, 1]; NaN counts as 0), exact to about 1e-7.
double easeAt(const CubicBezier& curve, double progress);

enum class Motion { Full, Reduced };

// ---------------------------------------------------------------------------------------------
// Welcome step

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

// ---------------------------------------------------------------------------------------------
// Letter auto-scroll

struct LetterScrollTiming {
    static constexpr double startDelayMs = 1000;  // after showing, and after the last input
    static constexpr double speedPxPerS = 22;
    static constexpr double stepMs = 16;        // the position moves at most this often
    static constexpr double bottomSlackPx = 1;  // "at the bottom" within this
};

// The letter card's auto-scroll over a manual clock (monotonic ms). Positions are the
// distance in px scrolled from the top of the text. The letter starts at the top. Reduced
// motion does not change it: only the welcome and the letter's chevron keep still then, and
// this scroll is slow and stops at the first touch.
class LetterAutoScroll {
public:
    enum class Phase {
        Hidden,     // not shown yet
        Waiting,    // will start at startAtMs() if the letter is then at the very top
        Scrolling,  // moving down by itself
        Idle,       // the user scrolls by hand, or the bottom was reached
    };

    // The letter appears: auto-scroll is due 1000 ms later.
    void shown(double nowMs);
    // A wheel, touch, mouse-press or key input on the letter: stops the auto-scroll at once;
    // it is due again 1000 ms after this input.
    void userInput(double nowMs);
    // The view moved by something other than this machine (a drag, a flick, the wheel).
    void userScrolledTo(double positionPx);
    // Advances the clock; returns the position to show.
    double tick(double nowMs, double contentHeightPx, double viewHeightPx);

    Phase phase() const { return m_phase; }
    double position() const { return m_positionPx; }
    double startAtMs() const { return m_startAtMs; }

private:
    Phase m_phase = Phase::Hidden;
    double m_positionPx = 0;
    double m_startAtMs = 0;
    double m_lastStepMs = 0;
};

// ---------------------------------------------------------------------------------------------
// Confetti

inline constexpr std::array<std::string_view, 5> confettiColors = {"#c1603c", "#4a8f6b", "#3a6ea5",
                                                                   "#e0a94a", "#8a5ca8"};
inline constexpr int confettiCount = 110;

struct ConfettiTiming {
    static constexpr double defaultWidthPx = 700;  // a box with no size yet
    static constexpr double defaultHeightPx = 560;
    static constexpr double maxPixelRatio = 2;
    static constexpr double gravityPxPerS2 = 460;
    static constexpr double maxStepS = 0.05;  // a slow frame moves the pieces no further
    static constexpr double minRunS = 2;      // the burst never ends before this
};

enum class ConfettiShape { Circle, Rectangle };

// One piece. Positions are the piece's centre in px of the box, y down; speeds in px/s.
struct ConfettiPiece {
    double sizePx = 0;    // 4-7; a circle's diameter, a rectangle's width
    double heightPx = 0;  // a rectangle's: 0.5-0.9 of its size; a circle's: its size
    ConfettiShape shape = ConfettiShape::Circle;
    double x = 0;
    double y = 0;
    double vx = 0;
    double vy = 0;
    std::string_view color;
    double angleRad = 0;
    double spinRadPerS = 0;
    double swayFrequency = 0;  // radians per second of elapsed time
    double swayPhaseRad = 0;
    double swaySpeedPxPerS = 0;
    double delayMs = 0;    // not drawn, nor moved, before this
    double restY = 0;      // the height where it comes to rest
    bool started = false;  // its delay has passed: it is drawn
    bool resting = false;  // it has landed and stays still
};

struct ConfettiBox {
    double widthPx = 0;
    double heightPx = 0;
};
// The canvas box: a side that is not positive and finite takes the 700 x 560 default.
ConfettiBox confettiBox(double widthPx, double heightPx);
// The canvas's pixel density: the screen's, at most 2 (1 when unknown).
double confettiPixelRatio(double devicePixelRatio);

// The confettiCount pieces for a box (see confettiBox), drawn from a std::mt19937 seeded
// with `seed`: the same seed gives the same burst on every platform.
std::vector<ConfettiPiece> spawnConfetti(double widthPx, double heightPx, std::uint32_t seed);

enum class ConfettiProgress { Running, Over };

// One animation frame: `dtS` is the time since the previous frame (capped at 0.05 s; a
// negative or NaN step moves nothing) and `tS` the time since the burst began, both in
// seconds. Over on the first frame after 2 s in which every piece rests; the caller then
// stops drawing and leaves the last picture.
ConfettiProgress stepConfetti(std::vector<ConfettiPiece>& pieces, double dtS, double tS);

}  // namespace trellan::views
