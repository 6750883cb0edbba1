/*
 * Computes every animated value of the welcome step as a pure function of elapsed time, and keeps
 * the clock that decides when that time starts over. welcomeFrame maps milliseconds to a
 * WelcomeFrame and returns the resting frame with reduced motion or from totalMs on. WelcomeClock
 * turns the caller's timestamps from shown, resized and tick into the elapsed time for
 * welcomeFrame, plus a restarted flag telling the caller to measure the logo's offset again.
 */
#include "views/rules/welcome_motion.h"

#include <algorithm>
#include <cmath>

namespace trellan::views {

namespace {

using W = WelcomeTiming;

WelcomeFrame restingWelcomeFrame() {
    WelcomeFrame f;
    f.logoOffsetFraction = 0;
    // 72 / 1080 = 1/15, the same scale the shrink reaches at its end.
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

RiseIn riseIn(double nowMs, double startMs, double durationMs) {
    // The eased share drives both values: at 0 the item is transparent and 8 px down, at 1 it is
    // opaque and in place.
    const double e = easeAt(kEase, animationShare(nowMs, startMs, durationMs));
    return {e, W::riseOffsetPx * (1 - e)};
}

}  // namespace

WelcomeFrame welcomeFrame(double elapsedMs, Motion motion) {
    // A NaN elapsed time fails the comparison and is treated as 0 on the next line, giving the
    // first frame.
    if (motion == Motion::Reduced || elapsedMs >= W::totalMs) return restingWelcomeFrame();
    const double ms = std::isnan(elapsedMs) ? 0 : elapsedMs;
    WelcomeFrame f;

    // Keyframed values ease within each stretch between two keyframes, not over the whole run.
    const double logo = animationShare(ms, 0, W::logoMs);
    // Up to 60 % of the logo's time, clamp01 holds the share at 0 and the logo stays centred at
    // full size; at 80 % it is (0.8 - 0.6) / 0.4 = 0.5 before easing.
    const double shrink =
        easeAt(kOnboardingEase, clamp01((logo - W::logoHoldShare) / (1 - W::logoHoldShare)));
    f.logoOffsetFraction = 1 - shrink;
    f.logoScale = lerp(1, W::logoRestPx / W::logoDrawnPx, shrink);
    f.logoSizePx = W::logoDrawnPx * f.logoScale;
    f.glyphScale = lerp(W::glyphStartScale, 1, shrink);

    // With 3400 ms the glow rises for the first 272 ms, holds until 1700 ms, then fades over the
    // remaining half.
    if (logo < W::glowInShare) {
        f.glowOpacity = easeAt(kEase, logo / W::glowInShare);
    } else if (logo <= W::glowOutShare) {
        f.glowOpacity = 1;
    } else {
        f.glowOpacity = 1 - easeAt(kEase, (logo - W::glowOutShare) / (1 - W::glowOutShare));
    }

    f.curveOpacity = easeAt(kEase, animationShare(ms, W::curveStartMs, W::curveMs));

    const double bar = animationShare(ms, W::barStartMs, W::barMs);
    // For the first 360 ms of the bar's 600 ms it fades in and moves from -6 px to +1 px; after
    // that it settles from +1 px back to 0.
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
        // At 140 ms into typing, floor(2) + 1 gives 3 characters; the 18-character title is
        // complete at 3550 + 17 × 70 = 4740 ms.
        f.typedChars =
            std::min(titleChars, static_cast<int>(std::floor(typingMs / W::typingStepMs)) + 1);
        // The caret is on in even 350 ms periods and off in odd ones.
        const bool caretOn = static_cast<long>(std::floor(typingMs / W::caretBlinkMs)) % 2 == 0;
        f.caretVisible = f.typedChars < titleChars && caretOn;
    }

    f.line = riseIn(ms, W::lineStartMs, W::lineMs);
    f.buttons = riseIn(ms, W::buttonsStartMs, W::buttonsMs);
    return f;
}

void WelcomeClock::shown(double nowMs) {
    m_shownMs = nowMs;
    m_startMs = nowMs;
    m_shown = true;
    m_restartedOnce = false;
    m_restartPending = false;
}

void WelcomeClock::applyDueRestart(double nowMs) {
    // The 500 ms restart happens at most once per showing and only after shown().
    if (!m_shown || m_restartedOnce) return;
    const double dueMs = m_shownMs + WelcomeRestartRule::restartAtMs;
    if (nowMs < dueMs) return;
    // Once the due time has passed, the restart is used up and reported on the next tick.
    m_restartedOnce = true;
    m_restartPending = true;
    // A resize may already have restarted it later than the due time; keep the later start.
    m_startMs = std::max(m_startMs, dueMs);
}

bool WelcomeClock::resized(double nowMs) {
    // Only resizes within 2500 ms of shown restart the animation; the negated comparison also
    // refuses a NaN time.
    if (!m_shown || !(nowMs - m_shownMs < WelcomeRestartRule::resizeWindowMs)) return false;
    // The due restart is consumed first, so it can't fire again later and report a second restart.
    applyDueRestart(nowMs);
    m_startMs = nowMs;
    m_restartPending = true;
    return true;
}

WelcomeClock::Tick WelcomeClock::tick(double nowMs) {
    if (!m_shown) return {};
    applyDueRestart(nowMs);
    Tick t;
    // Clamped at 0, so a nowMs earlier than the start gives the first frame.
    t.elapsedMs = std::max(0.0, nowMs - m_startMs);
    // The restarted flag is reported once, then cleared.
    t.restarted = m_restartPending;
    m_restartPending = false;
    return t;
}

}  // namespace trellan::views
