#include "monitor/nudge_policy.h"

#include <algorithm>

#include "monitor/classification.h"
#include "monitor/monitor_timing.h"

namespace trellan {

double effectiveCooldownMs(double cooldownSec, int heededToday, int ignoredToday) {
    // Summed as doubles: two counts near an int's limit would overflow it.
    const double resolved = static_cast<double>(heededToday) + ignoredToday;
    const double ignoreRate = resolved >= MonitorTiming::ignoreRateMinNudges
                                  ? static_cast<double>(ignoredToday) / resolved
                                  : 0.0;
    return cooldownSec * 1000 * std::min(1 + 2 * ignoreRate, MonitorTiming::cooldownMaxFactor);
}

NudgeStepResult nudgeStep(const NudgeState& state, const NudgeFrame& frame,
                          const NudgeRules& rules) {
    NudgeStepResult result{state, NudgeEvent::None, std::nullopt};
    NudgeState& s = result.state;
    const double now = frame.nowMs;
    const double threshold = rules.nudgeThreshold;

    if (s.warningActive) {
        // While a warning is up the poor timer is not used; only a clear recovery ends it.
        if (frame.score > threshold + PostureTuning::warningHysteresis) {
            s.warningActive = false;
            s.poorSince.reset();
            s.recoveringSince.reset();
            if (s.pendingNudgeAt) {
                result.resolvedHeeded = now - *s.pendingNudgeAt <= MonitorTiming::heededWithinMs;
                s.pendingNudgeAt.reset();
            }
            result.event = NudgeEvent::Fixed;
        }
        return result;
    }

    if (frame.score < threshold) {
        s.recoveringSince.reset();
        if (!s.poorSince) s.poorSince = now;
        if (now - *s.poorSince < rules.nudgeDelaySec * 1000) return result;

        const Row row = weakestRow(frame.rowScores);
        const bool rowBad = frame.rowScores[row] < PostureTuning::componentBadBelow;
        const double cooldownMs =
            effectiveCooldownMs(rules.cooldownSec, rules.heededToday, rules.ignoredToday);
        const bool inCooldown =
            cooldownMs > 0 && s.lastNudgeAt && now - *s.lastNudgeAt < cooldownMs;
        if (rules.alertsEnabled && rowBad && !rules.muted && !inCooldown) {
            // A nudge still pending here was lowered by a calibration and never fixed.
            if (s.pendingNudgeAt) result.resolvedHeeded = false;
            s.pendingNudgeAt = now;
            s.lastNudgeAt = now;
            s.warningMessage = std::string(warningText(frame.rowScores, frame.metricScores));
            s.warningActive = true;
            result.event = NudgeEvent::Raised;
        }
        // Raised or not, the spell is over: the next poor frame starts a new one.
        s.poorSince.reset();
        return result;
    }

    if (s.poorSince) {
        if (!s.recoveringSince) s.recoveringSince = now;
        if (now - *s.recoveringSince >= MonitorTiming::poorResetMs) {
            s.poorSince.reset();
            s.recoveringSince.reset();
        }
    }
    return result;
}

NudgeState clearPoorTimers(NudgeState state) {
    state.poorSince.reset();
    state.recoveringSince.reset();
    return state;
}

NudgeState clearWarning(NudgeState state) {
    state.warningActive = false;
    return state;
}

}  // namespace trellan
