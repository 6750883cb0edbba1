#pragma once
// The coaching side of the monitor: the nudge policy applied to each analysed frame, the
// confirmation after a fix, the coaching notices (movement and eye breaks once a second, the
// blink break per frame), following the main window's focus and the notification
// permission, and delivering all of it through the desktop.

#include <functional>
#include <optional>
#include <string>

#include "engine/scoring.h"
#include "monitor/activity_recorder.h"
#include "monitor/clock.h"
#include "monitor/coach_desktop.h"
#include "monitor/coaching_notices.h"
#include "monitor/monitor_event.h"
#include "monitor/nudge_policy.h"
#include "monitor/scheduler.h"
#include "store/settings.h"

namespace trellan {

// What the main screen shows of the coach.
struct CoachView {
    bool warningActive = false;
    std::string warningMessage;
    std::optional<std::string> notice;
    bool celebrating = false;  // "Nice — that's better."
    bool operator==(const CoachView&) const = default;
};

class Coach {
public:
    // `changed` runs when view() changed; `event` gets the nudges, fixes and notices as they
    // happen.
    Coach(Scheduler& scheduler, const Clock& clock, CoachDesktop& desktop,
          ActivityRecorder& recorder, std::function<void()> changed,
          std::function<void(const MonitorEvent&)> event = {});

    // One analysed frame, after classification (tick step "nudge").
    void nudgeStep(int score, const ComponentScores& rowScores, const MetricScores& metricScores,
                   double nowMs, const Settings& settings);
    // One analysed frame's eye openness (tick step "blink").
    void blinkStep(std::optional<double> ear, std::optional<double> baseEyeOpenness, double nowMs,
                   const Settings& settings);
    // One second of active monitoring.
    void reminderStep(bool steppedAway, const Settings& settings);

    void clearPoorTimers();
    void clearWarning();
    void deliverNotice(Notice notice, const Settings& settings);

    // Once onboarding is complete: read the focus and ask for notification permission
    // (once per run). Focus changes are followed from then on.
    void followFocus();
    void setMainWindowFocused(bool focused, const Settings& settings);

    // Teardown: the confirmation and notice timers stop and the nudge window is hidden.
    void stop();

    const CoachView& view() const { return m_view; }
    const NudgeState& nudgeState() const { return m_nudge; }
    const ReminderState& reminderState() const { return m_reminders; }
    const BlinkState& blinkState() const { return m_blink; }
    bool mainFocused() const { return m_mainFocused; }
    bool notificationsAllowed() const { return m_notificationsAllowed; }

private:
    bool isMutedNow(const Settings& settings) const;
    void setWarning(bool active, const std::string& message);
    void setCelebrating(bool celebrating);
    void setNotice(std::optional<std::string_view> notice);

    Scheduler& m_scheduler;
    const Clock& m_clock;
    CoachDesktop& m_desktop;
    ActivityRecorder& m_recorder;
    std::function<void()> m_changed;
    std::function<void(const MonitorEvent&)> m_event;

    NudgeState m_nudge;
    ReminderState m_reminders;
    BlinkState m_blink;
    CoachView m_view;
    bool m_following = false;
    bool m_mainFocused = true;
    bool m_notificationsAllowed = false;
    Timer m_celebration;
    Timer m_notice;
    // Answers to the permission request come from other threads; they only land while this
    // object lives.
    std::shared_ptr<Coach*> m_self;
};

}  // namespace trellan
