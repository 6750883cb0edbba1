#pragma once
// The dashboard's figures: today's card, the posture split chart, the top issues and the score
// trend, worked out from the activity history so that the page only lays them out and the
// command line prints the same numbers.
//
// Stored counters may hold anything (NaN, infinity, negative, huge). A counter that is not a
// finite number of 0 or more counts as 0 here, every figure stays finite, and every whole
// number shown is bounded before it becomes an int.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tuning.h"
#include "store/history.h"
#include "store/local_date.h"

namespace trellan {

// A stored counter as the figures count it: only a finite number of 0 or more adds anything.
double storedCounter(double v);

enum class DashboardRange { Day, Week, Month };

struct RangeOption {
    DashboardRange range;
    std::string_view label;
};
// The selector's choices, in the order shown.
inline constexpr std::array<RangeOption, 3> rangeOptions = {{
    {DashboardRange::Day, "24h"},
    {DashboardRange::Week, "7d"},
    {DashboardRange::Month, "30d"},
}};

// "24h", "7d" or "30d".
std::string_view rangeLabel(DashboardRange range);
// The range with that label; none for any other text.
std::optional<DashboardRange> rangeFromLabel(std::string_view label);

// What each card starts at when the dashboard opens.
inline constexpr DashboardRange kSplitRangeAtOpen = DashboardRange::Week;
inline constexpr DashboardRange kTrendRangeAtOpen = DashboardRange::Month;

// The display name of each metric, in metric order.
inline constexpr std::array<std::string_view, kMetricCount> issueLabels = [] {
    std::array<std::string_view, kMetricCount> labels{};
    for (std::size_t i = 0; i < kMetricCount; ++i) labels[i] = kMetricInfo[i].label;
    return labels;
}();
constexpr std::string_view issueLabel(Metric m) {
    return issueLabels[static_cast<std::size_t>(m)];
}

// Indexed by the day of the week, Sunday first.
inline constexpr std::array<std::string_view, 7> weekdayLabels = {"Sun", "Mon", "Tue", "Wed",
                                                                  "Thu", "Fri", "Sat"};

// Sums over the days of one bar or point. Only finite counters of 0 or more are added.
struct ChartBucket {
    std::string label;
    double goodSec = 0;
    double poorSec = 0;
    double scoreSum = 0;
    double scoreCount = 0;
    MetricSeconds componentBad;
    bool operator==(const ChartBucket&) const = default;
};

// The calendar date `days` days before `date` (negative: after). Steps the calendar, so a
// change of clock time never shifts a day.
LocalDate daysBefore(const LocalDate& date, int days);
// Sunday is 0.
int weekdayIndex(const LocalDate& date);

// The buckets of `range`, oldest first, for the local calendar day `today`: "24h" one bucket
// "Today"; "7d" the seven days up to today, labelled by weekday; "30d" four weeks "W1".."W4",
// W4 ending today (28 days in all).
std::vector<ChartBucket> bucketHistory(const ActivityHistory& history, const LocalDate& today,
                                       DashboardRange range);

// scoreSum / scoreCount rounded half up (70.5 -> 71); none without scores, or when damaged
// sums give no score in 0..100.
std::optional<int> bucketScore(const ChartBucket& bucket);

struct Issue {
    Metric metric;
    double seconds;
    bool operator==(const Issue&) const = default;
};
// The metrics flagged over all `buckets`, most seconds first, at most `n`; metrics never
// flagged are left out, and equal totals keep the metric order.
std::vector<Issue> topIssues(const std::vector<ChartBucket>& buckets, std::size_t n);

// Whole seconds as "2h 5m", "4m 07s" or "9s" (fractions dropped). Anything that is not a
// number of 0 or more shows as "0s"; past kMaxDurationSeconds it shows that bound.
std::string formatDuration(double seconds);
inline constexpr double kMaxDurationSeconds = 1e15;

// --- today's card ---------------------------------------------------------------------------

// The share of good posture in whole percent, 0..100 (half up), from good and poor seconds
// as stored: a counter that is not a finite number of 0 or more counts as 0. None when
// neither counts anything.
std::optional<int> goodPercent(double goodSeconds, double poorSeconds);

// Nudges are shown as a whole number up to this; more is damaged data.
inline constexpr double kMaxNudgeCount = 1e15;

struct TodayFigures {
    int averageScore = 0;  // the live average, 0 when there is none
    double goodSeconds = 0;
    double poorSeconds = 0;
    int goodPercent = 0;  // both 0 when nothing was recorded
    int poorPercent = 0;
    bool ringEmpty = true;
    std::string goodTime;    // formatDuration of goodSeconds
    std::string poorTime;    // formatDuration of poorSeconds
    std::string activeTime;  // formatDuration of good + poor, "—" when there is none
    double nudges = 0;       // a whole number, 0..kMaxNudgeCount
    bool operator==(const TodayFigures&) const = default;
};
inline constexpr std::string_view kNoActiveTime = "—";
TodayFigures todayFigures(const DayActivity& today);

// --- posture split chart --------------------------------------------------------------------

// A grid line: its text and its height as a fraction of the plot from the top (0 top, 1 bottom).
struct AxisTick {
    std::string text;
    double fromTop = 0;
    bool operator==(const AxisTick&) const = default;
};

// The scale stops here: a bucket spans at most seven days of at most 25 hours, so anything
// beyond is damaged data, and the axis keeps a bounded number of hour ticks.
inline constexpr double kMaxScaleMinutes = 7 * 25 * 60;

// The larger of 60 and the most active bucket's minutes rounded up to whole hours.
int splitScaleTopMinutes(const std::vector<ChartBucket>& buckets);
// Ticks every 60 minutes from the top down to 0: "120m", "60m", "0m".
std::vector<AxisTick> splitTicks(int scaleTopMinutes);

struct SplitChart {
    DashboardRange range = kSplitRangeAtOpen;
    std::vector<ChartBucket> buckets;
    int scaleTopMinutes = 60;
    std::vector<AxisTick> ticks;
    std::optional<std::string> message;  // the empty plot's text
};
inline constexpr std::string_view kNoActivityText = "No activity tracked yet";
SplitChart splitChart(std::vector<ChartBucket> buckets, DashboardRange range);

// --- top issue card -------------------------------------------------------------------------

struct IssueItem {
    Metric metric;
    std::string label;
    double seconds = 0;
    std::string duration;  // formatDuration of seconds
    bool operator==(const IssueItem&) const = default;
};
struct IssueCard {
    DashboardRange range = kSplitRangeAtOpen;
    std::vector<IssueItem> items;        // at most kIssueCount, biggest first
    std::optional<std::string> caption;  // none without an issue
    std::optional<std::string> message;  // the text shown without an issue
};
inline constexpr std::size_t kIssueCount = 3;
inline constexpr std::string_view kNoIssueText =
    "Nothing stands out yet — keep tracking and the biggest habit shows up here.";
// "1h 5m flagged over the last 7d"; "day" instead of "24h".
std::string issueCaption(double seconds, DashboardRange range);
IssueCard issueCard(const std::vector<ChartBucket>& buckets, DashboardRange range);

// --- score trend chart ----------------------------------------------------------------------

struct TrendPoint {
    std::string label;
    std::optional<int> score;
    double x = 0;             // (i + 0.5) / n of the plot width
    std::optional<double> y;  // (100 - score) / 100 of the plot height from the top
    bool operator==(const TrendPoint&) const = default;
};
struct PlotPoint {
    double x = 0;
    double y = 0;
    bool operator==(const PlotPoint&) const = default;
};
struct TrendChart {
    DashboardRange range = kTrendRangeAtOpen;
    std::vector<TrendPoint> points;
    std::vector<PlotPoint> line;         // the scored points in order; empty for fewer than 2
    std::optional<int> average;          // mean of the scored points, rounded half up
    std::optional<double> averageY;      // the average line's height from the top
    std::vector<AxisTick> ticks;         // "100%" at the top to "0%"
    std::optional<std::string> message;  // the empty plot's text
};
inline constexpr std::string_view kNoScoreText = "No score history yet";
TrendChart trendChart(const std::vector<ChartBucket>& buckets, DashboardRange range);

// --- the whole page -------------------------------------------------------------------------

struct DashboardFigures {
    TodayFigures today;
    SplitChart split;
    IssueCard issues;  // over the split chart's buckets
    TrendChart trend;
};
// Everything the page shows, for the local calendar day `today`. The today card reads the
// live totals; the charts read the history.
DashboardFigures dashboardFigures(const ActivityHistory& history, const TodayTotals& totals,
                                  const LocalDate& today, DashboardRange splitRange,
                                  DashboardRange trendRange);

}  // namespace trellan
