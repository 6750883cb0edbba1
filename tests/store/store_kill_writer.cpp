// Test helper: records one second of activity after another into the store at argv[1], as
// the running program does, and prints the number of writes that reached the store after
// each one. The kill test stops it with SIGKILL at random moments.

#include <cstdio>
#include <cstdlib>

#include "store/history.h"
#include "store/onboarding.h"
#include "store/settings.h"

int main(int argc, char** argv) {
    using namespace trellan;
    if (argc != 2) {
        std::fprintf(stderr, "usage: store_kill_writer STORE_FILE\n");
        return 2;
    }
    auto opened = SqliteStore::open(argv[1]);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().message.c_str());
        return 3;
    }
    KeyValueStore& store = **opened;
    setenv("TZ", "UTC0", 1);
    const WallClock clock = [] { return std::int64_t{1717243200000}; };  // 1 June 2024
    const std::string today = todayKey(clock);
    Settings settings = loadSettings(store);
    MetricScores metrics;
    metrics.values.fill(80);
    (void)markOnboardingDone(store);
    for (unsigned long long i = 0, written = 0;; ++i) {
        const double score = i % 3 == 0 ? 55 : 85;
        metrics[Metric::Slouch] = score;
        // What the recorder does each second: count it, then merge it into the stored day.
        TodayTotals second{today, emptyDayActivity()};
        addScoreSample(second, score);
        addActivitySecond(second, score, metrics, ComponentScores{score, 90, 90});
        if (mergeHistory(store, ActivityHistory{{today, second.activity}}, today)) ++written;
        std::printf("%llu\n", written);
        std::fflush(stdout);
        SettingsPatch patch;
        patch.paused = !settings.paused;
        settings = updateSettings(store, settings, patch);
    }
}
