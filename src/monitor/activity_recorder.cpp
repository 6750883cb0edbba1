#include "monitor/activity_recorder.h"

namespace trellan {

ActivityRecorder::ActivityRecorder(KeyValueStore& store, const Clock& clock)
    : m_store(store), m_clock(clock), m_published(std::make_shared<const ActivityHistory>()) {}

void ActivityRecorder::start() {
    m_stored = loadHistory(m_store);
    m_unsaved.clear();
    m_totals = startTodayTotals(m_stored, dayKey(m_clock.localDate()));
    publish();
}

void ActivityRecorder::followDay() {
    // Frames and nudges after midnight belong to the new day even before its first recorded
    // second. A date met before (the clock stepped back, or forward and back again) carries
    // on from its totals: starting it empty would lower them at the next write.
    std::string today = dayKey(m_clock.localDate());
    if (today == m_totals.dayKey) return;
    DayActivity day = emptyDayActivity();
    if (const auto stored = m_stored.find(today); stored != m_stored.end()) day = stored->second;
    if (const auto unsaved = m_unsaved.find(today); unsaved != m_unsaved.end()) {
        addDayActivity(day, unsaved->second);
    }
    m_totals = TodayTotals{std::move(today), std::move(day)};
}

template <class Change>
void ActivityRecorder::count(Change change) {
    followDay();
    change(m_totals);
    DayActivity& unsaved = m_unsaved[m_totals.dayKey];
    TodayTotals added{m_totals.dayKey, std::move(unsaved)};
    change(added);
    unsaved = std::move(added.activity);
}

void ActivityRecorder::addScoreSample(int score) {
    count([score](TodayTotals& t) { trellan::addScoreSample(t, score); });
}

void ActivityRecorder::countNudge() {
    count([](TodayTotals& t) { trellan::countNudge(t); });
}

void ActivityRecorder::countNudgeOutcome(bool heeded) {
    const NudgeOutcome outcome = heeded ? NudgeOutcome::Heeded : NudgeOutcome::Ignored;
    count([outcome](TodayTotals& t) { trellan::countNudgeOutcome(t, outcome); });
}

bool ActivityRecorder::recordSecond(int score, const MetricScores& metricScores,
                                    const ComponentScores& rowScores) {
    count([&](TodayTotals& t) { addActivitySecond(t, score, metricScores, rowScores); });
    return write(m_unsaved);
}

bool ActivityRecorder::save() {
    // A day with no recorded second and no stored entry has nothing worth keeping: frames
    // analysed in a run too short to record a second leave the store as it was.
    ActivityHistory added;
    for (const auto& [key, day] : m_unsaved) {
        if (m_stored.contains(key) || day.goodSeconds != 0 || day.poorSeconds != 0) {
            added.emplace(key, day);
        }
    }
    if (added.empty()) return true;
    return write(added);
}

bool ActivityRecorder::write(const ActivityHistory& added) {
    auto merged = mergeHistory(m_store, added, dayKey(m_clock.localDate()));
    if (!merged) {
        // Kept in m_unsaved: the next write that succeeds takes it along.
        publish();
        return false;
    }
    m_stored = std::move(*merged);
    m_unsaved.clear();
    // What another program stored for today shows from now on.
    const auto today = m_stored.find(m_totals.dayKey);
    m_totals.activity = today != m_stored.end() ? today->second : emptyDayActivity();
    publish();
    return true;
}

void ActivityRecorder::publish() {
    auto history = std::make_shared<ActivityHistory>(m_stored);
    for (const auto& [key, day] : m_unsaved) addDayActivity((*history)[key], day);
    m_published = std::move(history);
}

}  // namespace trellan
