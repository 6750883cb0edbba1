// Any stored text loads as a history of well-formed days, and what is written back loads
// again: the same days, less those whose required numbers were not finite (written as null).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/history.h"

namespace {

bool finiteRequired(const trellan::DayActivity& d) {
    return std::isfinite(d.goodSeconds) && std::isfinite(d.poorSeconds) &&
           std::isfinite(d.scoreSum) && std::isfinite(d.scoreCount) &&
           std::isfinite(d.rowBadSeconds.head) && std::isfinite(d.rowBadSeconds.shoulders) &&
           std::isfinite(d.rowBadSeconds.screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trellan;
    InMemoryStore store;
    (void)store.set(kHistoryKey, std::string(reinterpret_cast<const char*>(data), size));
    ActivityHistory history = loadHistory(store);
    if (store.writeCount() != 1) std::abort();  // loading never writes
    for (const auto& [key, day] : history) {
        for (double v : {day.alertCount, day.nudgesHeeded, day.nudgesIgnored}) {
            if (!std::isfinite(v)) std::abort();
        }
        for (double v : day.componentBadSeconds.values) {
            if (!std::isfinite(v) || v < 0) std::abort();
        }
        // Shown as a whole number: it must be one, and a score.
        if (const auto average = averageScore(day)) {
            if (!(*average >= 0 && *average <= 100) || *average != std::floor(*average)) {
                std::abort();
            }
        }
    }
    // One recorded second merged into the stored day, as the program would do next.
    const std::string today = "2024-06-01";
    TodayTotals second{today, emptyDayActivity()};
    addActivitySecond(second, 80, MetricScores{}, ComponentScores{});
    const auto merged = mergeHistory(store, ActivityHistory{{today, second.activity}}, today);
    if (!merged) std::abort();
    addDayActivity(history[today], second.activity);
    keepNewestDays(history, historyRetentionDays, today);
    if (history.find(today) == history.end()) std::abort();  // today is never pushed out
    ActivityHistory expected;
    for (const auto& day : history) {
        if (finiteRequired(day.second)) expected.insert(day);
    }
    if (loadHistory(store) != expected) std::abort();
    return 0;
}
