#include "monitor/activity_recorder.h"

namespace trellan {

ActivityRecorder::ActivityRecorder(KeyValueStore& store, const Clock& clock)
    : m_store(store), m_clock(clock), m_published(std::make_shared<const ActivityHistory>()) {}

void ActivityRecorder::start() {
    m_history = loadHistory(m_store);
    m_totals = startTodayTotals(m_history, dayKey(m_clock.localDate()));
    m_published = std::make_shared<const ActivityHistory>(m_history);
}

void ActivityRecorder::followDay() {
    // Frames and nudges after midnight belong to the new day even before its first recorded
    // second, which would otherwise drop them with the old day's unsaved totals.
    std::string today = dayKey(m_clock.localDate());
    if (today != m_totals.dayKey) m_totals = TodayTotals{std::move(today), emptyDayActivity()};
}

void ActivityRecorder::addScoreSample(int score) {
    followDay();
    trellan::addScoreSample(m_totals, score);
}

bool ActivityRecorder::recordSecond(int score, const MetricScores& metricScores,
                                    const ComponentScores& rowScores) {
    addActivitySecond(m_totals, dayKey(m_clock.localDate()), score, metricScores, rowScores);
    m_history[m_totals.dayKey] = m_totals.activity;
    // A dropped write changes nothing here: the next second writes the whole history again.
    const bool saved = saveHistory(m_store, m_history);
    m_published = std::make_shared<const ActivityHistory>(m_history);
    return saved;
}

bool ActivityRecorder::save() {
    // A run that never recorded a second has nothing of today's to keep.
    if (m_totals.dayKey.empty() || !m_history.contains(m_totals.dayKey)) return true;
    m_history[m_totals.dayKey] = m_totals.activity;
    m_published = std::make_shared<const ActivityHistory>(m_history);
    return saveHistory(m_store, m_history);
}

void ActivityRecorder::countNudge() {
    followDay();
    trellan::countNudge(m_totals);
}

void ActivityRecorder::countNudgeOutcome(bool heeded) {
    followDay();
    trellan::countNudgeOutcome(m_totals, heeded ? NudgeOutcome::Heeded : NudgeOutcome::Ignored);
}

}  // namespace trellan
