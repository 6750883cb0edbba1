#include "store/dashboard.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace trellan {

double storedCounter(double v) {
    return std::isfinite(v) && v >= 0 ? v : 0;
}

namespace {

namespace chr = std::chrono;

// Half up, as the stored averages are rounded: 70.5 -> 71. `x` must lie in 0..100, so the
// result always fits an int.
int roundPercent(double x) {
    const double f = std::floor(x);
    return static_cast<int>(x - f >= 0.5 ? f + 1 : f);
}

// The chrono calendar holds years -32767..32767; dates outside it (a clock gone wild) have no
// neighbours or weekday there.
std::optional<chr::sys_days> calendarDay(const LocalDate& date) {
    if (date.year < -32767 || date.year > 32767) return std::nullopt;
    const chr::year_month_day ymd{chr::year{date.year},
                                  chr::month{static_cast<unsigned>(date.month)},
                                  chr::day{static_cast<unsigned>(date.day)}};
    if (!ymd.ok()) return std::nullopt;
    return chr::sys_days{ymd};
}

// Adds a counter to a sum that stops at the largest double, so that sums of huge counters
// stay finite and are still counted.
void addCounter(double& sum, double v) {
    sum = std::min(sum + storedCounter(v), std::numeric_limits<double>::max());
}

void addDay(ChartBucket& bucket, const DayActivity& day) {
    addCounter(bucket.goodSec, day.goodSeconds);
    addCounter(bucket.poorSec, day.poorSeconds);
    addCounter(bucket.scoreSum, day.scoreSum);
    addCounter(bucket.scoreCount, day.scoreCount);
    for (Metric m : kMetrics) addCounter(bucket.componentBad[m], day.componentBadSeconds[m]);
}

void addDayOf(ChartBucket& bucket, const ActivityHistory& history, const LocalDate& date) {
    const auto it = history.find(dayKey(date));
    if (it != history.end()) addDay(bucket, it->second);
}

double activeMinutes(const ChartBucket& bucket) {
    return (storedCounter(bucket.goodSec) + storedCounter(bucket.poorSec)) / 60;
}

double maxActiveMinutes(const std::vector<ChartBucket>& buckets) {
    double most = 0;
    for (const auto& b : buckets) most = std::max(most, activeMinutes(b));
    return most;
}

}  // namespace

std::string_view rangeLabel(DashboardRange range) {
    for (const auto& option : rangeOptions) {
        if (option.range == range) return option.label;
    }
    return rangeOptions.front().label;
}

std::optional<DashboardRange> rangeFromLabel(std::string_view label) {
    for (const auto& option : rangeOptions) {
        if (option.label == label) return option.range;
    }
    return std::nullopt;
}

LocalDate daysBefore(const LocalDate& date, int days) {
    const auto start = calendarDay(date);
    if (!start) return date;
    const chr::year_month_day ymd{*start - chr::days{days}};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

int weekdayIndex(const LocalDate& date) {
    const auto day = calendarDay(date);
    if (!day) return 0;
    return static_cast<int>(chr::weekday{*day}.c_encoding());
}

std::vector<ChartBucket> bucketHistory(const ActivityHistory& history, const LocalDate& today,
                                       DashboardRange range) {
    std::vector<ChartBucket> buckets;
    switch (range) {
        case DashboardRange::Day:
            buckets.push_back(ChartBucket{.label = "Today"});
            addDayOf(buckets.back(), history, today);
            break;
        case DashboardRange::Week:
            for (int k = 6; k >= 0; --k) {
                const LocalDate date = daysBefore(today, k);
                const auto weekday = static_cast<std::size_t>(weekdayIndex(date));
                buckets.push_back(ChartBucket{.label = std::string(weekdayLabels[weekday])});
                addDayOf(buckets.back(), history, date);
            }
            break;
        case DashboardRange::Month:
            for (int i = 0; i < 4; ++i) {
                // Appended: GCC 12 warns falsely about "literal" + std::string&&.
                std::string label = "W";
                label += std::to_string(i + 1);
                buckets.push_back(ChartBucket{.label = std::move(label)});
                for (int j = 0; j < 7; ++j) {
                    addDayOf(buckets.back(), history, daysBefore(today, (3 - i) * 7 + j));
                }
            }
            break;
    }
    return buckets;
}

std::optional<int> bucketScore(const ChartBucket& bucket) {
    if (!(bucket.scoreCount > 0) || !std::isfinite(bucket.scoreCount)) return std::nullopt;
    const double x = bucket.scoreSum / bucket.scoreCount;
    if (!(x >= 0 && x <= 100)) return std::nullopt;
    return roundPercent(x);
}

std::vector<Issue> topIssues(const std::vector<ChartBucket>& buckets, std::size_t n) {
    std::vector<Issue> issues;
    for (Metric m : kMetrics) {
        double total = 0;
        for (const auto& b : buckets) addCounter(total, b.componentBad[m]);
        if (total > 0) issues.push_back({m, total});
    }
    // Stable, so that equal totals stay in metric order.
    std::stable_sort(issues.begin(), issues.end(),
                     [](const Issue& a, const Issue& b) { return a.seconds > b.seconds; });
    if (issues.size() > n) issues.resize(n);
    return issues;
}

std::string formatDuration(double seconds) {
    const double bounded = seconds >= 0 ? std::min(seconds, kMaxDurationSeconds) : 0;
    const auto total = static_cast<std::int64_t>(bounded);
    const long long h = total / 3600;
    const long long m = total / 60 % 60;
    const long long s = total % 60;
    char text[64];
    if (h > 0) {
        std::snprintf(text, sizeof text, "%lldh %lldm", h, m);
    } else if (m > 0) {
        std::snprintf(text, sizeof text, "%lldm %02llds", m, s);
    } else {
        std::snprintf(text, sizeof text, "%llds", s);
    }
    return text;
}

std::optional<int> goodPercent(double goodSeconds, double poorSeconds) {
    const double good = storedCounter(goodSeconds);
    const double poor = storedCounter(poorSeconds);
    const double larger = std::max(good, poor);
    if (!(larger > 0)) return std::nullopt;
    // Scaled by the larger first: both shares then lie in 0..1 and one of them is 1, so the
    // quotient is a number in 0..1 for any counters, subnormal or huge. Halving or adding
    // them as they are underflows to 0 or overflows to infinity, and the share to NaN.
    const double g = good / larger;
    const double p = poor / larger;
    return roundPercent(g / (g + p) * 100);
}

TodayFigures todayFigures(const DayActivity& today) {
    TodayFigures f;
    f.averageScore = roundPercent(averageScore(today).value_or(0));
    f.goodSeconds = storedCounter(today.goodSeconds);
    f.poorSeconds = storedCounter(today.poorSeconds);
    f.goodTime = formatDuration(f.goodSeconds);
    f.poorTime = formatDuration(f.poorSeconds);
    const auto good = goodPercent(f.goodSeconds, f.poorSeconds);
    f.ringEmpty = !good;
    if (good) {
        f.goodPercent = *good;
        f.poorPercent = 100 - f.goodPercent;
        f.activeTime = formatDuration(f.goodSeconds + f.poorSeconds);
    } else {
        f.activeTime = std::string(kNoActiveTime);
    }
    f.nudges = std::floor(std::min(storedCounter(today.alertCount), kMaxNudgeCount));
    return f;
}

int splitScaleTopMinutes(const std::vector<ChartBucket>& buckets) {
    const double most = std::min(maxActiveMinutes(buckets), kMaxScaleMinutes);
    return std::max(60, static_cast<int>(std::ceil(most / 60)) * 60);
}

std::vector<AxisTick> splitTicks(int scaleTopMinutes) {
    // Whole hours within the scale's bounds, whatever the caller passed.
    const int hours =
        std::clamp((scaleTopMinutes + 59) / 60, 1, static_cast<int>(kMaxScaleMinutes / 60));
    const int top = hours * 60;
    std::vector<AxisTick> ticks;
    for (int v = top; v >= 0; v -= 60) {
        ticks.push_back({std::to_string(v) + "m", static_cast<double>(top - v) / top});
    }
    return ticks;
}

SplitChart splitChart(std::vector<ChartBucket> buckets, DashboardRange range) {
    SplitChart chart;
    chart.range = range;
    chart.scaleTopMinutes = splitScaleTopMinutes(buckets);
    chart.ticks = splitTicks(chart.scaleTopMinutes);
    if (!(maxActiveMinutes(buckets) > 0)) chart.message = std::string(kNoActivityText);
    chart.buckets = std::move(buckets);
    return chart;
}

std::string issueCaption(double seconds, DashboardRange range) {
    const std::string_view word = range == DashboardRange::Day ? "day" : rangeLabel(range);
    return formatDuration(seconds) + " flagged over the last " + std::string(word);
}

IssueCard issueCard(const std::vector<ChartBucket>& buckets, DashboardRange range) {
    IssueCard card;
    card.range = range;
    for (const Issue& issue : topIssues(buckets, kIssueCount)) {
        card.items.push_back({issue.metric, std::string(issueLabel(issue.metric)), issue.seconds,
                              formatDuration(issue.seconds)});
    }
    if (card.items.empty()) {
        card.message = std::string(kNoIssueText);
    } else {
        card.caption = issueCaption(card.items.front().seconds, range);
    }
    return card;
}

TrendChart trendChart(const std::vector<ChartBucket>& buckets, DashboardRange range) {
    TrendChart chart;
    chart.range = range;
    const double n = static_cast<double>(buckets.size());
    int sum = 0;
    int scored = 0;
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        TrendPoint p;
        p.label = buckets[i].label;
        p.score = bucketScore(buckets[i]);
        p.x = (static_cast<double>(i) + 0.5) / n;
        if (p.score) {
            p.y = (100 - *p.score) / 100.0;
            chart.line.push_back({p.x, *p.y});
            sum += *p.score;
            ++scored;
        }
        chart.points.push_back(std::move(p));
    }
    // One point is a dot, not a line.
    if (chart.line.size() < 2) chart.line.clear();
    if (scored > 0) {
        // Each bucket counts once, however many frames it holds.
        chart.average = roundPercent(static_cast<double>(sum) / scored);
        chart.averageY = (100 - *chart.average) / 100.0;
    } else {
        chart.message = std::string(kNoScoreText);
    }
    for (int v = 100; v >= 0; v -= 25) {
        chart.ticks.push_back({std::to_string(v) + "%", (100 - v) / 100.0});
    }
    return chart;
}

DashboardFigures dashboardFigures(const ActivityHistory& history, const TodayTotals& totals,
                                  const LocalDate& today, DashboardRange splitRange,
                                  DashboardRange trendRange) {
    DashboardFigures f;
    f.today = todayFigures(totals.activity);
    f.split = splitChart(bucketHistory(history, today, splitRange), splitRange);
    f.issues = issueCard(f.split.buckets, splitRange);
    f.trend = trendChart(bucketHistory(history, today, trendRange), trendRange);
    return f;
}

}  // namespace trellan
