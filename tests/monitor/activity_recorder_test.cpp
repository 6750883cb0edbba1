#include "monitor/activity_recorder.h"

#include <gtest/gtest.h>

#include <limits>

#include "store/key_value_store.h"

namespace trellan {
namespace {

// 2026-03-14 23:59:58 UTC.
constexpr std::int64_t kBeforeMidnightMs = 1773532798000;

MetricScores scores(double value) {
    MetricScores s;
    for (Metric m : kMetrics) s[m] = value;
    return s;
}

// A sound stored day in the written form.
const std::string kStoredDay =
    "{\"goodSeconds\":100,\"poorSeconds\":20,\"rowBadSeconds\":{\"head\":1,\"shoulders\":2,"
    "\"screen\":3},\"scoreSum\":7250,\"scoreCount\":100,\"alertCount\":4,"
    "\"componentBadSeconds\":{\"headTilt\":5,\"headForward\":0,\"headPitch\":0,"
    "\"shoulderTilt\":0,\"shoulderSag\":0,\"slouch\":7,\"roundedShoulders\":0,"
    "\"forwardLean\":0},\"nudgesHeeded\":3,\"nudgesIgnored\":1}";

TEST(ActivityRecorderTest, TheFirstSecondOnAnEmptyStoreWritesOneDayInTheStoredForm) {
    ManualClock clock(kBeforeMidnightMs);
    InMemoryStore store;
    ActivityRecorder recorder(store, clock);
    recorder.start();
    recorder.recordSecond(85, scores(100), {100, 100, 100});
    EXPECT_EQ(store.get(kHistoryKey),
              "{\"2026-03-14\":{\"goodSeconds\":1,\"poorSeconds\":0,\"rowBadSeconds\":{"
              "\"head\":0,\"shoulders\":0,\"screen\":0},\"scoreSum\":0,\"scoreCount\":0,"
              "\"alertCount\":0,\"componentBadSeconds\":{\"headTilt\":0,\"headForward\":0,"
              "\"headPitch\":0,\"shoulderTilt\":0,\"shoulderSag\":0,\"slouch\":0,"
              "\"roundedShoulders\":0,\"forwardLean\":0},\"nudgesHeeded\":0,"
              "\"nudgesIgnored\":0}}");
}

TEST(ActivityRecorderTest, ARestartOnTheSameDayContinuesFromTheStoredTotals) {
    ManualClock clock(kBeforeMidnightMs);
    InMemoryStore store;
    ASSERT_TRUE(store.set(kHistoryKey, "{\"2026-03-14\":" + kStoredDay + "}"));
    ActivityRecorder recorder(store, clock);
    recorder.start();
    EXPECT_EQ(recorder.totals().activity.goodSeconds, 100);
    recorder.recordSecond(90, scores(100), {100, 100, 100});
    const DayActivity stored = loadHistory(store).at("2026-03-14");
    EXPECT_EQ(stored.goodSeconds, 101);
    EXPECT_EQ(stored.alertCount, 4);
    EXPECT_EQ(stored.nudgesHeeded, 3);
}

TEST(ActivityRecorderTest, AnUnreadableStoredHistoryIsReplacedByTheNextSecond) {
    ManualClock clock(kBeforeMidnightMs);
    InMemoryStore store;
    ASSERT_TRUE(store.set(kHistoryKey, "{not json"));
    ActivityRecorder recorder(store, clock);
    recorder.start();
    EXPECT_TRUE(recorder.history()->empty());
    recorder.recordSecond(80, scores(100), {100, 100, 100});
    EXPECT_EQ(loadHistory(store).at("2026-03-14").goodSeconds, 1);
}

TEST(ActivityRecorderTest, ThirtyOneDaysOfUseKeepTheNewestThirtyInTheStore) {
    constexpr double kDayMs = 86'400'000;
    ManualClock clock(kBeforeMidnightMs);
    InMemoryStore store;
    ActivityRecorder recorder(store, clock);
    recorder.start();
    for (int day = 0; day < 31; ++day) {
        clock.setMonotonicMs(day * kDayMs);
        recorder.recordSecond(80, scores(100), {100, 100, 100});
    }
    const ActivityHistory stored = loadHistory(store);
    ASSERT_EQ(stored.size(), 30u);
    EXPECT_EQ(stored.begin()->first, "2026-03-15");
    EXPECT_EQ(stored.rbegin()->first, "2026-04-13");
    EXPECT_EQ(recorder.history()->size(), 31u) << "only the written copy is trimmed";
}

TEST(ActivityRecorderTest, TimesBeyondAnyCalendarFileTheSecondsUnderTheEdgeDay) {
    // A recording's time may be anything a double holds; the day must still be a date and
    // no conversion may overflow (the sanitizer build checks the latter).
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::int64_t originMs;
        std::int64_t utcOffsetMs;
        double nowMs;
        const char* day;
    };
    const Case cases[] = {
        {"5e18 ms", 0, 0, 5e18, "32767-12-31"},
        {"beyond int64", 0, 0, 9.3e18, "32767-12-31"},
        {"1e300 ms", 0, 0, 1e300, "32767-12-31"},
        {"infinite", 0, 0, std::numeric_limits<double>::infinity(), "32767-12-31"},
        {"origin at the end, offset east", kMax, 3'600'000, 1e3, "32767-12-31"},
        {"origin at the start, offset west", kMin, -3'600'000, 0, "-32767-01-01"},
        {"the day before the last one kept", 0, 0, 971'890'963'200'000.0 - 86'400'001,
         "32767-12-30"},
        {"the epoch", 0, 0, 0, "1970-01-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(c.originMs, c.utcOffsetMs);
        clock.setMonotonicMs(c.nowMs);
        InMemoryStore store;
        ActivityRecorder recorder(store, clock);
        recorder.start();
        recorder.recordSecond(80, scores(100), {100, 100, 100});
        EXPECT_EQ(recorder.totals().dayKey, c.day);
        EXPECT_EQ(loadHistory(store).count(c.day), 1u);
    }
}

TEST(ActivityRecorderTest, FramesAndNudgesAfterMidnightBelongToTheNewDay) {
    ManualClock clock(kBeforeMidnightMs);
    InMemoryStore store;
    ActivityRecorder recorder(store, clock);
    recorder.start();
    recorder.addScoreSample(80);
    recorder.recordSecond(80, scores(80), {80, 80, 80});
    EXPECT_EQ(recorder.totals().dayKey, "2026-03-14");

    // After midnight, before the new day's first recorded second.
    clock.setMonotonicMs(2500);
    recorder.addScoreSample(50);
    recorder.countNudge();
    recorder.countNudgeOutcome(true);
    EXPECT_EQ(recorder.totals().dayKey, "2026-03-15");
    recorder.recordSecond(50, scores(50), {50, 50, 50});

    const ActivityHistory stored = loadHistory(store);
    ASSERT_EQ(stored.size(), 2u);
    const DayActivity& before = stored.at("2026-03-14");
    EXPECT_EQ(before.goodSeconds, 1);
    EXPECT_EQ(before.scoreCount, 1);
    EXPECT_EQ(before.alertCount, 0);
    const DayActivity& after = stored.at("2026-03-15");
    EXPECT_EQ(after.poorSeconds, 1);
    EXPECT_EQ(after.scoreSum, 50);
    EXPECT_EQ(after.scoreCount, 1);
    EXPECT_EQ(after.alertCount, 1) << "the nudge is not lost with the old day";
    EXPECT_EQ(after.nudgesHeeded, 1);
    EXPECT_EQ(recorder.history()->size(), 2u);
}

TEST(ActivityRecorderTest, AFailingStoreStartsAnEmptyDayAndGetsEverySecondLater) {
    for (const auto failure : {StoreFailure::All, StoreFailure::Writes}) {
        SCOPED_TRACE(failure == StoreFailure::All ? "nothing works" : "writes dropped");
        ManualClock clock(kBeforeMidnightMs - 3'600'000);
        InMemoryStore store;
        store.setFailure(failure);
        ActivityRecorder recorder(store, clock);
        recorder.start();
        EXPECT_EQ(recorder.totals().activity, emptyDayActivity());
        recorder.recordSecond(90, scores(90), {90, 90, 90});
        EXPECT_EQ(store.get(kHistoryKey), std::nullopt);
        store.setFailure(StoreFailure::None);
        recorder.recordSecond(50, scores(90), {90, 90, 90});
        const DayActivity stored = loadHistory(store).at("2026-03-14");
        EXPECT_EQ(stored.goodSeconds, 1);
        EXPECT_EQ(stored.poorSeconds, 1);
    }
}

}  // namespace
}  // namespace trellan
