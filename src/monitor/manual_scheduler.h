#pragma once
// A scheduler that runs in made-up time: nothing happens until the owner advances the clock,
// and then every timer due runs in order, with the clock set to the moment it was due. Tests
// script hours in microseconds with it, and the coach drives it by a video's own time.
// Times are finite milliseconds small enough that adding a period still changes them (below
// about 1e15); callers keep their times in a sane range.

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "monitor/clock.h"
#include "monitor/scheduler.h"

namespace trellan {

class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(ManualClock& clock) : m_clock(clock) {}

    TimerId schedule(double delayMs, Task task) override;
    TimerId scheduleRepeating(double periodMs, Task task) override;
    void cancel(TimerId id) override;
    // Posted work runs at the current time, at the next advance or runDue().
    void post(Task task) override;

    // Runs, in order of due time (ties in order of creation), everything due up to `timeMs`,
    // including work that the runs schedule within that span; then sets the clock to `timeMs`.
    void advanceTo(double timeMs);
    void advanceBy(double ms) { advanceTo(m_clock.monotonicMs() + ms); }
    // Moves the clock to `timeMs` at once, as across a sleep of the machine: nothing runs for
    // the time skipped, and every timer still pending runs as long after the jump as it was
    // due after the time the jump left. Earlier times are ignored.
    void jumpTo(double timeMs);
    // Runs what is due now (posted work and timers at the current time).
    void runDue() { advanceTo(m_clock.monotonicMs()); }

    // When the next timer is due; none when nothing is scheduled.
    std::optional<double> nextDueMs();
    // Timers and posted work not yet run.
    std::size_t pendingCount();

private:
    struct Entry {
        double dueMs = 0;
        double periodMs = 0;  // 0 for a one-shot
        Task task;
    };
    TimerId add(double dueMs, double periodMs, Task task);
    void takePosted();

    ManualClock& m_clock;
    TimerId m_nextId = 1;
    std::map<TimerId, Entry> m_entries;
    std::set<std::pair<double, TimerId>> m_queue;  // (due, id): ids grow in order of creation
    std::mutex m_postedMutex;
    std::vector<Task> m_posted;
};

}  // namespace trellan
