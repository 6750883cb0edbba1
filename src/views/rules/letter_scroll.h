#pragma once
// The onboarding letter's auto-scroll over a manual clock.

namespace trellan::views {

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

}  // namespace trellan::views
