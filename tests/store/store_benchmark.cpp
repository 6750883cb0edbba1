// What one recorded second costs while the program runs all day: add the second to today's
// totals, write the 30-day history as text, and commit it to the SQLite store.

#include <benchmark/benchmark.h>

#include "base/json_text.h"
#include "store/history.h"
#include "store_test_support.h"

namespace trellan {
namespace {

// A full retained history: 29 earlier days and today, with realistic counters.
ActivityHistory fullHistory() {
    ActivityHistory h;
    for (int d = 1; d <= 30; ++d) {
        char key[16];
        std::snprintf(key, sizeof key, "2024-05-%02d", d);
        DayActivity day = emptyDayActivity();
        day.goodSeconds = 21345 + d;
        day.poorSeconds = 4321;
        day.rowBadSeconds = {1234, 2345, 345, {}};
        day.scoreSum = 1987654.75;
        day.scoreCount = 171234;
        day.alertCount = 17;
        for (Metric m : kMetrics) day.componentBadSeconds[m] = 100 + static_cast<double>(m);
        day.nudgesHeeded = 12;
        day.nudgesIgnored = 5;
        h[key] = day;
    }
    return h;
}

MetricScores scores() {
    MetricScores s;
    s.values = {90, 60, 80, 70, 64, 55, 99, 100};
    return s;
}

const WallClock kClock = [] { return std::int64_t{1717243200000}; };

void BM_RecordedSecond(benchmark::State& state) {
    test::TempDir dir;
    auto store = SqliteStore::open(dir / "trellan.sqlite3");
    if (!store) {
        state.SkipWithError(store.error().message.c_str());
        return;
    }
    ActivityHistory history = fullHistory();
    history.erase(history.begin());  // today will be the 30th day
    const std::string today = todayKey(kClock);
    if (!saveHistory(**store, history, today)) {
        state.SkipWithError("cannot seed the store");
        return;
    }
    const MetricScores metrics = scores();
    const ComponentScores rows{62, 70, 100};
    for (auto _ : state) {
        // What the recorder does each second: count it, then merge it into the stored day.
        TodayTotals second{today, emptyDayActivity()};
        addScoreSample(second, 77);
        addActivitySecond(second, 77, metrics, rows);
        auto merged = mergeHistory(**store, ActivityHistory{{today, second.activity}}, today);
        benchmark::DoNotOptimize(merged);
    }
    state.counters["bytes"] = static_cast<double>((*store)->get(kHistoryKey).value_or("").size());
}
BENCHMARK(BM_RecordedSecond)->Unit(benchmark::kMicrosecond);

void BM_AddSecondOnly(benchmark::State& state) {
    TodayTotals totals{"2024-06-01", emptyDayActivity()};
    const MetricScores metrics = scores();
    const ComponentScores rows{62, 70, 100};
    for (auto _ : state) {
        addActivitySecond(totals, 77, metrics, rows);
        benchmark::DoNotOptimize(totals);
    }
}
BENCHMARK(BM_AddSecondOnly);

void BM_SerializeThirtyDays(benchmark::State& state) {
    const ActivityHistory history = fullHistory();
    for (auto _ : state) benchmark::DoNotOptimize(storedHistoryText(history, "2024-06-01"));
}
BENCHMARK(BM_SerializeThirtyDays)->Unit(benchmark::kMicrosecond);

void BM_WriteThirtyDaysText(benchmark::State& state) {
    test::TempDir dir;
    auto store = SqliteStore::open(dir / "trellan.sqlite3");
    if (!store) {
        state.SkipWithError(store.error().message.c_str());
        return;
    }
    const std::string text = storedHistoryText(fullHistory(), "2024-06-01");
    for (auto _ : state) benchmark::DoNotOptimize((*store)->set(kHistoryKey, text));
}
BENCHMARK(BM_WriteThirtyDaysText)->Unit(benchmark::kMicrosecond);

void BM_LoadThirtyDays(benchmark::State& state) {
    const std::string text = storedHistoryText(fullHistory(), "2024-06-01");
    for (auto _ : state) benchmark::DoNotOptimize(readStoredHistory(text));
}
BENCHMARK(BM_LoadThirtyDays)->Unit(benchmark::kMicrosecond);

// Reading must grow linearly with the text: the reported complexity should be O(N), and
// doubling the keys should double the time.
void BM_ParseWideObject(benchmark::State& state) {
    const auto keys = static_cast<std::size_t>(state.range(0));
    std::string text = "{";
    for (std::size_t i = 0; i < keys; ++i) {
        text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    text.back() = '}';
    for (auto _ : state) benchmark::DoNotOptimize(parseJson(text));
    state.SetComplexityN(static_cast<benchmark::IterationCount>(keys));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseWideObject)
    ->RangeMultiplier(2)
    ->Range(10'000, 160'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A stored history of many days, read and trimmed to the newest week as `history --days 7`
// does.
void BM_LoadLongHistory(benchmark::State& state) {
    const auto days = static_cast<std::size_t>(state.range(0));
    ActivityHistory h;
    const DayActivity sample = fullHistory().begin()->second;
    for (std::size_t d = 0; d < days; ++d) {
        char key[32];
        std::snprintf(key, sizeof key, "%06zu-01-01", d);
        h.emplace(key, sample);
    }
    const std::string text = historyText(h);
    for (auto _ : state) {
        ActivityHistory loaded = readStoredHistory(text);
        keepNewestDays(loaded, 7, "999999-12-31");
        benchmark::DoNotOptimize(loaded);
    }
    state.SetComplexityN(static_cast<benchmark::IterationCount>(days));
}
BENCHMARK(BM_LoadLongHistory)
    ->RangeMultiplier(2)
    ->Range(25'000, 200'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace trellan

BENCHMARK_MAIN();
