#include "views/rules/letter_scroll.h"

#include <algorithm>
#include <cmath>

namespace trellan::views {

namespace {
using L = LetterScrollTiming;

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0;
}
}  // namespace

void LetterAutoScroll::shown(double nowMs) {
    m_phase = Phase::Waiting;
    m_positionPx = 0;
    m_startAtMs = nowMs + L::startDelayMs;
}

void LetterAutoScroll::userInput(double nowMs) {
    if (m_phase == Phase::Hidden) return;
    m_phase = Phase::Waiting;
    m_startAtMs = nowMs + L::startDelayMs;
}

void LetterAutoScroll::userScrolledTo(double positionPx) {
    if (std::isfinite(positionPx)) m_positionPx = positionPx;
}

double LetterAutoScroll::tick(double nowMs, double contentHeightPx, double viewHeightPx) {
    if (m_phase == Phase::Hidden) return m_positionPx;
    const double maxPx = std::max(0.0, finiteOrZero(contentHeightPx) - finiteOrZero(viewHeightPx));
    m_positionPx = std::clamp(m_positionPx, 0.0, maxPx);
    const auto atBottom = [&] { return m_positionPx >= maxPx - L::bottomSlackPx; };

    if (m_phase == Phase::Waiting && nowMs >= m_startAtMs) {
        // Only a letter left at the very top scrolls by itself; one the user moved stays put.
        if (m_positionPx <= 0 && !atBottom()) {
            m_phase = Phase::Scrolling;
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
        if (atBottom()) m_phase = Phase::Idle;
    }
    return m_positionPx;
}

}  // namespace trellan::views
