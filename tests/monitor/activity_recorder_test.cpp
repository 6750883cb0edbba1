#include "monitor/activity_recorder.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <vector>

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
    EXPECT_EQ(*recorder.history(), stored) << "the history shown is the one stored";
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

std::map<std::string, double> storedGoodSeconds(KeyValueStore& store) {
    std::map<std::string, double> out;
    for (const auto& [key, day] : loadHistory(store)) out[key] = day.goodSeconds;
    return out;
}

// 2026-03-14 12:00:00 UTC.
constexpr std::int64_t kNoonMs = 1773489600000;
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;

// An NTP or virtual machine correction steps the wall clock while the program records: a day
// met again carries on from its stored totals, and no stored day ever loses a second.
TEST(ActivityRecorderTest, AClockStepInEitherDirectionNeverLowersAStoredDay) {
    struct Step {
        std::int64_t wallStepMs;
        int seconds;  // recorded after the step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::map<std::string, double> expected;
    };
    const Case cases[] = {
        {"forward a year for a few seconds, and back",
         {{0, 1}, {365 * kDayMs, 3}, {-365 * kDayMs, 2}},
         {{"2026-03-13", 3600}, {"2026-03-14", 39}, {"2027-03-14", 3}}},
        {"back a day, and forward again",
         {{0, 1}, {-kDayMs, 2}, {kDayMs, 1}},
         {{"2026-03-13", 3602}, {"2026-03-14", 38}}},
        {"forward forty days past a month's end, and back",
         {{0, 1}, {40 * kDayMs, 5}, {-40 * kDayMs, 1}},
         {{"2026-03-13", 3600}, {"2026-03-14", 38}, {"2026-04-23", 5}}},
        {"back thirteen hours, across midnight",
         {{0, 1}, {-13 * kHourMs, 2}},
         {{"2026-03-13", 3602}, {"2026-03-14", 37}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(kNoonMs);
        InMemoryStore store;
        ASSERT_TRUE(store.set(kHistoryKey, R"({"2026-03-13":{"goodSeconds":3600,"poorSeconds":0,)"
                                           R"("rowBadSeconds":{"head":0,"shoulders":0,"screen":0},)"
                                           R"("scoreSum":0,"scoreCount":0},)"
                                           R"("2026-03-14":{"goodSeconds":36,"poorSeconds":0,)"
                                           R"("rowBadSeconds":{"head":0,"shoulders":0,"screen":0},)"
                                           R"("scoreSum":0,"scoreCount":0}})"));
        ActivityRecorder recorder(store, clock);
        recorder.start();
        double now = 0;
        for (const Step& step : c.steps) {
            clock.stepWallClock(step.wallStepMs);
            for (int i = 0; i < step.seconds; ++i) {
                const auto before = storedGoodSeconds(store);
                now += 1000;
                clock.setMonotonicMs(now);
                ASSERT_TRUE(recorder.recordSecond(80, scores(100), {100, 100, 100}));
                const auto after = storedGoodSeconds(store);
                for (const auto& [day, seconds] : before) {
                    ASSERT_TRUE(after.contains(day)) << day << " was dropped";
                    EXPECT_GE(after.at(day), seconds) << day << " went down";
                }
            }
        }
        EXPECT_EQ(storedGoodSeconds(store), c.expected);
        EXPECT_EQ(recorder.totals().activity.goodSeconds, c.expected.at(recorder.totals().dayKey));
    }
}

// `trellan-cli store import` (or `store set`) while the program records: what it stored is
// the record, and the program adds its next seconds to it instead of writing its own copy.
TEST(ActivityRecorderTest, AHistoryStoredByAnotherProgramWhileRecordingIsKept) {
    struct Case {
        const char* name;
        std::string imported;
        std::map<std::string, double> expected;  // after one more second
    };
    const std::string day500 =
        R"({"goodSeconds":500,"poorSeconds":0,"rowBadSeconds":{"head":0,"shoulders":0,)"
        R"("screen":0},"scoreSum":0,"scoreCount":0,"alertCount":7})";
    const std::string day77 =
        R"({"goodSeconds":77,"poorSeconds":0,"rowBadSeconds":{"head":0,"shoulders":0,)"
        R"("screen":0},"scoreSum":0,"scoreCount":0})";
    const Case cases[] = {
        {"an import that holds today",
         "{\"2026-01-01\":" + day77 + ",\"2026-03-14\":" + day500 + "}",
         {{"2026-01-01", 77}, {"2026-03-14", 501}}},
        {"an import without today",
         "{\"2026-01-01\":" + day77 + "}",
         {{"2026-01-01", 77}, {"2026-03-14", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(kNoonMs);
        InMemoryStore store;
        ActivityRecorder recorder(store, clock);
        recorder.start();
        recorder.recordSecond(80, scores(100), {100, 100, 100});
        recorder.recordSecond(80, scores(100), {100, 100, 100});
        ASSERT_TRUE(store.set(kHistoryKey, c.imported));
        recorder.recordSecond(80, scores(100), {100, 100, 100});
        EXPECT_EQ(storedGoodSeconds(store), c.expected);
        EXPECT_EQ(recorder.totals().activity.goodSeconds, c.expected.at("2026-03-14"));
        EXPECT_EQ(*recorder.history(), loadHistory(store));
    }
}

TEST(ActivityRecorderTest, SecondsTheStoreDroppedGoWithTheNextWriteAcrossMidnight) {
    ManualClock clock(kBeforeMidnightMs);
    InMemoryStore store;
    ActivityRecorder recorder(store, clock);
    recorder.start();
    store.setFailure(StoreFailure::Writes);
    EXPECT_FALSE(recorder.recordSecond(80, scores(100), {100, 100, 100}));
    clock.setMonotonicMs(1000);
    EXPECT_FALSE(recorder.recordSecond(50, scores(100), {100, 100, 100}));
    clock.setMonotonicMs(2500);  // past midnight
    recorder.countNudge();
    store.setFailure(StoreFailure::None);
    EXPECT_TRUE(recorder.recordSecond(80, scores(100), {100, 100, 100}));
    const ActivityHistory stored = loadHistory(store);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at("2026-03-14").goodSeconds, 1);
    EXPECT_EQ(stored.at("2026-03-14").poorSeconds, 1);
    EXPECT_EQ(stored.at("2026-03-15").goodSeconds, 1);
    EXPECT_EQ(stored.at("2026-03-15").alertCount, 1);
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
