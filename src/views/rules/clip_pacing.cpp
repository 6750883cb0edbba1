#include "views/rules/clip_pacing.h"

namespace trellan::views {

ClipPacer::ClipPacer(double statedFps)
    : m_frameMs(1000.0 / (std::isfinite(statedFps) && statedFps > 0
                              ? statedFps
                              : ClipPacingRule::fallbackFps)) {}

void ClipPacer::start(double nowMs) {
    m_loopStartMs = nowMs;
    m_firstTimeMs = kNone;
    m_lastTimeMs = kNone;
    m_nextLoopStartMs = kNone;
}

void ClipPacer::looped() {
    // An empty loop (no frame placed since the last start) keeps its start: nothing to follow.
    if (std::isnan(m_lastTimeMs)) return;
    m_nextLoopStartMs = m_loopStartMs + (m_lastTimeMs - m_firstTimeMs) + m_frameMs;
    m_firstTimeMs = kNone;
    m_lastTimeMs = kNone;
}

ClipPacer::Decision ClipPacer::place(double frameTimeMs, double nowMs) {
    double timeMs = frameTimeMs;
    if (std::isnan(m_firstTimeMs)) {
        // The first frame of a loop sets the loop's origin; without a time it is 0.
        if (!std::isfinite(timeMs)) timeMs = 0;
        m_firstTimeMs = timeMs;
        if (!std::isnan(m_nextLoopStartMs)) {
            m_loopStartMs = m_nextLoopStartMs;
            m_nextLoopStartMs = kNone;
        }
    } else if (std::isnan(m_lastTimeMs)) {
        // The loop's first frame again, after a wait.
        timeMs = m_firstTimeMs;
    } else if (!std::isfinite(timeMs) || timeMs <= m_lastTimeMs) {
        timeMs = m_lastTimeMs + m_frameMs;
    }
    const double dueMs = m_loopStartMs + (timeMs - m_firstTimeMs);
    // Not consumed: the same frame comes back and lands on the same moment.
    if (dueMs > nowMs) return {Action::Wait, dueMs - nowMs};
    if (nowMs - dueMs >= ClipPacingRule::maxLagMs) {
        // Far behind: this frame is shown now and the clock follows it.
        m_loopStartMs = nowMs - (timeMs - m_firstTimeMs);
        m_lastTimeMs = timeMs;
        return {Action::Show, 0};
    }
    m_lastTimeMs = timeMs;
    // The next frame is due one frame later; when that moment has passed too, this one is
    // never seen.
    if (dueMs + m_frameMs <= nowMs) return {Action::Drop, 0};
    return {Action::Show, 0};
}

}  // namespace trellan::views
