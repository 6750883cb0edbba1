#include "monitor/coach.h"

#include <utility>

#include "monitor/delivery.h"
#include "monitor/monitor_timing.h"

namespace trellan {

namespace {

constexpr std::string_view kNotificationTitle = "Trellan";

}  // namespace

Coach::Coach(Scheduler& scheduler, const Clock& clock, CoachDesktop& desktop,
             ActivityRecorder& recorder, std::function<void()> changed,
             std::function<void(const MonitorEvent&)> event)
    : m_scheduler(scheduler),
      m_clock(clock),
      m_desktop(desktop),
      m_recorder(recorder),
      m_changed(std::move(changed)),
      m_event(std::move(event)),
      m_self(std::make_shared<Coach*>(this)) {}

bool Coach::isMutedNow(const Settings& settings) const {
    return isMuted(settings, m_clock.wallClockMs());
}

void Coach::setWarning(bool active, const std::string& message) {
    if (m_view.warningActive == active && m_view.warningMessage == message) return;
    m_view.warningActive = active;
    m_view.warningMessage = message;
    if (m_changed) m_changed();
}

void Coach::setCelebrating(bool celebrating) {
    if (m_view.celebrating == celebrating) return;
    m_view.celebrating = celebrating;
    if (m_changed) m_changed();
}

void Coach::setNotice(std::optional<std::string_view> notice) {
    if (!notice && !m_view.notice) return;
    if (notice && m_view.notice && *m_view.notice == *notice) return;
    if (notice) {
        m_view.notice.emplace(*notice);
    } else {
        m_view.notice.reset();
    }
    if (m_changed) m_changed();
}

void Coach::nudgeStep(int score, const ComponentScores& rowScores, const MetricScores& metricScores,
                      double nowMs, const Settings& settings) {
    const DayActivity& today = m_recorder.totals().activity;
    const NudgeRules rules{settings.nudgeThreshold,        settings.nudgeDelaySec,
                           settings.cooldownSec,           settings.alertsEnabled,
                           isMutedNow(settings),           wholeCount(today.nudgesHeeded),
                           wholeCount(today.nudgesIgnored)};
    NudgeStepResult step =
        trellan::nudgeStep(m_nudge, {score, rowScores, metricScores, nowMs}, rules);
    m_nudge = std::move(step.state);
    if (step.resolvedHeeded) m_recorder.countNudgeOutcome(*step.resolvedHeeded);

    setWarning(m_nudge.warningActive, m_nudge.warningMessage);
    if (step.event == NudgeEvent::Raised) {
        m_recorder.countNudge();
        if (m_event) m_event(NudgeRaised{m_nudge.warningMessage});
        switch (chooseNudgeDelivery(m_mainFocused, settings.nudgeWindowEnabled,
                                    m_notificationsAllowed)) {
            case NudgeDelivery::NudgeWindow:
                m_desktop.showNudge(m_nudge.warningMessage);
                break;
            case NudgeDelivery::Notification:
                m_desktop.notify(kNotificationTitle, m_nudge.warningMessage);
                break;
            case NudgeDelivery::MainWindowOnly:
                break;
        }
    } else if (step.event == NudgeEvent::Fixed) {
        if (m_event) m_event(NudgeFixed{step.resolvedHeeded});
        m_desktop.markNudgeFixed();
        setCelebrating(true);
        m_celebration.start(m_scheduler, MonitorTiming::fixedShowMs,
                            [this] { setCelebrating(false); });
    }
}

void Coach::blinkStep(std::optional<double> ear, std::optional<double> baseEyeOpenness,
                      double nowMs, const Settings& settings) {
    BlinkStep step =
        trellan::blinkStep(m_blink, ear, baseEyeOpenness, settings.eyeStrainEnabled, nowMs);
    m_blink = step.state;
    if (step.blinkBreak) deliverNotice(Notice::BlinkBreak, settings);
}

void Coach::reminderStep(bool steppedAway, const Settings& settings) {
    ReminderStep step = trellan::reminderStep(
        m_reminders, steppedAway, {settings.breakReminderMin, settings.eyeBreakEnabled});
    m_reminders = step.state;
    if (step.notice) deliverNotice(*step.notice, settings);
}

void Coach::clearPoorTimers() {
    m_nudge = trellan::clearPoorTimers(std::move(m_nudge));
}

void Coach::clearWarning() {
    m_nudge = trellan::clearWarning(std::move(m_nudge));
    setWarning(false, m_nudge.warningMessage);
}

void Coach::deliverNotice(Notice notice, const Settings& settings) {
    const std::string_view text = noticeText(notice);
    switch (chooseNoticeDelivery(settings.alertsEnabled, isMutedNow(settings), m_mainFocused,
                                 m_notificationsAllowed)) {
        case NoticeDelivery::Dropped:
            return;
        case NoticeDelivery::Notification:
            m_desktop.notify(kNotificationTitle, text);
            return;
        case NoticeDelivery::MainWindow:
            break;
    }
    setNotice(text);
    if (m_event) m_event(NoticeShown{std::string(text)});
    m_notice.start(m_scheduler, MonitorTiming::noticeShowMs, [this] { setNotice(std::nullopt); });
}

void Coach::followFocus() {
    if (m_following) return;
    m_following = true;
    m_mainFocused = m_desktop.isMainWindowFocused();
    std::weak_ptr<Coach*> self = m_self;
    m_desktop.requestNotificationPermission([self, &scheduler = m_scheduler](bool granted) {
        if (self.expired()) return;
        scheduler.post([self, granted] {
            if (auto coach = self.lock()) (*coach)->m_notificationsAllowed = granted;
        });
    });
}

void Coach::setMainWindowFocused(bool focused, const Settings& settings) {
    if (!m_following) return;
    m_mainFocused = focused;
    if (focused) {
        m_desktop.hideNudge();
        return;
    }
    // Brings back a warning that is already up; neither alertsEnabled nor the cooldown has a
    // say here.
    if (m_nudge.warningActive && settings.nudgeWindowEnabled && !isMutedNow(settings)) {
        m_desktop.showNudge(m_nudge.warningMessage);
    }
}

void Coach::stop() {
    m_celebration.cancel();
    m_notice.cancel();
    m_desktop.hideNudge();
}

}  // namespace trellan
