/*
 * Pure timing and motion for the first-run screens: a cubic Bezier ease, the welcome step's frame
 * at a given elapsed time with the clock that restarts it, the letter's auto-scroll, and a seeded
 * confetti burst stepped by simple physics. Every function takes the current time in ms from its
 * caller, and none reads a clock. WelcomeClock gives welcomeFrame its elapsed time, which starts
 * over once at the due restart time and again on a resize soon after showing. LetterAutoScroll and
 * the confetti pieces keep their state between ticks, and NaN, infinite or non-positive inputs are
 * turned into defaults where they enter.
 */
#include "views/rules/onboarding_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace trellan::views {

namespace {

double clamp01(double value) {
    if (!(value > 0)) return 0;  // also NaN
    return std::min(value, 1.0);
}

// Share of an animation of `durationMs` starting at `startMs` that has run at `nowMs`.
double progress(double nowMs, double startMs, double durationMs) {
    // A zero duration divides to +infinity after startMs, NaN at it and -infinity before it, which
    // clamp01 turns into 1, 0 and 0.
    return clamp01((nowMs - startMs) / durationMs);
}

double lerp(double from, double to, double share) {
    return from + (to - from) * share;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Easing

namespace {

// One coordinate of the curve at parameter s, with end points 0 and 1.
double bezierAt(double p1, double p2, double s) {
    // Cubic Bernstein form with the first point 0 and the last 1, so only the two inner control
    // values shape the curve.
    const double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

// Derivative of bezierAt with respect to s, used for the Newton step.
double bezierSlope(double p1, double p2, double s) {
    const double r = 1 - s;
    return 3 * r * r * p1 + 6 * r * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

}  // namespace

// Finds the s whose x(s) equals the progress, then returns y(s). The ends are returned as they
// are, so 0 and 1 map exactly to 0 and 1. Newton starts from s = x and gives way to bisection when
// the slope nears zero or s leaves [0, 1]; bisection keeps the bracket [lo, hi] and stops within
// 1e-9 or after 60 halvings.
double easeAt(const CubicBezier& curve, double progressShare) {
    const double x = clamp01(progressShare);
    if (x == 0 || x == 1) return x;
    constexpr double kTolerance = 1e-9;
    // Newton converges in a few steps on these gentle curves; where the slope flattens it may
    // not, and bisection, which always converges because x(s) rises monotonically, takes over.
    double s = x;
    for (int i = 0; i < 8; ++i) {
        const double error = bezierAt(curve.x1, curve.x2, s) - x;
        if (std::abs(error) < kTolerance) return bezierAt(curve.y1, curve.y2, s);
        const double slope = bezierSlope(curve.x1, curve.x2, s);
        if (std::abs(slope) < 1e-6) break;
        s -= error / slope;
        if (s < 0 || s > 1) break;
    }
    double lo = 0;
    double hi = 1;
    s = x;
    for (int i = 0; i < 60; ++i) {
        const double value = bezierAt(curve.x1, curve.x2, s);
        if (std::abs(value - x) < kTolerance) break;
        (value < x ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bezierAt(curve.y1, curve.y2, s);
}

// ---------------------------------------------------------------------------------------------
// Welcome step

namespace {

using W = WelcomeTiming;

// The state every animated value settles to: the logo shrunk to its resting size, everything
// opaque, the title fully typed and the caret hidden. Reduced motion and any time past totalMs
// jump straight here.
WelcomeFrame restingWelcomeFrame() {
    WelcomeFrame f;
    f.logoOffsetFraction = 0;
    f.logoScale = W::logoRestPx / W::logoDrawnPx;
    f.logoSizePx = W::logoRestPx;
    f.glyphScale = 1;
    f.glowOpacity = 0;
    f.curveOpacity = 1;
    f.barOpacity = 1;
    f.barOffsetXPx = 0;
    f.typedChars = static_cast<int>(kWelcomeTitle.size());
    f.caretVisible = false;
    f.line = {1, 0};
    f.buttons = {1, 0};
    return f;
}

// Returns the eased share together with the offset still to go, which falls from riseOffsetPx to 0
// as the share runs from 0 to 1.
RiseIn riseIn(double nowMs, double startMs, double durationMs) {
    const double e = easeAt(kEase, progress(nowMs, startMs, durationMs));
    return {e, W::riseOffsetPx * (1 - e)};
}

}  // namespace

WelcomeFrame welcomeFrame(double elapsedMs, Motion motion) {
    if (motion == Motion::Reduced || elapsedMs >= W::totalMs) return restingWelcomeFrame();
    // A NaN time counts as 0; a negative time needs no such care, since progress clamps it to 0.
    const double ms = std::isnan(elapsedMs) ? 0 : elapsedMs;
    WelcomeFrame f;

    // Keyframed values ease within each stretch between two keyframes, not over the whole run.
    const double logo = progress(ms, 0, W::logoMs);
    // The logo holds full size for the first logoHoldShare of its run and shrinks over the rest:
    // if the hold share were 0.4, a logo share of 0.7 would give (0.7 - 0.4) / 0.6 = 0.5 before
    // easing.
    const double shrink =
        easeAt(kOnboardingEase, clamp01((logo - W::logoHoldShare) / (1 - W::logoHoldShare)));
    f.logoOffsetFraction = 1 - shrink;
    f.logoScale = lerp(1, W::logoRestPx / W::logoDrawnPx, shrink);
    f.logoSizePx = W::logoDrawnPx * f.logoScale;
    f.glyphScale = lerp(W::glyphStartScale, 1, shrink);

    // The glow fades in over the first glowInShare of the logo run, holds at 1 up to glowOutShare,
    // then fades out over the remainder.
    if (logo < W::glowInShare) {
        f.glowOpacity = easeAt(kEase, logo / W::glowInShare);
    } else if (logo <= W::glowOutShare) {
        f.glowOpacity = 1;
    } else {
        f.glowOpacity = 1 - easeAt(kEase, (logo - W::glowOutShare) / (1 - W::glowOutShare));
    }

    f.curveOpacity = easeAt(kEase, progress(ms, W::curveStartMs, W::curveMs));

    const double bar = progress(ms, W::barStartMs, W::barMs);
    // The bar moves in two legs: it fades in while sliding from its start offset to its peak
    // offset, then, fully opaque, eases from the peak back to 0.
    if (bar < W::barPeakShare) {
        const double e = easeAt(kOnboardingEase, bar / W::barPeakShare);
        f.barOpacity = e;
        f.barOffsetXPx = lerp(W::barStartOffsetPx, W::barPeakOffsetPx, e);
    } else {
        const double e = easeAt(kOnboardingEase, (bar - W::barPeakShare) / (1 - W::barPeakShare));
        f.barOpacity = 1;
        f.barOffsetXPx = lerp(W::barPeakOffsetPx, 0, e);
    }

    // The first character appears the moment typing starts.
    const int titleChars = static_cast<int>(kWelcomeTitle.size());
    if (ms >= W::typingStartMs) {
        const double typingMs = ms - W::typingStartMs;
        // Each typingStepMs adds one character until the title is full: 2.5 steps into typing
        // gives floor(2.5) + 1 = 3 characters.
        f.typedChars =
            std::min(titleChars, static_cast<int>(std::floor(typingMs / W::typingStepMs)) + 1);
        // The caret is on in the even blink periods counted from typing start, and it is hidden
        // once the title is complete.
        const bool caretOn = static_cast<long>(std::floor(typingMs / W::caretBlinkMs)) % 2 == 0;
        f.caretVisible = f.typedChars < titleChars && caretOn;
    }

    f.line = riseIn(ms, W::lineStartMs, W::lineMs);
    f.buttons = riseIn(ms, W::buttonsStartMs, W::buttonsMs);
    return f;
}

// Sets both the shown time and the animation start to now, and arms the one due restart afresh.
void WelcomeClock::shown(double nowMs) {
    m_shownMs = nowMs;
    m_startMs = nowMs;
    m_shown = true;
    m_restartedOnce = false;
    m_restartPending = false;
}

// Fires at most once per showing, restartAtMs after it. The start is set to the due time rather
// than now, so a late tick still measures the elapsed time from when the restart was due.
void WelcomeClock::applyDueRestart(double nowMs) {
    if (!m_shown || m_restartedOnce) return;
    const double dueMs = m_shownMs + WelcomeRestartRule::restartAtMs;
    if (nowMs < dueMs) return;
    m_restartedOnce = true;
    m_restartPending = true;
    // A resize may already have restarted it later than the due time; keep the later start.
    m_startMs = std::max(m_startMs, dueMs);
}

bool WelcomeClock::resized(double nowMs) {
    // Only a resize within resizeWindowMs of showing restarts the animation; a NaN time fails the
    // negated test and is ignored. Settling a due restart first marks it spent, so it cannot fire
    // again on the next tick.
    if (!m_shown || !(nowMs - m_shownMs < WelcomeRestartRule::resizeWindowMs)) return false;
    applyDueRestart(nowMs);
    m_startMs = nowMs;
    m_restartPending = true;
    return true;
}

WelcomeClock::Tick WelcomeClock::tick(double nowMs) {
    if (!m_shown) return {};
    applyDueRestart(nowMs);
    Tick t;
    // Clamped at 0 for a nowMs earlier than the start.
    t.elapsedMs = std::max(0.0, nowMs - m_startMs);
    // The restart is reported on one tick only and then cleared.
    t.restarted = m_restartPending;
    m_restartPending = false;
    return t;
}

// ---------------------------------------------------------------------------------------------
// Letter auto-scroll

namespace {
using L = LetterScrollTiming;

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0;
}
}  // namespace

// Each showing begins at the top and waits startDelayMs before scrolling may start.
void LetterAutoScroll::shown(double nowMs) {
    m_phase = Phase::Waiting;
    m_positionPx = 0;
    m_startAtMs = nowMs + L::startDelayMs;
}

void LetterAutoScroll::userInput(double nowMs) {
    // Any input while shown stops a running scroll and pushes the start back by the full delay.
    // The position is kept, so at the next start check a letter the user moved goes Idle.
    if (m_phase == Phase::Hidden) return;
    m_phase = Phase::Waiting;
    m_startAtMs = nowMs + L::startDelayMs;
}

void LetterAutoScroll::userScrolledTo(double positionPx) {
    // Non-finite positions are ignored; the next tick clamps the position into range.
    if (std::isfinite(positionPx)) m_positionPx = positionPx;
}

double LetterAutoScroll::tick(double nowMs, double contentHeightPx, double viewHeightPx) {
    if (m_phase == Phase::Hidden) return m_positionPx;
    // Sizes that are not finite count as 0, and content no taller than the view gives maxPx 0.
    const double maxPx = std::max(0.0, finiteOrZero(contentHeightPx) - finiteOrZero(viewHeightPx));
    m_positionPx = std::clamp(m_positionPx, 0.0, maxPx);
    // Being within bottomSlackPx of the end counts as the bottom.
    const auto atBottom = [&] { return m_positionPx >= maxPx - L::bottomSlackPx; };

    if (m_phase == Phase::Waiting && nowMs >= m_startAtMs) {
        // Only a letter left at the very top scrolls by itself; one the user moved stays put.
        if (m_positionPx <= 0 && !atBottom()) {
            m_phase = Phase::Scrolling;
            // The step clock starts at the due time rather than now, so the first step covers the
            // time since scrolling was due.
            m_lastStepMs = m_startAtMs;
        } else {
            m_phase = Phase::Idle;
        }
    }
    if (m_phase == Phase::Scrolling) {
        const double elapsedMs = nowMs - m_lastStepMs;
        if (elapsedMs >= L::stepMs) {
            // The step follows the time that really passed, so a late timer does not slow
            // the scroll, and fractions of a pixel add up instead of being lost.
            m_positionPx = std::min(maxPx, m_positionPx + L::speedPxPerS * elapsedMs / 1000);
            m_lastStepMs = nowMs;
        }
        // Reaching the bottom ends the scroll for good; only a new showing or user input brings
        // back Waiting.
        if (atBottom()) m_phase = Phase::Idle;
    }
    return m_positionPx;
}

// ---------------------------------------------------------------------------------------------
// Confetti

ConfettiBox confettiBox(double widthPx, double heightPx) {
    // Each side falls back to its default on its own when it is not finite or not positive.
    const auto usable = [](double v) { return std::isfinite(v) && v > 0; };
    return {usable(widthPx) ? widthPx : ConfettiTiming::defaultWidthPx,
            usable(heightPx) ? heightPx : ConfettiTiming::defaultHeightPx};
}

// Ratios that are zero, negative or not finite give 1, and large ones are capped at maxPixelRatio.
double confettiPixelRatio(double devicePixelRatio) {
    if (!std::isfinite(devicePixelRatio) || devicePixelRatio <= 0) return 1;
    return std::min(devicePixelRatio, ConfettiTiming::maxPixelRatio);
}

std::vector<ConfettiPiece> spawnConfetti(double widthPx, double heightPx, std::uint32_t seed) {
    const ConfettiBox box = confettiBox(widthPx, heightPx);
    std::mt19937 generator(seed);
    // std::mt19937's output is fixed by the standard but the library distributions are not,
    // so the draws are made here to give the same burst with every standard library.
    const auto uniform = [&](double lo, double hi) {
        // generator() yields 32 bits, and multiplying by 2^-32 maps them into [0, 1), so hi itself
        // is never drawn.
        return lo + (hi - lo) * (static_cast<double>(generator()) * 0x1p-32);
    };
    constexpr double kTau = 2 * std::numbers::pi;
    // The draw order below fixes each piece's values for a seed, so adding, removing or reordering
    // a draw changes every value drawn after it.
    std::vector<ConfettiPiece> pieces(confettiCount);
    for (ConfettiPiece& p : pieces) {
        p.sizePx = uniform(4, 7);
        // About 42% of the pieces are circles. A circle's height equals its size, while a
        // rectangle's is 0.5 to 0.9 of it.
        p.shape = uniform(0, 1) < 0.42 ? ConfettiShape::Circle : ConfettiShape::Rectangle;
        p.heightPx = p.shape == ConfettiShape::Circle ? p.sizePx : p.sizePx * uniform(0.5, 0.9);
        p.x = uniform(0, box.widthPx);
        // Pieces start just above the top edge, between 6 and 40 px up.
        p.y = uniform(-40, -6);
        p.vx = uniform(-24, 24);
        p.vy = uniform(0, 16);
        const auto colorIndex = static_cast<std::size_t>(uniform(0, confettiColors.size()));
        // min keeps the index inside the palette even if the product rounds up to its size.
        p.color = confettiColors[std::min(colorIndex, confettiColors.size() - 1)];
        p.angleRad = uniform(0, kTau);
        p.spinRadPerS = uniform(-6, 6);
        p.swayFrequency = uniform(1.2, 3);
        p.swayPhaseRad = uniform(0, kTau);
        p.swaySpeedPxPerS = uniform(22, 55);
        p.delayMs = uniform(0, 2000);
        // Each piece comes to rest somewhere in the bottom 22 px, its centre at least half its
        // size above the bottom edge.
        p.restY = box.heightPx - p.sizePx / 2 - uniform(0, 22);
    }
    return pieces;
}

ConfettiProgress stepConfetti(std::vector<ConfettiPiece>& pieces, double dtS, double tS) {
    using C = ConfettiTiming;
    // dt is clamped to [0, maxStepS], with NaN giving 0, so a stalled frame cannot throw the
    // pieces far. t is the time since the burst began, in seconds.
    const double dt = std::min(clamp01(dtS), C::maxStepS);
    const double t = std::isnan(tS) ? 0 : tS;
    bool allResting = true;
    for (ConfettiPiece& p : pieces) {
        if (!p.started) {
            // A piece waits until t reaches its delay, and a waiting piece keeps the burst
            // running.
            if (t * 1000 < p.delayMs) {
                allResting = false;
                continue;
            }
            p.started = true;
        }
        if (p.resting) continue;
        p.vy += C::gravityPxPerS2 * dt;
        // The sway is a sine speed added on x only, driven by the absolute time t, so its phase
        // does not depend on the step sizes.
        p.x += (p.vx + std::sin(t * p.swayFrequency + p.swayPhaseRad) * p.swaySpeedPxPerS) * dt;
        p.y += p.vy * dt;
        p.angleRad += p.spinRadPerS * dt;
        // Landing is judged on y alone. The piece is pinned to its rest height and is never moved
        // again.
        if (p.y >= p.restY) {
            p.y = p.restY;
            p.resting = true;
        } else {
            allResting = false;
        }
    }
    // The burst ends only after minRunS, once every piece has started and landed; an empty list
    // ends as soon as minRunS has passed.
    return t > C::minRunS && allResting ? ConfettiProgress::Over : ConfettiProgress::Running;
}

}  // namespace trellan::views
