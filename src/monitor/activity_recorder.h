#pragma once
// The day's totals and the activity history as the monitor keeps them: seeded from the store
// at start, added to by analysed frames, nudges and recorded seconds, and written back whole
// every recorded second. A failing store is ignored: the totals in memory go on.

#include <memory>
#include <string>

#include "monitor/clock.h"
#include "store/history.h"

namespace trellan {

class ActivityRecorder {
public:
    ActivityRecorder(KeyValueStore& store, const Clock& clock);

    // Loads the history and seeds today's totals from it.
    void start();

    void addScoreSample(int score);
    // One second recorded from the latest reading: a change of day restarts the totals. False
    // when the store dropped the write (the totals in memory still count it).
    bool recordSecond(int score, const MetricScores& metricScores,
                      const ComponentScores& rowScores);
    void countNudge();
    // Writes today's totals as they stand now (at the end of a run). False when dropped.
    bool save();
    void countNudgeOutcome(bool heeded);

    const TodayTotals& totals() const { return m_totals; }
    // The in-memory history as of the last recorded second (shared, never changed).
    const std::shared_ptr<const ActivityHistory>& history() const { return m_published; }

private:
    void followDay();

    KeyValueStore& m_store;
    const Clock& m_clock;
    ActivityHistory m_history;
    TodayTotals m_totals;
    std::shared_ptr<const ActivityHistory> m_published;
};

}  // namespace trellan
