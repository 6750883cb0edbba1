#include "store/dashboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "store_test_support.h"

namespace trellan {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMaxDouble = std::numeric_limits<double>::max();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();
// The largest subnormal: the smallest normal double less one unit.
const double kLargestSubnormal = std::nextafter(std::numeric_limits<double>::min(), 0.0);
constexpr double kPxTolerance = 1e-9;

// Central European time with its daylight saving rules, written out so that the test needs
// no time zone database: summer time from the last Sunday of March to the last of October.
constexpr const char* kBerlinRules = "CET-1CEST,M3.5.0,M10.5.0/3";

DayActivity day(double good, double poor, double scoreSum = 0, double scoreCount = 0) {
    DayActivity d;
    d.goodSeconds = good;
    d.poorSeconds = poor;
    d.scoreSum = scoreSum;
    d.scoreCount = scoreCount;
    return d;
}

DayActivity flagged(std::initializer_list<std::pair<Metric, double>> seconds) {
    DayActivity d;
    for (const auto& [m, s] : seconds) d.componentBadSeconds[m] = s;
    return d;
}

ChartBucket bucket(double good, double poor, double scoreSum = 0, double scoreCount = 0) {
    ChartBucket b;
    b.goodSec = good;
    b.poorSec = poor;
    b.scoreSum = scoreSum;
    b.scoreCount = scoreCount;
    return b;
}

std::vector<std::string> labelsOf(const std::vector<ChartBucket>& buckets) {
    std::vector<std::string> labels;
    for (const auto& b : buckets) labels.push_back(b.label);
    return labels;
}

std::vector<double> goodOf(const std::vector<ChartBucket>& buckets) {
    std::vector<double> good;
    for (const auto& b : buckets) good.push_back(b.goodSec);
    return good;
}

std::int64_t utcMs(int year, int month, int dayOfMonth, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = dayOfMonth;
    t.tm_hour = hour;
    t.tm_min = minute;
    return static_cast<std::int64_t>(timegm(&t)) * 1000;
}

// --- ranges and labels ------------------------------------------------------------------------

TEST(DashboardRanges, OptionsAreInOrderAndLabelsReadBack) {
    ASSERT_EQ(rangeOptions.size(), 3u);
    EXPECT_EQ(rangeOptions[0].label, "24h");
    EXPECT_EQ(rangeOptions[1].label, "7d");
    EXPECT_EQ(rangeOptions[2].label, "30d");
    for (const auto& option : rangeOptions) {
        SCOPED_TRACE(option.label);
        EXPECT_EQ(rangeLabel(option.range), option.label);
        EXPECT_EQ(rangeFromLabel(option.label), option.range);
    }
    for (const char* bad : {"", "7D", "1d", "24h ", "30", "week"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(rangeFromLabel(bad), std::nullopt);
    }
    EXPECT_EQ(kSplitRangeAtOpen, DashboardRange::Week);
    EXPECT_EQ(kTrendRangeAtOpen, DashboardRange::Month);
}

TEST(DashboardLabels, EveryMetricHasItsIssueLabel) {
    struct Case {
        Metric metric;
        const char* label;
    };
    const Case cases[] = {
        {Metric::HeadTilt, "Head tilt"},
        {Metric::HeadForward, "Head forward (tech neck)"},
        {Metric::HeadPitch, "Head dropped (tech neck)"},
        {Metric::ShoulderTilt, "Uneven shoulders"},
        {Metric::ShoulderSag, "Sinking shoulders"},
        {Metric::Slouch, "Slouching"},
        {Metric::RoundedShoulders, "Rounded shoulders"},
        {Metric::ForwardLean, "Leaning at the screen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(issueLabel(c.metric), c.label);
    }
    EXPECT_EQ(weekdayLabels,
              (std::array<std::string_view, 7>{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
}

// --- calendar ---------------------------------------------------------------------------------

TEST(DashboardCalendar, StepsThroughMonthAndYearEnds) {
    struct Case {
        const char* name;
        LocalDate from;
        int days;
        LocalDate expected;
    };
    const Case cases[] = {
        {"same day", {2026, 12, 17}, 0, {2026, 12, 17}},
        {"into February", {2026, 3, 1}, 1, {2026, 2, 28}},
        {"into a leap February", {2024, 3, 1}, 1, {2024, 2, 29}},
        {"into the old year", {2026, 1, 1}, 1, {2025, 12, 31}},
        {"27 days over a month end", {2026, 3, 2}, 27, {2026, 2, 3}},
        {"forward into the new year", {2026, 12, 31}, -1, {2027, 1, 1}},
        {"a date no calendar holds is kept", {2026, 2, 30}, 3, {2026, 2, 30}},
        {"a year beyond the calendar is kept", {40000, 1, 1}, 3, {40000, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(daysBefore(c.from, c.days), c.expected);
    }
}

TEST(DashboardCalendar, WeekdaysStartOnSunday) {
    struct Case {
        LocalDate date;
        int weekday;
    };
    const Case cases[] = {
        {{1970, 1, 1}, 4},  {{2026, 3, 29}, 0},  {{2026, 3, 30}, 1},
        {{2024, 2, 29}, 4}, {{2026, 12, 19}, 6}, {{2026, 2, 30}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dayKey(c.date));
        EXPECT_EQ(weekdayIndex(c.date), c.weekday);
    }
}

// --- buckets ----------------------------------------------------------------------------------

TEST(DashboardBuckets, TodayHoldsOnlyTodaysEntry) {
    const ActivityHistory history = {{"2026-12-16", day(500, 0)},
                                     {"2026-12-17", day(7, 3, 160, 2)}};
    const auto buckets = bucketHistory(history, {2026, 12, 17}, DashboardRange::Day);
    ASSERT_EQ(buckets.size(), 1u);
    EXPECT_EQ(buckets[0].label, "Today");
    EXPECT_EQ(buckets[0], (ChartBucket{"Today", 7, 3, 160, 2, {}}));
    EXPECT_EQ(bucketHistory({}, {2026, 12, 17}, DashboardRange::Day)[0], ChartBucket{"Today"});
}

TEST(DashboardBuckets, SevenDaysAcrossAMonthEndAreLabelledByWeekday) {
    // Monday 2 March: the week runs from Tuesday 24 February.
    ActivityHistory history;
    history["2026-02-23"] = day(1000, 0);  // eight days back: outside the week
    history["2026-02-24"] = day(1, 0);
    history["2026-02-28"] = day(5, 0);
    history["2026-03-01"] = day(6, 0);
    history["2026-03-02"] = day(7, 0);
    history["2026-03-03"] = day(1000, 0);  // tomorrow
    const auto buckets = bucketHistory(history, {2026, 3, 2}, DashboardRange::Week);
    EXPECT_EQ(labelsOf(buckets),
              (std::vector<std::string>{"Tue", "Wed", "Thu", "Fri", "Sat", "Sun", "Mon"}));
    EXPECT_EQ(goodOf(buckets), (std::vector<double>{1, 0, 0, 0, 5, 6, 7}));
}

TEST(DashboardBuckets, ThirtyDaysAreFourWeeksOfTwentyEightDays) {
    const LocalDate today{2026, 3, 2};
    ActivityHistory history;
    // Each day k days back holds 2^k good seconds, so every sum shows which days it took.
    for (int k : {0, 6, 7, 13, 14, 20, 21, 27, 28, 29}) {
        history[dayKey(daysBefore(today, k))] = day(std::ldexp(1.0, k), 0);
    }
    const auto buckets = bucketHistory(history, today, DashboardRange::Month);
    EXPECT_EQ(labelsOf(buckets), (std::vector<std::string>{"W1", "W2", "W3", "W4"}));
    const auto p = [](int k) { return std::ldexp(1.0, k); };
    EXPECT_EQ(goodOf(buckets),
              (std::vector<double>{p(21) + p(27), p(14) + p(20), p(7) + p(13), p(0) + p(6)}));
}

TEST(DashboardBuckets, SumEveryCounterAndSkipDamagedOnes) {
    DayActivity a = day(10, 20, 300, 4);
    a.componentBadSeconds[Metric::Slouch] = 5;
    a.componentBadSeconds[Metric::HeadTilt] = 2;
    DayActivity b = day(kNaN, -20, kInf, -1);
    b.componentBadSeconds[Metric::Slouch] = kNaN;
    b.componentBadSeconds[Metric::ForwardLean] = -4;
    DayActivity c = day(kMaxDouble, kMaxDouble, 70, 1);
    c.componentBadSeconds[Metric::Slouch] = 1;
    const ActivityHistory history = {{"2026-12-15", a}, {"2026-12-16", b}, {"2026-12-17", c}};
    const auto week = bucketHistory(history, {2026, 12, 17}, DashboardRange::Week);
    const ChartBucket& tue = week[4];
    EXPECT_EQ(tue.goodSec, 10);
    EXPECT_EQ(tue.poorSec, 20);
    EXPECT_EQ(tue.scoreSum, 300);
    EXPECT_EQ(tue.scoreCount, 4);
    EXPECT_EQ(week[5], ChartBucket{"Wed"});  // nothing of the damaged day counts

    // All three days in one bucket; huge counters saturate instead of turning infinite.
    const auto month = bucketHistory(history, {2026, 12, 17}, DashboardRange::Month);
    const ChartBucket& w4 = month[3];
    EXPECT_EQ(w4.goodSec, kMaxDouble);
    EXPECT_EQ(w4.poorSec, kMaxDouble);
    EXPECT_EQ(w4.scoreSum, 370);
    EXPECT_EQ(w4.scoreCount, 5);
    EXPECT_EQ(w4.componentBad[Metric::Slouch], 6);
    EXPECT_EQ(w4.componentBad[Metric::HeadTilt], 2);
    EXPECT_EQ(w4.componentBad[Metric::ForwardLean], 0);
}

// A day's clock may have 23 or 25 hours; stepping back by 24 hours from just after midnight
// (spring) or just before it (autumn) would skip or repeat a day.
TEST(DashboardBuckets, DaylightSavingChangesShiftNoDay) {
    test::ScopedEnv tz("TZ", kBerlinRules);
    struct Case {
        const char* name;
        std::int64_t nowMs;
        LocalDate today;
        std::vector<std::string> labels;
        const char* changeDay;  // the day with the clock change
        std::size_t changeIndex;
    };
    const Case cases[] = {
        {"spring, 00:30 on Monday 30 March",
         utcMs(2026, 3, 29, 22, 30),
         {2026, 3, 30},
         {"Tue", "Wed", "Thu", "Fri", "Sat", "Sun", "Mon"},
         "2026-03-29",
         5},
        {"autumn, 23:30 on Sunday 25 October",
         utcMs(2026, 10, 25, 22, 30),
         {2026, 10, 25},
         {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"},
         "2026-10-25",
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalDate today = localDateAt(c.nowMs);
        ASSERT_EQ(today, c.today) << "the time zone rules were not applied";
        ActivityHistory history;
        for (int k = 0; k < 7; ++k) history[dayKey(daysBefore(today, k))] = day(1, 0);
        history[c.changeDay] = day(50, 0);
        const auto buckets = bucketHistory(history, today, DashboardRange::Week);
        EXPECT_EQ(labelsOf(buckets), c.labels);
        std::vector<double> expected(7, 1);
        expected[c.changeIndex] = 50;
        EXPECT_EQ(goodOf(buckets), expected);
    }
}

TEST(DashboardBuckets, ScoreIsTheRoundedAverageOrNone) {
    struct Case {
        const char* name;
        double sum;
        double count;
        std::optional<int> score;
    };
    const Case cases[] = {
        {"no frames", 0, 0, std::nullopt},
        {"70.5 rounds up", 141, 2, 71},
        {"70.49 rounds down", 7049, 100, 70},
        {"exactly 100", 300, 3, 100},
        {"0", 0, 5, 0},
        {"count not a number", 100, kNaN, std::nullopt},
        {"count infinite", 100, kInf, std::nullopt},
        {"negative count", 100, -2, std::nullopt},
        {"above 100", 1e6, 2, std::nullopt},
        {"sum not a number", kNaN, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bucketScore(bucket(0, 0, c.sum, c.count)), c.score);
    }
}

// --- top issues -------------------------------------------------------------------------------

TEST(DashboardIssues, LargestFirstAndTiesKeepMetricOrder) {
    auto withFlags = [](std::initializer_list<std::pair<Metric, double>> seconds) {
        ChartBucket b;
        b.componentBad = flagged(seconds).componentBadSeconds;
        return b;
    };
    struct Case {
        const char* name;
        std::vector<ChartBucket> buckets;
        std::size_t n;
        std::vector<Issue> expected;
    };
    const Case cases[] = {
        {"nothing flagged", {ChartBucket{}, ChartBucket{}}, 3, {}},
        {"no buckets", {}, 3, {}},
        {"equal totals keep metric order",
         {withFlags({{Metric::Slouch, 40}, {Metric::HeadTilt, 40}, {Metric::ForwardLean, 40}})},
         3,
         {{Metric::HeadTilt, 40}, {Metric::Slouch, 40}, {Metric::ForwardLean, 40}}},
        {"summed over buckets",
         {withFlags({{Metric::Slouch, 30}, {Metric::HeadPitch, 50}}),
          withFlags({{Metric::Slouch, 30}})},
         3,
         {{Metric::Slouch, 60}, {Metric::HeadPitch, 50}}},
        {"at most n",
         {withFlags({{Metric::HeadTilt, 1},
                     {Metric::HeadForward, 2},
                     {Metric::ShoulderSag, 3},
                     {Metric::RoundedShoulders, 4}})},
         3,
         {{Metric::RoundedShoulders, 4}, {Metric::ShoulderSag, 3}, {Metric::HeadForward, 2}}},
        {"n of 0", {withFlags({{Metric::HeadTilt, 1}})}, 0, {}},
        {"damaged seconds add nothing",
         {withFlags({{Metric::HeadTilt, kNaN}, {Metric::Slouch, -5}, {Metric::ShoulderTilt, 2}})},
         3,
         {{Metric::ShoulderTilt, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(topIssues(c.buckets, c.n), c.expected);
    }
}

// --- durations --------------------------------------------------------------------------------

TEST(DashboardDuration, HoursMinutesOrSeconds) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "0s"},
        {9, "9s"},
        {59, "59s"},
        {59.9, "59s"},
        {60, "1m 00s"},
        {61, "1m 01s"},
        {247, "4m 07s"},
        {3599, "59m 59s"},
        {3600, "1h 0m"},
        {7500, "2h 5m"},
        {3900, "1h 5m"},
        {36000 * 10 + 59, "100h 0m"},
        {-1, "0s"},
        {kNaN, "0s"},
        {-kInf, "0s"},
        {kInf, "277777777777h 46m"},
        {kMaxDouble, "277777777777h 46m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatDuration(c.seconds), c.text);
    }
}

// --- today's card -----------------------------------------------------------------------------

TEST(DashboardToday, SplitPercentsTimesAndNudges) {
    struct Case {
        const char* name;
        DayActivity today;
        TodayFigures expected;
    };
    auto withAlerts = [](DayActivity d, double alerts) {
        d.alertCount = alerts;
        return d;
    };
    const Case cases[] = {
        {"nothing yet", day(0, 0), {0, 0, 0, 0, 0, true, "0s", "0s", "—", 0}},
        {"mostly good",
         withAlerts(day(3000, 600, 7250, 100), 4),
         {73, 3000, 600, 83, 17, false, "50m 00s", "10m 00s", "1h 0m", 4}},
        {"12.5 % good rounds up", day(1, 7, 50, 1), {50, 1, 7, 13, 87, false, "1s", "7s", "8s", 0}},
        {"only poor", day(0, 45), {0, 0, 45, 0, 100, false, "0s", "45s", "45s", 0}},
        {"damaged counters count as 0",
         withAlerts(day(kNaN, -5, kNaN, 3), kNaN),
         {0, 0, 0, 0, 0, true, "0s", "0s", "—", 0}},
        {"huge counters stay finite",
         withAlerts(day(kMaxDouble, kMaxDouble, 1e300, 1), 2.7),
         {0, kMaxDouble, kMaxDouble, 50, 50, false, "277777777777h 46m", "277777777777h 46m",
          "277777777777h 46m", 2}},
        // Halved, the smallest subnormal is 0, and the share was 0 / 0.
        {"5e-324 good seconds", day(5e-324, 0), {0, 5e-324, 0, 100, 0, false, "0s", "0s", "0s", 0}},
        {"subnormals on both sides",
         day(kTiny, 3 * kTiny),
         {0, kTiny, 3 * kTiny, 25, 75, false, "0s", "0s", "0s", 0}},
        {"1e308 nudges",
         withAlerts(day(60, 0), 1e308),
         {0, 60, 0, 100, 0, false, "1m 00s", "0s", "1m 00s", kMaxNudgeCount}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(todayFigures(c.today), c.expected);
    }
}

// Every stored pair of counters gives a share in 0..100 or none, never NaN cast to an int.
TEST(DashboardToday, GoodPercentIsAShareForAnyCounters) {
    struct Case {
        const char* name;
        double good;
        double poor;
        std::optional<int> percent;
    };
    const Case cases[] = {
        {"a third", 100, 200, 33},
        {"half up", 1, 7, 13},
        {"nothing", 0, 0, std::nullopt},
        {"5e-324 good", 5e-324, 0, 100},
        {"5e-324 poor", 0, 5e-324, 0},
        {"the largest subnormal against the smallest", kLargestSubnormal, kTiny, 100},
        {"both the largest double", kMaxDouble, kMaxDouble, 50},
        {"largest against tiny", kMaxDouble, kTiny, 100},
        {"negative poor counts as 0", 10, -5, 100},
        {"NaN good counts as 0", kNaN, 5, 0},
        {"infinite good counts as 0", kInf, 5, 0},
        {"both damaged", -kInf, kNaN, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(goodPercent(c.good, c.poor), c.percent);
    }
}

// --- posture split chart ----------------------------------------------------------------------

TEST(DashboardSplit, ScaleIsWholeHoursOfAtLeastOne) {
    struct Case {
        const char* name;
        std::vector<ChartBucket> buckets;
        int top;
        std::vector<std::string> ticks;
    };
    const Case cases[] = {
        {"no buckets", {}, 60, {"60m", "0m"}},
        {"no activity", {bucket(0, 0), bucket(0, 0)}, 60, {"60m", "0m"}},
        {"exactly one hour", {bucket(3000, 600)}, 60, {"60m", "0m"}},
        {"a second more", {bucket(3000, 601)}, 120, {"120m", "60m", "0m"}},
        {"90 minutes in one of seven days",
         {bucket(60, 0), bucket(4000, 1400), bucket(0, 0)},
         120,
         {"120m", "60m", "0m"}},
        {"three hours", {bucket(10800, 0)}, 180, {"180m", "120m", "60m", "0m"}},
        {"damaged counters", {bucket(kNaN, -1), bucket(kInf, 30)}, 60, {"60m", "0m"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitScaleTopMinutes(c.buckets), c.top);
        const auto ticks = splitTicks(c.top);
        std::vector<std::string> texts;
        for (const auto& t : ticks) texts.push_back(t.text);
        EXPECT_EQ(texts, c.ticks);
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(ticks.front().fromTop, 0);
        EXPECT_EQ(ticks.back().fromTop, 1);
    }
    EXPECT_EQ(splitTicks(120)[1].fromTop, 0.5);
}

TEST(DashboardSplit, AHugeBucketKeepsTheAxisBounded) {
    const int top = splitScaleTopMinutes({bucket(kMaxDouble, kMaxDouble)});
    EXPECT_EQ(top, static_cast<int>(kMaxScaleMinutes));
    EXPECT_EQ(splitTicks(top).size(), static_cast<std::size_t>(kMaxScaleMinutes / 60 + 1));
    // Ticks of a scale the caller got wrong are still whole hours within bounds.
    EXPECT_EQ(splitTicks(-5).size(), 2u);
    EXPECT_EQ(splitTicks(90).front().text, "120m");
    EXPECT_EQ(splitTicks(1 << 30).size(), static_cast<std::size_t>(kMaxScaleMinutes / 60 + 1));
}

TEST(DashboardSplit, ChartShowsItsMessageOnlyWithoutActivity) {
    const SplitChart empty = splitChart({bucket(0, 0), bucket(kNaN, 0)}, DashboardRange::Week);
    EXPECT_EQ(empty.message, std::string(kNoActivityText));
    EXPECT_EQ(empty.scaleTopMinutes, 60);
    EXPECT_EQ(empty.buckets.size(), 2u);

    const SplitChart chart = splitChart({bucket(0, 0), bucket(4000, 1400)}, DashboardRange::Day);
    EXPECT_EQ(chart.message, std::nullopt);
    EXPECT_EQ(chart.range, DashboardRange::Day);
    EXPECT_EQ(chart.scaleTopMinutes, 120);
    EXPECT_EQ(chart.buckets.size(), 2u);
}

// --- top issue card ---------------------------------------------------------------------------

TEST(DashboardIssueCard, CaptionNamesTheRange) {
    struct Case {
        double seconds;
        DashboardRange range;
        const char* caption;
    };
    const Case cases[] = {
        {3900, DashboardRange::Week, "1h 5m flagged over the last 7d"},
        {42, DashboardRange::Day, "42s flagged over the last day"},
        {61, DashboardRange::Month, "1m 01s flagged over the last 30d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(issueCaption(c.seconds, c.range), c.caption);
    }
}

TEST(DashboardIssueCard, ThreeItemsOrTheEmptyText) {
    ChartBucket b;
    b.componentBad[Metric::Slouch] = 3900;
    b.componentBad[Metric::HeadForward] = 61;
    b.componentBad[Metric::ShoulderTilt] = 61;
    b.componentBad[Metric::HeadTilt] = 5;
    const IssueCard card = issueCard({b}, DashboardRange::Week);
    EXPECT_EQ(card.items, (std::vector<IssueItem>{
                              {Metric::Slouch, "Slouching", 3900, "1h 5m"},
                              {Metric::HeadForward, "Head forward (tech neck)", 61, "1m 01s"},
                              {Metric::ShoulderTilt, "Uneven shoulders", 61, "1m 01s"}}));
    EXPECT_EQ(card.caption, "1h 5m flagged over the last 7d");
    EXPECT_EQ(card.message, std::nullopt);

    const IssueCard empty = issueCard({ChartBucket{}}, DashboardRange::Month);
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.caption, std::nullopt);
    EXPECT_EQ(empty.message, std::string(kNoIssueText));
}

// --- score trend ------------------------------------------------------------------------------

TEST(DashboardTrend, PointsLineAndAverage) {
    struct Case {
        const char* name;
        std::vector<ChartBucket> buckets;
        std::vector<std::optional<int>> scores;
        std::vector<double> xs;
        std::vector<PlotPoint> line;
        std::optional<int> average;
    };
    const Case cases[] = {
        {"80 and 61 average 70.5, drawn at 71",
         {bucket(0, 0, 800, 10), bucket(0, 0, 61, 1)},
         {80, 61},
         {0.25, 0.75},
         {{0.25, 0.2}, {0.75, 0.39}},
         71},
        {"unscored buckets are skipped by the line",
         {bucket(0, 0), bucket(0, 0, 50, 1), bucket(0, 0), bucket(0, 0, 100, 2)},
         {std::nullopt, 50, std::nullopt, 50},
         {0.125, 0.375, 0.625, 0.875},
         {{0.375, 0.5}, {0.875, 0.5}},
         50},
        {"each bucket counts once",
         {bucket(0, 0, 9000, 100), bucket(0, 0, 60, 1)},
         {90, 60},
         {0.25, 0.75},
         {{0.25, 0.1}, {0.75, 0.4}},
         75},
        {"one scored point is a dot, not a line", {bucket(0, 0, 66, 1)}, {66}, {0.5}, {}, 66},
        {"nothing scored",
         {bucket(10, 0), bucket(0, 0)},
         {std::nullopt, std::nullopt},
         {0.25, 0.75},
         {},
         std::nullopt},
        {"no buckets", {}, {}, {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TrendChart chart = trendChart(c.buckets, DashboardRange::Week);
        ASSERT_EQ(chart.points.size(), c.scores.size());
        for (std::size_t i = 0; i < chart.points.size(); ++i) {
            EXPECT_EQ(chart.points[i].score, c.scores[i]);
            EXPECT_DOUBLE_EQ(chart.points[i].x, c.xs[i]);
            EXPECT_EQ(chart.points[i].y.has_value(), c.scores[i].has_value());
        }
        ASSERT_EQ(chart.line.size(), c.line.size());
        for (std::size_t i = 0; i < chart.line.size(); ++i) {
            EXPECT_NEAR(chart.line[i].x, c.line[i].x, kPxTolerance);
            EXPECT_NEAR(chart.line[i].y, c.line[i].y, kPxTolerance);
        }
        EXPECT_EQ(chart.average, c.average);
        if (c.average) {
            EXPECT_NEAR(*chart.averageY, (100 - *c.average) / 100.0, kPxTolerance);
            EXPECT_EQ(chart.message, std::nullopt);
        } else {
            EXPECT_EQ(chart.averageY, std::nullopt);
            EXPECT_EQ(chart.message, std::string(kNoScoreText));
        }
        std::vector<std::string> ticks;
        for (const auto& t : chart.ticks) ticks.push_back(t.text);
        EXPECT_EQ(ticks, (std::vector<std::string>{"100%", "75%", "50%", "25%", "0%"}));
        EXPECT_EQ(chart.ticks[1].fromTop, 0.25);
    }
}

// --- the whole page ---------------------------------------------------------------------------

TEST(DashboardFiguresTest, NoHistoryAtAllShowsEveryEmptyState) {
    const DashboardFigures f =
        dashboardFigures({}, TodayTotals{"2026-12-17", emptyDayActivity()}, {2026, 12, 17},
                         kSplitRangeAtOpen, kTrendRangeAtOpen);
    EXPECT_EQ(f.today, (TodayFigures{0, 0, 0, 0, 0, true, "0s", "0s", "—", 0}));
    EXPECT_EQ(f.split.range, DashboardRange::Week);
    EXPECT_EQ(labelsOf(f.split.buckets).size(), 7u);
    EXPECT_EQ(f.split.message, std::string(kNoActivityText));
    ASSERT_EQ(f.split.ticks.size(), 2u);
    EXPECT_EQ(f.split.ticks[0].text, "60m");
    EXPECT_EQ(f.split.ticks[1].text, "0m");
    EXPECT_EQ(f.issues.message, std::string(kNoIssueText));
    EXPECT_EQ(f.issues.caption, std::nullopt);
    EXPECT_EQ(f.trend.range, DashboardRange::Month);
    std::vector<std::string> trendLabels;
    for (const auto& p : f.trend.points) trendLabels.push_back(p.label);
    EXPECT_EQ(trendLabels, (std::vector<std::string>{"W1", "W2", "W3", "W4"}));
    EXPECT_EQ(f.trend.average, std::nullopt);
    EXPECT_EQ(f.trend.message, std::string(kNoScoreText));
}

TEST(DashboardFiguresTest, TodayFromTheLiveTotalsChartsFromTheHistory) {
    const LocalDate today{2026, 12, 17};
    ActivityHistory history;
    DayActivity old = flagged({{Metric::Slouch, 600}});
    old.goodSeconds = 1800;
    old.scoreSum = 6000;
    old.scoreCount = 100;
    history[dayKey(daysBefore(today, 27))] = old;  // in "30d" (W1), not in "7d"
    DayActivity recent = flagged({{Metric::HeadTilt, 120}, {Metric::Slouch, 60}});
    recent.poorSeconds = 5400;
    recent.scoreSum = 8000;
    recent.scoreCount = 100;
    history[dayKey(daysBefore(today, 1))] = recent;
    history[dayKey(daysBefore(today, 28))] = flagged({{Metric::ForwardLean, 99999}});  // outside
    // The live totals run ahead of the stored copy of today.
    DayActivity live = day(300, 100, 7050, 100);
    live.alertCount = 2;
    history[dayKey(today)] = day(1, 1);

    const DashboardFigures week = dashboardFigures(history, TodayTotals{dayKey(today), live}, today,
                                                   DashboardRange::Week, DashboardRange::Month);
    EXPECT_EQ(week.today,
              (TodayFigures{71, 300, 100, 75, 25, false, "5m 00s", "1m 40s", "6m 40s", 2}));
    EXPECT_EQ(week.split.scaleTopMinutes, 120);  // 90 minutes on Wednesday
    EXPECT_EQ(week.split.buckets[5].label, "Wed");
    EXPECT_EQ(week.split.buckets[6].goodSec, 1);
    ASSERT_EQ(week.issues.items.size(), 2u);
    EXPECT_EQ(week.issues.items[0].metric, Metric::HeadTilt);
    EXPECT_EQ(week.issues.caption, "2m 00s flagged over the last 7d");
    std::vector<std::optional<int>> scores;
    for (const auto& p : week.trend.points) scores.push_back(p.score);
    EXPECT_EQ(scores, (std::vector<std::optional<int>>{60, std::nullopt, std::nullopt, 80}));
    EXPECT_EQ(week.trend.average, 70);

    const DashboardFigures month =
        dashboardFigures(history, TodayTotals{dayKey(today), live}, today, DashboardRange::Month,
                         DashboardRange::Day);
    ASSERT_EQ(month.issues.items.size(), 2u);
    EXPECT_EQ(month.issues.items[0].metric, Metric::Slouch);
    EXPECT_EQ(month.issues.items[0].seconds, 660);
    EXPECT_EQ(month.issues.caption, "11m 00s flagged over the last 30d");
    ASSERT_EQ(month.trend.points.size(), 1u);
    EXPECT_EQ(month.trend.points[0].label, "Today");
    EXPECT_EQ(month.trend.points[0].score, std::nullopt);  // the stored copy has no frames
}

// Days dated after today (a clock that ran ahead, an import) are kept in the store but shown
// nowhere: every chart ends today.
TEST(DashboardFiguresTest, DaysAfterTodayAreIgnored) {
    const LocalDate today{2026, 12, 17};
    for (const int daysAhead : {1, 40}) {
        SCOPED_TRACE(daysAhead);
        ActivityHistory history;
        DayActivity ahead = flagged({{Metric::Slouch, 9999}});
        ahead.goodSeconds = 9999;
        ahead.scoreSum = 5000;
        ahead.scoreCount = 100;
        history[dayKey(daysBefore(today, -daysAhead))] = ahead;
        for (const auto split :
             {DashboardRange::Day, DashboardRange::Week, DashboardRange::Month}) {
            const DashboardFigures f = dashboardFigures(
                history, TodayTotals{dayKey(today), emptyDayActivity()}, today, split, split);
            EXPECT_EQ(f.split.message, std::string(kNoActivityText));
            EXPECT_TRUE(f.issues.items.empty());
            EXPECT_EQ(f.trend.average, std::nullopt);
        }
    }
}

}  // namespace
}  // namespace trellan
