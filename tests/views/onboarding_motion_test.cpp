/*
 * Pins the timing rules behind the onboarding animations: the cubic-Bézier easing, the welcome
 * step's keyframed frame and its restart clock, the letter's auto-scroll, and the confetti burst.
 * Each rule is a function or a small state object driven only by the times, sizes, seeds and
 * inputs the test passes in, so every expectation is a plain number. The state objects are driven
 * in time order: they are shown first, then given user events and ticks, and read after each tick.
 * Confetti is spawned from a seed and stepped frame by frame until the burst reports Over.
 */
#include "views/rules/confetti.h"
#include "views/rules/easing.h"
#include "views/rules/letter_scroll.h"
#include "views/rules/welcome_motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <set>
#include <string_view>
#include <vector>

namespace trellan::views {
namespace {

// NaN and infinity go into every rule to check that bad input is clamped or ignored and never
// spreads into later values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Absolute tolerance for eased values in 0..1; the welcome test scales it up for values measured
// in pixels.
constexpr double kEasingTolerance = 1e-6;
// Also used for speeds and angles in the confetti tests, not only for pixel positions.
constexpr double kPxTolerance = 1e-6;

// Reference values of the two curves, worked out independently by bisection at 50 digits.
constexpr double kEaseAtHalf = 0.802403387585;
// Reused below wherever a stretch eased by kOnboardingEase is half done; kEaseAtHalf plays the
// same part for stretches eased by kEase.
constexpr double kOnboardingAtHalf = 0.961382547804;

// ---------------------------------------------------------------------------------------------
// Easing

TEST(Easing, MatchesReferenceValuesOfBothCurves) {
    // x is the input progress; ease and onboarding are the expected outputs of kEase and
    // kOnboardingEase at that x.
    struct Case {
        double x;
        double ease;
        double onboarding;
    };
    // The onboarding curve rises much faster early on: at 0.1 it already gives about 0.40, against
    // about 0.09 for kEase.
    const Case cases[] = {
        {0.1, 0.094796305716, 0.401096895519}, {0.25, 0.408510591355, 0.764864719059},
        {0.5, kEaseAtHalf, kOnboardingAtHalf}, {0.75, 0.960458978349, 0.996894217325},
        {0.9, 0.994316477485, 0.999839525879},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(easeAt(kEase, c.x), c.ease, kEasingTolerance);
        EXPECT_NEAR(easeAt(kOnboardingEase, c.x), c.onboarding, kEasingTolerance);
    }
}

// Curves whose time axis flattens at one end, where a plain Newton solve stalls. Their exact
// values follow from the curve's formula: for x1 = x2 = 0, x(s) = s^3; for x1 = x2 = 1,
// x(s) = 1 - (1 - s)^3; with y1 = 0, y2 = 1, y(s) = 3(1 - s)s^2 + s^3.
TEST(Easing, SolvesCurvesWithAFlatEnd) {
    // The curve's output at progress x must equal y at the parameter s where x(s) equals x; each
    // case gives that s.
    const auto y = [](double s) { return 3 * (1 - s) * s * s + s * s * s; };
    struct Case {
        const char* name;
        CubicBezier curve;
        double x;
        double s;
    };
    // The cases show the order x1, y1, x2, y2. Worked: on a flat start, x(s) = s^3, so x = 0.512
    // gives s = 0.8. On a flat end, s = 0.1 gives x = 1 - 0.9^3 = 0.271.
    const Case cases[] = {
        {"flat start, early", {0, 0, 0, 1}, 0.001, 0.1},
        {"flat start, late", {0, 0, 0, 1}, 0.512, 0.8},
        {"flat end, early", {1, 0, 1, 1}, 0.271, 0.1},
        {"flat end, late", {1, 0, 1, 1}, 0.999, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(easeAt(c.curve, c.x), y(c.s), kEasingTolerance);
    }
}

// The ends must match exactly, not within tolerance. Progress below 0, or NaN, gives 0; progress
// above 1, or +infinity, gives 1.
TEST(Easing, EndsAreExactAndOutOfRangeProgressIsClamped) {
    for (const CubicBezier& curve : {kEase, kOnboardingEase}) {
        EXPECT_EQ(easeAt(curve, 0), 0);
        EXPECT_EQ(easeAt(curve, 1), 1);
        EXPECT_EQ(easeAt(curve, -0.5), 0);
        EXPECT_EQ(easeAt(curve, 7), 1);
        EXPECT_EQ(easeAt(curve, kNaN), 0);
        EXPECT_EQ(easeAt(curve, kInf), 1);
    }
}

TEST(Easing, LinearIsIdentityAndSymmetricCurvesAreSymmetric) {
    // Control points on the diagonal must return the progress itself.
    const CubicBezier linear{0, 0, 1, 1};
    // A curve symmetric about its midpoint must satisfy f(x) + f(1 - x) = 1 at each of the 101
    // sample points.
    const CubicBezier easeInOut{0.42, 0, 0.58, 1};
    for (int i = 0; i <= 100; ++i) {
        const double x = i / 100.0;
        SCOPED_TRACE(x);
        EXPECT_NEAR(easeAt(linear, x), x, kEasingTolerance);
        EXPECT_NEAR(easeAt(easeInOut, x) + easeAt(easeInOut, 1 - x), 1, kEasingTolerance);
    }
}

TEST(Easing, NeverGoesBackwards) {
    for (const CubicBezier& curve : {kEase, kOnboardingEase}) {
        double previous = 0;
        // 2000 evenly spaced samples. A dip of up to 1e-9 is let through as rounding; anything
        // larger counts as the curve going backwards.
        for (int i = 1; i <= 2000; ++i) {
            const double value = easeAt(curve, i / 2000.0);
            ASSERT_GE(value, previous - 1e-9) << "at " << i / 2000.0;
            previous = value;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Welcome step

using Field = std::function<double(const WelcomeFrame&)>;

// Each Field picks one value out of a frame, so a single case table covers every animated property
// at chosen times.
TEST(WelcomeFrame, EachValueFollowsItsKeyframes) {
    const Field offset = [](const WelcomeFrame& f) { return f.logoOffsetFraction; };
    const Field size = [](const WelcomeFrame& f) { return f.logoSizePx; };
    const Field scale = [](const WelcomeFrame& f) { return f.logoScale; };
    const Field glyph = [](const WelcomeFrame& f) { return f.glyphScale; };
    const Field glow = [](const WelcomeFrame& f) { return f.glowOpacity; };
    const Field curve = [](const WelcomeFrame& f) { return f.curveOpacity; };
    const Field barOpacity = [](const WelcomeFrame& f) { return f.barOpacity; };
    const Field barX = [](const WelcomeFrame& f) { return f.barOffsetXPx; };
    const Field lineOpacity = [](const WelcomeFrame& f) { return f.line.opacity; };
    const Field lineY = [](const WelcomeFrame& f) { return f.line.offsetYPx; };
    const Field buttonsOpacity = [](const WelcomeFrame& f) { return f.buttons.opacity; };
    const Field buttonsY = [](const WelcomeFrame& f) { return f.buttons.offsetYPx; };
    // Worked, logo size: it runs from 1080 px down to 72 px between 2040 and 3400 ms, a span of
    // 1008 px. At 2720 ms that stretch is half done, so the size is 1080 - 1008 ×
    // kOnboardingAtHalf. The glyph runs 0.238 to 1 and the bar runs -6 to 1 px the same way.
    struct Case {
        const char* name;
        double ms;
        Field field;
        double expected;
    };
    // Half-way through a stretch between two keyframes the value has gone the eased share
    // of that stretch, so easing over the whole run instead shows here.
    const Case cases[] = {
        {"logo centred at the start", 0, offset, 1},
        {"logo drawn full size at the start", 0, size, 1080},
        {"logo still centred at 60 %", 2040, offset, 1},
        {"logo still full size at 60 %", 2040, scale, 1},
        {"logo half-way into place", 2720, offset, 1 - kOnboardingAtHalf},
        {"logo size half-way", 2720, size, 1080 - 1008 * kOnboardingAtHalf},
        {"logo at rest at 3.4 s", 3400, offset, 0},
        {"logo 72 px at 3.4 s", 3400, size, 72},
        {"logo scale 1/15 at 3.4 s", 3400, scale, 1.0 / 15},
        {"glyph small at the start", 0, glyph, 0.238},
        {"glyph small at 60 %", 2040, glyph, 0.238},
        {"glyph half-way", 2720, glyph, 0.238 + 0.762 * kOnboardingAtHalf},
        {"glyph full at 3.4 s", 3400, glyph, 1},
        {"glow off at the start", 0, glow, 0},
        {"glow half-way in", 136, glow, kEaseAtHalf},
        {"glow on at 8 %", 272, glow, 1},
        {"glow held", 1200, glow, 1},
        {"glow held to 50 %", 1700, glow, 1},
        {"glow half-way out", 2550, glow, 1 - kEaseAtHalf},
        {"glow off at 3.4 s", 3400, glow, 0},
        {"curve hidden before 0.4 s", 399, curve, 0},
        {"curve half-way", 950, curve, kEaseAtHalf},
        {"curve shown at 1.5 s", 1500, curve, 1},
        {"bar hidden before 1.5 s", 1499, barOpacity, 0},
        {"bar left before 1.5 s", 1499, barX, -6},
        {"bar half-way to its peak", 1680, barOpacity, kOnboardingAtHalf},
        {"bar moving to its peak", 1680, barX, -6 + 7 * kOnboardingAtHalf},
        {"bar opaque at its peak", 1860, barOpacity, 1},
        {"bar 1 px right at its peak", 1860, barX, 1},
        {"bar settling", 1980, barX, 1 - kOnboardingAtHalf},
        {"bar in place at 2.1 s", 2100, barX, 0},
        {"bar stays opaque", 2100, barOpacity, 1},
        {"line hidden before 5.1 s", 5099, lineOpacity, 0},
        {"line 8 px low before 5.1 s", 5099, lineY, 8},
        {"line half-way", 5450, lineOpacity, kEaseAtHalf},
        {"line rising", 5450, lineY, 8 * (1 - kEaseAtHalf)},
        {"line in place at 5.8 s", 5800, lineY, 0},
        {"buttons hidden at 5.6 s", 5600, buttonsOpacity, 0},
        {"buttons 8 px low at 5.6 s", 5600, buttonsY, 8},
        {"buttons half-way", 5975, buttonsOpacity, kEaseAtHalf},
        {"buttons in place at 6.35 s", 6350, buttonsY, 0},
        {"buttons shown at 6.35 s", 6350, buttonsOpacity, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance grows with the value's size: an expected 1080 px allows about 0.00108 px,
        // while values in 0..1 keep 1e-6.
        EXPECT_NEAR(c.field(welcomeFrame(c.ms, Motion::Full)), c.expected,
                    kEasingTolerance * std::max(1.0, std::abs(c.expected)));
    }
}

TEST(WelcomeFrame, TitleTypesOneCharacterEvery70MsWithABlinkingCaret) {
    struct Case {
        double ms;
        int chars;
        bool caret;
    };
    // Typing starts at 3550 ms with one character per 70 ms, so n characters show from 3550 + 70 ×
    // (n - 1). The caret shows for 350 ms (3550–3899), hides for 350 ms, shows again for
    // 4250–4599, and stays hidden from 4600 on.
    const Case cases[] = {
        {0, 0, false},     {3549, 0, false},  {3550, 1, true},   {3619, 1, true},
        {3620, 2, true},   {3899, 5, true},   {3900, 6, false},  {4249, 10, false},
        {4250, 11, true},  {4599, 15, true},  {4600, 16, false}, {4739, 17, false},
        {4740, 18, false}, {4950, 18, false}, {4960, 18, false}, {9000, 18, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        const WelcomeFrame f = welcomeFrame(c.ms, Motion::Full);
        EXPECT_EQ(f.typedChars, c.chars);
        EXPECT_EQ(f.caretVisible, c.caret);
    }
    // With 18 characters, the last one appears at 3550 + 17 × 70 = 4740 ms, and the count stays at
    // 18 after that.
    EXPECT_EQ(kWelcomeTitle.size(), 18u);
}

// Every continuous value moves smoothly: no jump between keyframe stretches, and the last
// moment of the animation matches the resting frame it hands over to.
TEST(WelcomeFrame, ValuesNeverJump) {
    // The logo size is divided by 1080, so one change limit fits it alongside the values in 0..1.
    const auto values = [](const WelcomeFrame& f) {
        return std::vector<double>{f.logoOffsetFraction, f.logoSizePx / 1080, f.glyphScale,
                                   f.glowOpacity,        f.curveOpacity,      f.barOpacity,
                                   f.barOffsetXPx,       f.line.opacity,      f.line.offsetYPx,
                                   f.buttons.opacity,    f.buttons.offsetYPx};
    };
    // Each sample is compared with the frame 0.01 ms earlier. Smooth motion changes far less than
    // 0.01 in that gap, while a jump at a keyframe boundary changes more.
    constexpr double kStepMs = 0.01;
    constexpr double kLargestChange = 0.01;
    // Runs from 1 ms before the start to 1 ms past totalMs, so the handover to the resting frame
    // is checked as well.
    for (double ms = -1; ms <= WelcomeTiming::totalMs + 1; ms += 1) {
        const auto a = values(welcomeFrame(ms, Motion::Full));
        const auto b = values(welcomeFrame(ms - kStepMs, Motion::Full));
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_NEAR(a[i], b[i], kLargestChange) << "value " << i << " at " << ms << " ms";
        }
    }
}

TEST(WelcomeFrame, ReducedMotionShowsEverythingAtRestFromTheStart) {
    // Reduced motion ignores time entirely, even NaN or a negative time, and shows the resting
    // values.
    for (double ms : {kNaN, -100.0, 0.0, 500.0, 3000.0, 4000.0}) {
        SCOPED_TRACE(ms);
        const WelcomeFrame f = welcomeFrame(ms, Motion::Reduced);
        EXPECT_EQ(f.logoOffsetFraction, 0);
        EXPECT_EQ(f.logoSizePx, 72);
        EXPECT_EQ(f.glyphScale, 1);
        // Glow is 0 at rest, the same as at the end of the full run at 3.4 s.
        EXPECT_EQ(f.glowOpacity, 0);
        EXPECT_EQ(f.curveOpacity, 1);
        EXPECT_EQ(f.barOpacity, 1);
        EXPECT_EQ(f.barOffsetXPx, 0);
        EXPECT_EQ(f.typedChars, 18);
        EXPECT_FALSE(f.caretVisible);
        EXPECT_EQ(f.line.opacity, 1);
        EXPECT_EQ(f.line.offsetYPx, 0);
        EXPECT_EQ(f.buttons.opacity, 1);
        EXPECT_EQ(f.buttons.offsetYPx, 0);
    }
}

// With full motion, a NaN time is treated as the very start: logo centred, nothing typed, buttons
// hidden.
TEST(WelcomeFrame, UnknownTimeShowsTheFirstFrame) {
    const WelcomeFrame f = welcomeFrame(kNaN, Motion::Full);
    EXPECT_EQ(f.logoOffsetFraction, 1);
    EXPECT_EQ(f.typedChars, 0);
    EXPECT_EQ(f.buttons.opacity, 0);
}

TEST(WelcomeClock, RestartsOnceAt500MsAndOnResizesWithinTheFirst2500Ms) {
    struct Event {
        enum Kind { Tick, Resize } kind;
        double ms;
        double elapsedMs;  // Tick: expected elapsed time
        bool restarts;     // Tick: expected restart; Resize: expected answer
    };
    // Each case starts from a clock shown at 1000 ms and feeds its events in order.
    struct Case {
        const char* name;
        std::vector<Event> events;
    };
    // The traces show how the restart works. A first tick at or after 1500 ms restarts the clock
    // from 1500 ms, so a tick at 1700 ms reads 200 ms. A resize restarts it at the resize's own
    // time, but only before 3500 ms, which is 2500 ms after being shown, however late any restart
    // came. The 500 ms restart stays pending after an earlier resize, and the tick that follows a
    // restart reports restarted.
    const Case cases[] = {
        {"restart once at 500 ms",
         {{Event::Tick, 1200, 200, false},
          {Event::Tick, 1500, 0, true},
          {Event::Tick, 1600, 100, false},
          {Event::Tick, 5000, 3500, false}}},
        {"a late tick still restarts from 500 ms",
         {{Event::Tick, 1700, 200, true}, {Event::Tick, 1800, 300, false}}},
        {"a resize early on restarts",
         {{Event::Tick, 1600, 100, true},
          {Event::Resize, 2000, 0, true},
          {Event::Tick, 2100, 100, true},
          {Event::Tick, 2200, 200, false}}},
        {"a resize just inside 2.5 s restarts",
         {{Event::Resize, 3499, 0, true}, {Event::Tick, 3500, 1, true}}},
        {"a resize from 2.5 s on does not",
         {{Event::Tick, 3400, 1900, true},
          {Event::Resize, 3500, 0, false},
          {Event::Tick, 3600, 2100, false}}},
        {"a resize before 500 ms does not cancel the restart",
         {{Event::Resize, 1300, 0, true},
          {Event::Tick, 1400, 100, true},
          {Event::Tick, 1600, 100, true}}},
        {"a resize after 500 ms but before a tick counts from the resize",
         {{Event::Resize, 1600, 0, true}, {Event::Tick, 1650, 50, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WelcomeClock clock;
        // Shown at 1000 ms: the 500 ms mark falls at 1500 ms and the resize window closes at 3500
        // ms.
        clock.shown(1000);
        for (const Event& e : c.events) {
            SCOPED_TRACE(e.ms);
            if (e.kind == Event::Resize) {
                EXPECT_EQ(clock.resized(e.ms), e.restarts);
                continue;
            }
            const WelcomeClock::Tick t = clock.tick(e.ms);
            EXPECT_EQ(t.elapsedMs, e.elapsedMs);
            EXPECT_EQ(t.restarted, e.restarts);
        }
    }
}

// Before shown(), a resize is refused and a tick reports no time and no restart.
TEST(WelcomeClock, DoesNothingBeforeTheStepIsShown) {
    WelcomeClock clock;
    EXPECT_FALSE(clock.resized(100));
    const WelcomeClock::Tick t = clock.tick(900);
    EXPECT_EQ(t.elapsedMs, 0);
    EXPECT_FALSE(t.restarted);
}

// ---------------------------------------------------------------------------------------------
// Letter auto-scroll

using Phase = LetterAutoScroll::Phase;

// A scripted run: the view ticks every `tickMs` from 0 to `endMs`; each event happens just
// before the first tick at or after its time.
struct LetterEvent {
    // Input is any user gesture, given with its own time. ScrollTo reports a position the user
    // moved the letter to.
    enum Kind { Input, ScrollTo } kind;
    double ms;
    // Read only for ScrollTo events.
    double positionPx = 0;
};
struct LetterRun {
    double position = 0;
    Phase phase = Phase::Hidden;
    // Stays -1 when auto-scroll never moved the letter.
    double firstMoveMs = -1;  // first tick at which the position grew by itself
};
// With the default sizes there is 1600 px of room to scroll, with a tick every 16 ms.
LetterRun runLetter(std::vector<LetterEvent> events, double endMs, double contentPx = 2000,
                    double viewPx = 400, double tickMs = 16) {
    LetterAutoScroll scroll;
    scroll.shown(0);
    LetterRun run;
    std::size_t next = 0;
    // Ticks fall at 0, 16, 32, … ms. Each event is applied before the first tick at or after its
    // time, in list order.
    for (double now = 0; now <= endMs; now += tickMs) {
        bool moved = false;
        for (; next < events.size() && events[next].ms <= now; ++next) {
            if (events[next].kind == LetterEvent::Input) {
                // The event's own time is passed, not the tick's, so delays count from the real
                // input.
                scroll.userInput(events[next].ms);
            } else {
                scroll.userScrolledTo(events[next].positionPx);
                // A tick after a hand scroll may show a larger position; the flag keeps that from
                // being taken for the first automatic move.
                moved = true;
            }
        }
        const double before = scroll.position();
        const double shown = scroll.tick(now, contentPx, viewPx);
        // Only the first automatic move is recorded.
        if (!moved && shown > before && run.firstMoveMs < 0) run.firstMoveMs = now;
    }
    run.position = scroll.position();
    run.phase = scroll.phase();
    return run;
}

TEST(LetterAutoScroll, FollowsTheUsersLead) {
    struct Case {
        const char* name;
        std::vector<LetterEvent> events;
        double endMs;
        double position;
        Phase phase;
        double firstMoveMs;
    };
    using E = LetterEvent;
    // Worked: an input at 900 ms pushes the start from 1000 ms to 1900 ms. The first tick after
    // that, at 1920 ms, has 20 ms of travel at 22 px/s, which is 0.44 px.
    const Case cases[] = {
        {"still for the first second", {}, 992, 0, Phase::Waiting, -1},
        {"22 px per second from 1 s on", {}, 2008, 22, Phase::Scrolling, 1024},
        {"keeps going", {}, 11008, 220.176, Phase::Scrolling, 1024},
        {"an input stops it at once", {{E::Input, 2000}}, 2992, 21.648, Phase::Waiting, 1024},
        {"scrolled down by hand and left there: no resume",
         {{E::Input, 1500}, {E::ScrollTo, 1500, 300}},
         20000,
         300,
         Phase::Idle,
         1024},
        {"moved by hand during the first second: never starts",
         {{E::Input, 400}, {E::ScrollTo, 400, 120}},
         20000,
         120,
         Phase::Idle,
         -1},
        {"a flick that moved it without an input: never starts",
         {{E::ScrollTo, 600, 50}},
         20000,
         50,
         Phase::Idle,
         -1},
        {"back at the very top: resumes 1 s after the last input",
         {{E::Input, 2000}, {E::ScrollTo, 2000, 0}, {E::Input, 2400}, {E::Input, 2800}},
         3792,
         0,
         Phase::Waiting,
         1024},
        {"back at the very top: moves again after that second",
         {{E::Input, 2000}, {E::ScrollTo, 2000, 0}, {E::Input, 2800}},
         4800,
         22,
         Phase::Scrolling,
         1024},
        {"an input before the first second delays the start",
         {{E::Input, 900}},
         1920,
         0.44,
         Phase::Scrolling,
         1920},
        {"near the top is not the top",
         {{E::Input, 2000}, {E::ScrollTo, 2000, 0.5}},
         20000,
         0.5,
         Phase::Idle,
         1024},
    };
    // Each case runs on a fresh scroller from time 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LetterRun run = runLetter(c.events, c.endMs);
        EXPECT_NEAR(run.position, c.position, kPxTolerance);
        EXPECT_EQ(run.phase, c.phase);
        EXPECT_EQ(run.firstMoveMs, c.firstMoveMs);
    }
}

// At 22 px/s a 16 ms step is 0.352 px: rounding each step would never move the letter.
TEST(LetterAutoScroll, KeepsFractionsOfAPixel) {
    // Fractions build up across steps: at 22 px/s, 16 ms adds 0.352 px each time.
    LetterAutoScroll scroll;
    scroll.shown(0);
    scroll.tick(1000, 2000, 400);
    EXPECT_NEAR(scroll.tick(1016, 2000, 400), 0.352, kPxTolerance);
    EXPECT_NEAR(scroll.tick(1032, 2000, 400), 0.704, kPxTolerance);
}

// Worked, long pause: with ticks only at 0, 1500 and 3000 ms, the letter ends at 44 px. That is 22
// px/s over the 2000 ms since the 1 s mark, so one late tick covers all the time that passed.
TEST(LetterAutoScroll, StepsAtMostEvery16MsByTheTimeThatPassed) {
    struct Case {
        const char* name;
        double tickMs;
        double endMs;
        double position;
    };
    // The last step lands on the last tick at least 16 ms after the one before.
    const Case cases[] = {
        {"ticks every 5 ms step every 20 ms", 5, 2000, 22},
        {"ticks every 5 ms: nothing 15 ms in", 5, 1015, 0},
        {"ticks every 1 ms step every 16 ms", 1, 2008, 22 * 1.008},
        {"a late timer catches up", 250, 2000, 22},
        {"one tick after a long pause", 1500, 3000, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No user events; only the tick interval changes from case to case.
        const LetterRun run = runLetter({}, c.endMs, 2000, 400, c.tickMs);
        EXPECT_NEAR(run.position, c.position, kPxTolerance);
    }
}

TEST(LetterAutoScroll, StopsWithin1PxOfTheBottom) {
    // 50 px to scroll: the step that passes 49 px is the last one.
    const LetterRun run = runLetter({}, 20000, 450, 400);
    // 450 px of content in a 400 px view leaves 50 px of room. Scrolling stops once the position
    // passes 49 px, at most one 0.352 px step beyond it.
    EXPECT_EQ(run.phase, Phase::Idle);
    EXPECT_GE(run.position, 49);
    EXPECT_LE(run.position, 50);
    EXPECT_LT(run.position, 49 + 0.352 + kPxTolerance);
}

// 20 px of room. A tick 4000 ms into scrolling would go 88 px, but the position is held at 20 and
// the phase turns Idle.
TEST(LetterAutoScroll, NeverScrollsPastTheEnd) {
    LetterAutoScroll scroll;
    scroll.shown(0);
    scroll.tick(1000, 420, 400);
    EXPECT_NEAR(scroll.tick(5000, 420, 400), 20, kPxTolerance);
    EXPECT_EQ(scroll.phase(), Phase::Idle);
}

// Content up to 1 px taller than the view counts as fitting: 401 px in a 400 px view stays still.
TEST(LetterAutoScroll, ALetterThatFitsNeverMoves) {
    for (double content : {300.0, 400.0, 401.0}) {
        SCOPED_TRACE(content);
        const LetterRun run = runLetter({}, 5000, content, 400);
        EXPECT_EQ(run.position, 0);
        EXPECT_EQ(run.phase, Phase::Idle);
    }
}

// The bottom is reached well before 6000 ms. Scrolled back to 0 with an input at 6000 ms, the
// letter resumes 1 s later and by 8000 ms has gone one more second, 22 px.
TEST(LetterAutoScroll, RestartsFromTheTopAfterReachingTheBottom) {
    const LetterRun run =
        runLetter({{LetterEvent::Input, 6000}, {LetterEvent::ScrollTo, 6000, 0}}, 8000, 450, 400);
    EXPECT_EQ(run.phase, Phase::Scrolling);
    EXPECT_NEAR(run.position, 22, kPxTolerance);
}

// A hand position of 900 px fits within 1600 px of room. When the content shrinks to 1000 px, the
// room is 600 px and the position is cut to it.
TEST(LetterAutoScroll, ShrinkingContentClampsThePosition) {
    LetterAutoScroll scroll;
    scroll.shown(0);
    scroll.userInput(10);
    scroll.userScrolledTo(900);
    EXPECT_EQ(scroll.tick(20, 2000, 400), 900);
    EXPECT_EQ(scroll.tick(36, 1000, 400), 600);
}

// An input before shown() starts nothing: ticks return 0 and the phase stays Hidden.
TEST(LetterAutoScroll, NothingHappensBeforeItIsShown) {
    LetterAutoScroll scroll;
    scroll.userInput(0);
    EXPECT_EQ(scroll.tick(5000, 2000, 400), 0);
    EXPECT_EQ(scroll.phase(), Phase::Hidden);
}

// NaN or infinite hand positions are ignored, and a NaN content height or an infinite view height
// gives no movement.
TEST(LetterAutoScroll, BadNumbersNeitherMoveItNorPoisonThePosition) {
    LetterAutoScroll scroll;
    scroll.shown(0);
    scroll.userScrolledTo(kNaN);
    scroll.userScrolledTo(kInf);
    EXPECT_EQ(scroll.tick(1000, kNaN, 400), 0);
    EXPECT_EQ(scroll.tick(2000, 2000, kInf), 0);
    // A clock that runs backwards moves nothing.
    LetterAutoScroll scrolling;
    // This scroller starts at 1000 ms; the 2000 ms tick moves it, then a tick back at 1500 ms must
    // leave the position as it was.
    scrolling.shown(0);
    scrolling.tick(1000, 2000, 400);
    const double at = scrolling.tick(2000, 2000, 400);
    EXPECT_EQ(scrolling.tick(1500, 2000, 400), at);
    EXPECT_TRUE(std::isfinite(scrolling.tick(2100, 2000, 400)));
}

// ---------------------------------------------------------------------------------------------
// Confetti

TEST(ConfettiBox, ASideWithNoSizeTakesTheDefault) {
    // Each side is checked on its own: a side that is zero, negative or not finite takes its
    // default (700 wide, 560 high), while the other side keeps its value.
    struct Case {
        const char* name;
        double width;
        double height;
        double expectedWidth;
        double expectedHeight;
    };
    const Case cases[] = {
        {"no size yet", 0, 0, 700, 560},       {"sized", 1200, 800, 1200, 800},
        {"negative width", -5, 300, 700, 300}, {"no height", 900, 0, 900, 560},
        {"not numbers", kNaN, kInf, 700, 560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfettiBox box = confettiBox(c.width, c.height);
        EXPECT_EQ(box.widthPx, c.expectedWidth);
        EXPECT_EQ(box.heightPx, c.expectedHeight);
    }
}

// The ratio is capped at 2. Zero, negative, NaN and infinite ratios all give 1, so infinity gives
// 1, not the cap.
TEST(ConfettiPixelRatio, IsTheScreensCappedAt2) {
    const std::pair<double, double> cases[] = {{1, 1}, {1.5, 1.5}, {2, 2},    {3, 2},
                                               {0, 1}, {-2, 1},    {kNaN, 1}, {kInf, 1}};
    for (const auto& [ratio, expected] : cases) {
        EXPECT_EQ(confettiPixelRatio(ratio), expected) << ratio;
    }
}

// Where the values of many bursts fall: inside each range, and reaching towards both ends.
struct Spread {
    // Starting at +inf and -inf lets the first add set both ends.
    double lo = kInf;
    double hi = -kInf;
    void add(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

// Spawns 200 bursts and checks each value's spread against its range.
TEST(SpawnConfetti, EveryValueIsDrawnFromItsWholeRange) {
    constexpr double kWidth = 900;
    constexpr double kHeight = 600;
    struct Case {
        const char* name;
        std::function<double(const ConfettiPiece&)> value;
        double lo;
        double hi;
    };
    // The rest case requires restY to lie 0 to 22 px above the box height minus half the piece's
    // size. Circles map to 0.7, inside the rectangle range, so they leave that spread alone.
    const Case cases[] = {
        {"size", [](const ConfettiPiece& p) { return p.sizePx; }, 4, 7},
        {"x", [](const ConfettiPiece& p) { return p.x; }, 0, kWidth},
        {"y", [](const ConfettiPiece& p) { return p.y; }, -40, -6},
        {"horizontal speed", [](const ConfettiPiece& p) { return p.vx; }, -24, 24},
        {"vertical speed", [](const ConfettiPiece& p) { return p.vy; }, 0, 16},
        {"angle", [](const ConfettiPiece& p) { return p.angleRad; }, 0, 2 * std::numbers::pi},
        {"spin", [](const ConfettiPiece& p) { return p.spinRadPerS; }, -6, 6},
        {"sway frequency", [](const ConfettiPiece& p) { return p.swayFrequency; }, 1.2, 3},
        {"sway phase", [](const ConfettiPiece& p) { return p.swayPhaseRad; }, 0,
         2 * std::numbers::pi},
        {"sway speed", [](const ConfettiPiece& p) { return p.swaySpeedPxPerS; }, 22, 55},
        {"delay", [](const ConfettiPiece& p) { return p.delayMs; }, 0, 2000},
        {"rest below the box's bottom minus half the size",
         [](const ConfettiPiece& p) { return kHeight - p.sizePx / 2 - p.restY; }, 0, 22},
        {"rectangle height share",
         [](const ConfettiPiece& p) {
             return p.shape == ConfettiShape::Rectangle ? p.heightPx / p.sizePx : 0.7;
         },
         0.5, 0.9},
    };
    std::vector<ConfettiPiece> all;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        const auto pieces = spawnConfetti(kWidth, kHeight, seed);
        // Each burst holds exactly confettiCount pieces, whatever the seed.
        ASSERT_EQ(pieces.size(), static_cast<std::size_t>(confettiCount));
        all.insert(all.end(), pieces.begin(), pieces.end());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spread spread;
        for (const ConfettiPiece& p : all) spread.add(c.value(p));
        // The extremes must come within 1 % of each end. For size 4..7, the smallest must be under
        // 4.03 and the largest over 6.97, so a range drawn too narrowly fails.
        const double reach = (c.hi - c.lo) * 0.01;
        EXPECT_GE(spread.lo, c.lo);
        EXPECT_LE(spread.hi, c.hi);
        EXPECT_LT(spread.lo, c.lo + reach);
        EXPECT_GT(spread.hi, c.hi - reach);
    }
}

// Each piece's colour must come from confettiColors. Circles are as high as they are wide, and
// fresh pieces are neither started nor resting.
TEST(SpawnConfetti, ShapesAndColoursComeInTheRightShares) {
    std::vector<int> colourCounts(confettiColors.size());
    int circles = 0;
    int total = 0;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        for (const ConfettiPiece& p : spawnConfetti(800, 600, seed)) {
            ++total;
            if (p.shape == ConfettiShape::Circle) {
                ++circles;
                EXPECT_EQ(p.heightPx, p.sizePx);
            }
            const auto it = std::find(confettiColors.begin(), confettiColors.end(), p.color);
            ASSERT_NE(it, confettiColors.end()) << p.color;
            ++colourCounts[static_cast<std::size_t>(it - confettiColors.begin())];
            EXPECT_FALSE(p.started);
            EXPECT_FALSE(p.resting);
        }
    }
    // 22,000 pieces: three standard deviations of the shares are well under these margins.
    EXPECT_NEAR(static_cast<double>(circles) / total, 0.42, 0.015);
    // Every colour must take about an equal fifth of all pieces.
    for (int count : colourCounts) EXPECT_NEAR(static_cast<double>(count) / total, 0.2, 0.015);
}

// A 0×0 box falls back to 700×560, so x stays under 700 and every rest height sits within 22 px of
// 560 minus half the size.
TEST(SpawnConfetti, ABoxWithNoSizeUses700By560) {
    for (const ConfettiPiece& p : spawnConfetti(0, 0, 7)) {
        EXPECT_LT(p.x, 700);
        EXPECT_LE(p.restY, 560 - p.sizePx / 2);
        EXPECT_GE(p.restY, 560 - p.sizePx / 2 - 22);
    }
}

// Compares every field exactly. It is used both to show a seed's determinism and to show that a
// resting piece no longer changes.
bool samePieces(const std::vector<ConfettiPiece>& a, const std::vector<ConfettiPiece>& b) {
    const auto same = [](const ConfettiPiece& p, const ConfettiPiece& q) {
        return p.sizePx == q.sizePx && p.heightPx == q.heightPx && p.shape == q.shape &&
               p.x == q.x && p.y == q.y && p.vx == q.vx && p.vy == q.vy && p.color == q.color &&
               p.angleRad == q.angleRad && p.spinRadPerS == q.spinRadPerS &&
               p.swayFrequency == q.swayFrequency && p.swayPhaseRad == q.swayPhaseRad &&
               p.swaySpeedPxPerS == q.swaySpeedPxPerS && p.delayMs == q.delayMs &&
               p.restY == q.restY && p.started == q.started && p.resting == q.resting;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

TEST(SpawnConfetti, TheSameSeedGivesTheSameBurst) {
    EXPECT_TRUE(samePieces(spawnConfetti(700, 560, 42), spawnConfetti(700, 560, 42)));
    EXPECT_FALSE(samePieces(spawnConfetti(700, 560, 42), spawnConfetti(700, 560, 43)));
    // The box changes where pieces go, not which numbers were drawn.
    const auto narrow = spawnConfetti(350, 560, 42);
    // Same seed, double the width: each x doubles, so the seed fixes the drawn fraction and the
    // box only scales it.
    const auto wide = spawnConfetti(700, 560, 42);
    for (std::size_t i = 0; i < wide.size(); ++i) EXPECT_DOUBLE_EQ(wide[i].x, 2 * narrow[i].x);
}

// A started piece with no sideways motion, falling from rest.
ConfettiPiece dropPiece(double restY) {
    // Only these fields are set; the tests that use it set speeds, spin, sway or delay as they
    // need.
    ConfettiPiece p;
    p.sizePx = 6;
    p.heightPx = 6;
    p.x = 100;
    p.y = 0;
    p.restY = restY;
    p.color = confettiColors[0];
    return p;
}

// At 60 fps until the piece rests: y must rise each frame and never pass the resting height of
// 100.
TEST(StepConfetti, APieceFallingFromRestLandsExactlyAtItsRestingHeightAndStays) {
    std::vector<ConfettiPiece> pieces{dropPiece(100)};
    pieces[0].spinRadPerS = 3;
    double t = 0;
    double previousY = pieces[0].y;
    int frames = 0;
    while (!pieces[0].resting && frames < 1000) {
        t += 1.0 / 60;
        (void)stepConfetti(pieces, 1.0 / 60, t);
        ASSERT_GT(pieces[0].y, previousY);
        ASSERT_LE(pieces[0].y, 100);
        previousY = pieces[0].y;
        ++frames;
    }
    ASSERT_TRUE(pieces[0].resting);
    // The last frame lands exactly on the resting height, with no overshoot.
    EXPECT_EQ(pieces[0].y, 100);
    // Free fall for 100 px takes sqrt(2 * 100 / 460) s, about 40 frames at 60 fps.
    EXPECT_NEAR(frames, std::sqrt(2 * 100 / 460.0) * 60, 2);
    // 120 more frames must leave every field unchanged, spin included.
    const ConfettiPiece landed = pieces[0];
    for (int i = 0; i < 120; ++i) {
        t += 1.0 / 60;
        (void)stepConfetti(pieces, 1.0 / 60, t);
    }
    EXPECT_TRUE(samePieces(pieces, {landed}));
}

// The speed is updated before the position: 460 px/s² × 0.05 s gives 23 px/s, and y moves 23 ×
// 0.05 = 1.15 px, not the 0.575 px of exact free fall.
TEST(StepConfetti, SpeedGrowsBeforeThePieceMoves) {
    std::vector<ConfettiPiece> pieces{dropPiece(500)};
    (void)stepConfetti(pieces, 0.05, 0.05);
    EXPECT_NEAR(pieces[0].vy, 23, kPxTolerance);   // 460 px/s² for 0.05 s
    EXPECT_NEAR(pieces[0].y, 1.15, kPxTolerance);  // at the new speed for 0.05 s
}

// The step is held between 0 and 0.05 s, and NaN counts as 0. A 0.2 s frame gives vy 23 px/s, y
// 1.15 px, x 100.5 and angle 0.1 rad.
TEST(StepConfetti, ALongFrameMovesNoFurtherThan50Ms) {
    struct Case {
        const char* name;
        double dtS;
        double expectedDtS;
    };
    const Case cases[] = {
        {"a short frame", 0.01, 0.01}, {"exactly the cap", 0.05, 0.05},
        {"a slow frame", 0.2, 0.05},   {"a stall of seconds", 5, 0.05},
        {"a negative step", -1, 0},    {"no number", kNaN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ConfettiPiece> pieces{dropPiece(500)};
        pieces[0].vx = 10;
        pieces[0].spinRadPerS = 2;
        (void)stepConfetti(pieces, c.dtS, 1);
        const double dt = c.expectedDtS;
        // Because speed comes first, y after one step is vy × dt = 460 dt².
        EXPECT_NEAR(pieces[0].vy, 460 * dt, kPxTolerance);
        EXPECT_NEAR(pieces[0].y, 460 * dt * dt, kPxTolerance);
        EXPECT_NEAR(pieces[0].x, 100 + 10 * dt, kPxTolerance);
        EXPECT_NEAR(pieces[0].angleRad, 2 * dt, kPxTolerance);
    }
}

// The cases fit sideways motion of (vx + swaySpeed × sin(frequency × t + phase)) × dt. At t = π/4,
// sin(2 × π/4 + π/2) = sin π = 0, so only vx remains.
TEST(StepConfetti, SwayFollowsTheElapsedTime) {
    struct Case {
        const char* name;
        double tS;
        double dx;
    };
    // Frequency 2, phase π/2, sway speed 30, horizontal speed 10, over 0.05 s.
    const Case cases[] = {
        {"sway at its peak", 0, (10 + 30) * 0.05},
        {"sway through zero", std::numbers::pi / 4, 10 * 0.05},
        {"sway at its trough", std::numbers::pi / 2, (10 - 30) * 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ConfettiPiece> pieces{dropPiece(500)};
        pieces[0].vx = 10;
        pieces[0].swayFrequency = 2;
        pieces[0].swayPhaseRad = std::numbers::pi / 2;
        pieces[0].swaySpeedPxPerS = 30;
        (void)stepConfetti(pieces, 0.05, c.tS);
        EXPECT_NEAR(pieces[0].x - 100, c.dx, kPxTolerance);
    }
}

// The delay is in ms and the time in s: at 0.499 s nothing starts or moves.
TEST(StepConfetti, APieceWaitsForItsDelayUndrawnAndUnmoved) {
    std::vector<ConfettiPiece> pieces{dropPiece(500)};
    pieces[0].delayMs = 500;
    (void)stepConfetti(pieces, 0.016, 0.499);
    EXPECT_FALSE(pieces[0].started);
    EXPECT_EQ(pieces[0].y, 0);
    EXPECT_EQ(pieces[0].vy, 0);
    (void)stepConfetti(pieces, 0.016, 0.5);
    // At 0.5 s the piece starts and falls within that same step.
    EXPECT_TRUE(pieces[0].started);
    EXPECT_GT(pieces[0].y, 0);
}

// Over needs the time strictly past 2 s, the largest spawn delay, and every piece started and
// resting.
TEST(StepConfetti, IsOverOnlyAfter2SWithEveryPieceResting) {
    struct Case {
        const char* name;
        double tS;
        std::function<void(std::vector<ConfettiPiece>&)> change;
        ConfettiProgress expected;
    };
    const auto none = [](std::vector<ConfettiPiece>&) {};
    const Case cases[] = {
        {"all resting at 1 s", 1, none, ConfettiProgress::Running},
        {"all resting at exactly 2 s", 2, none, ConfettiProgress::Running},
        {"all resting just after 2 s", 2.001, none, ConfettiProgress::Over},
        {"all resting much later", 30, none, ConfettiProgress::Over},
        {"one still falling", 5,
         [](std::vector<ConfettiPiece>& p) {
             p[3].resting = false;
             p[3].y = 0;
         },
         ConfettiProgress::Running},
        {"one still waiting for its delay", 2.2,
         [](std::vector<ConfettiPiece>& p) {
             p[3].started = false;
             p[3].resting = false;
             p[3].delayMs = 2500;
         },
         ConfettiProgress::Running},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Five pieces already resting at their rest height; each case then changes piece 3 if it
        // needs to.
        std::vector<ConfettiPiece> pieces(5, dropPiece(100));
        for (ConfettiPiece& p : pieces) {
            p.y = p.restY;
            p.started = true;
            p.resting = true;
        }
        c.change(pieces);
        EXPECT_EQ(stepConfetti(pieces, 0.016, c.tS), c.expected);
    }
}

TEST(StepConfetti, ABurstEndsWithinAFewSeconds) {
    struct Case {
        const char* name;
        double width;
        double height;
        double frameS;
        double limitS;  // the last delay (2 s) plus a fall of the box's height from 40 px up
    };
    // Worked: the default 560 px box plus the 40 px start gives a 600 px fall, sqrt(1200 / 460) ≈
    // 1.62 s, so the burst must end before about 3.67 s. The 10×10 box keeps its own size, a 50 px
    // fall.
    const Case cases[] = {
        {"default box at 60 fps", 0, 0, 1.0 / 60, 2 + std::sqrt(2 * 600 / 460.0) + 0.05},
        {"tall box at 60 fps", 1400, 900, 1.0 / 60, 2 + std::sqrt(2 * 940 / 460.0) + 0.05},
        {"default box at 20 fps", 0, 0, 0.05, 2 + std::sqrt(2 * 600 / 460.0) + 0.1},
        {"a box smaller than the pieces' start", 10, 10, 1.0 / 60,
         2 + std::sqrt(2 * 50 / 460.0) + 0.05},
    };
    for (const Case& c : cases) {
        for (std::uint32_t seed : {1u, 2u, 3u, 99u, 12345u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            auto pieces = spawnConfetti(c.width, c.height, seed);
            double t = 0;
            ConfettiProgress progress = ConfettiProgress::Running;
            // Capped at 60 s, so a burst that never ends fails the test instead of hanging it.
            while (progress == ConfettiProgress::Running && t < 60) {
                t += c.frameS;
                progress = stepConfetti(pieces, c.frameS, t);
            }
            EXPECT_EQ(progress, ConfettiProgress::Over);
            EXPECT_GT(t, 2);
            EXPECT_LT(t, c.limitS);
            // After Over, every piece sits exactly on its rest height with a finite x and angle.
            for (const ConfettiPiece& p : pieces) {
                ASSERT_TRUE(p.started && p.resting);
                ASSERT_EQ(p.y, p.restY);
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.angleRad));
            }
        }
    }
}

}  // namespace
}  // namespace trellan::views
