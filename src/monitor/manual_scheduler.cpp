#include "monitor/manual_scheduler.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace trellan {

TimerId ManualScheduler::add(double dueMs, double periodMs, Task task) {
    const TimerId id = m_nextId++;
    m_entries.emplace(id, Entry{dueMs, periodMs, std::move(task)});
    m_queue.emplace(dueMs, id);
    return id;
}

TimerId ManualScheduler::schedule(double delayMs, Task task) {
    return add(m_clock.monotonicMs() + std::max(delayMs, 0.0), 0, std::move(task));
}

TimerId ManualScheduler::scheduleRepeating(double periodMs, Task task) {
    assert(periodMs > 0);
    return add(m_clock.monotonicMs() + periodMs, periodMs, std::move(task));
}

void ManualScheduler::cancel(TimerId id) {
    const auto it = m_entries.find(id);
    if (it == m_entries.end()) return;
    m_queue.erase({it->second.dueMs, id});
    m_entries.erase(it);
}

void ManualScheduler::post(Task task) {
    std::lock_guard lock(m_postedMutex);
    m_posted.push_back(std::move(task));
}

void ManualScheduler::takePosted() {
    std::vector<Task> posted;
    {
        std::lock_guard lock(m_postedMutex);
        posted.swap(m_posted);
    }
    for (auto& task : posted) add(m_clock.monotonicMs(), 0, std::move(task));
}

void ManualScheduler::jumpTo(double timeMs) {
    assert(std::isfinite(timeMs));
    takePosted();
    const double delta = timeMs - m_clock.monotonicMs();
    if (!(delta > 0)) return;
    std::set<std::pair<double, TimerId>> shifted;
    for (auto& [id, entry] : m_entries) {
        entry.dueMs += delta;
        shifted.emplace(entry.dueMs, id);
    }
    m_queue = std::move(shifted);
    m_clock.setMonotonicMs(timeMs);
}

void ManualScheduler::advanceTo(double timeMs) {
    assert(std::isfinite(timeMs));
    takePosted();
    while (!m_queue.empty() && m_queue.begin()->first <= timeMs) {
        const auto [dueMs, id] = *m_queue.begin();
        m_queue.erase(m_queue.begin());
        if (dueMs > m_clock.monotonicMs()) m_clock.setMonotonicMs(dueMs);
        auto it = m_entries.find(id);
        // The task leaves the table while it runs, so it may cancel or replace its own timer.
        Task task = std::move(it->second.task);
        const double periodMs = it->second.periodMs;
        if (periodMs == 0) m_entries.erase(it);
        task();
        if (periodMs > 0) {
            it = m_entries.find(id);
            if (it != m_entries.end()) {  // not cancelled while it ran
                it->second.task = std::move(task);
                it->second.dueMs = dueMs + periodMs;
                // A time so large that the period no longer adds would run this timer forever.
                assert(it->second.dueMs > dueMs);
                m_queue.emplace(it->second.dueMs, id);
            }
        }
        takePosted();
    }
    if (timeMs > m_clock.monotonicMs()) m_clock.setMonotonicMs(timeMs);
}

std::optional<double> ManualScheduler::nextDueMs() {
    takePosted();
    if (m_queue.empty()) return std::nullopt;
    return m_queue.begin()->first;
}

std::size_t ManualScheduler::pendingCount() {
    takePosted();
    return m_entries.size();
}

}  // namespace trellan
