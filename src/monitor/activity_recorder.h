#pragma once
// The day's totals and the activity history as the monitor keeps them: seeded from the store
// at start, added to by analysed frames, nudges and recorded seconds, and added to the stored
// history every recorded second. The store is the record: what is counted is merged into the
// stored day of its date, so a history changed by another program (an import) is kept, and a
// clock that steps to another date, forward or back, starts from that date's stored totals
// and never lowers any. A failing store is ignored: what it did not take is kept in memory
// and goes with the next write that succeeds.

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
    // One second recorded from the latest reading, under today's date. False when the store
    // dropped the write (the totals in memory still count it, and the next write takes it).
    bool recordSecond(int score, const MetricScores& metricScores,
                      const ComponentScores& rowScores);
    void countNudge();
    // Writes what is not stored yet (at the end of a run). False when dropped.
    bool save();
    void countNudgeOutcome(bool heeded);

    const TodayTotals& totals() const { return m_totals; }
    // The history as stored after the last write, with what the store has not taken yet
    // (shared, never changed).
    const std::shared_ptr<const ActivityHistory>& history() const { return m_published; }

private:
    // Moves the totals to today's date, starting from what is known of that date.
    void followDay();
    // Applies `change` to today's totals and to what is still to be written for today.
    template <class Change>
    void count(Change change);
    // Merges what is not stored yet into the store; true when it was taken.
    bool write(const ActivityHistory& added);
    void publish();

    KeyValueStore& m_store;
    const Clock& m_clock;
    ActivityHistory m_stored;   // the history as last read from or written to the store
    ActivityHistory m_unsaved;  // per day, what was counted since and is not stored yet
    TodayTotals m_totals;       // m_stored's day plus m_unsaved's day
    std::shared_ptr<const ActivityHistory> m_published;
};

}  // namespace trellan
