#include "monitor/activity_recorder.h"

#include <gtest/gtest.h>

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
