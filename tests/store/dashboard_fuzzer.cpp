// Any stored history gives a dashboard whose every figure is finite and inside its bounds.
// The first byte picks the two ranges and how many days after 1 June 2024 "today" is; the
// rest is the stored text.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "store/dashboard.h"
#include "views/rules/dashboard_bars.h"

namespace {

using namespace trellan;

void check(bool ok) {
    if (!ok) std::abort();
}

bool within(double v, double lo, double hi) {
    return v >= lo && v <= hi;
}

bool isScore(const std::optional<int>& score) {
    return !score || (*score >= 0 && *score <= 100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pick = data[0];
    const DashboardRange split = rangeOptions[pick % 3].range;
    const DashboardRange trend = rangeOptions[pick / 3 % 3].range;
    const LocalDate today = daysBefore({2024, 6, 1}, -(pick / 9 % 29));
    InMemoryStore store;
    (void)store.set(kHistoryKey, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    const ActivityHistory history = loadHistory(store);
    const TodayTotals totals = startTodayTotals(history, dayKey(today));
    const DashboardFigures f = dashboardFigures(history, totals, today, split, trend);

    const TodayFigures& t = f.today;
    check(within(t.averageScore, 0, 100));
    check(t.ringEmpty ? t.goodPercent == 0 && t.poorPercent == 0
                      : t.goodPercent + t.poorPercent == 100 && within(t.goodPercent, 0, 100));
    check(std::isfinite(t.goodSeconds) && std::isfinite(t.poorSeconds) && std::isfinite(t.nudges));
    check(!t.activeTime.empty() && !t.goodTime.empty() && !t.poorTime.empty());

    const SplitChart& s = f.split;
    check(s.scaleTopMinutes % 60 == 0 && within(s.scaleTopMinutes, 60, kMaxScaleMinutes));
    check(s.ticks.size() == static_cast<std::size_t>(s.scaleTopMinutes / 60 + 1));
    // The bars the page draws from these buckets.
    const std::vector<views::SplitBar> bars = views::splitBars(s);
    check(bars.size() == s.buckets.size());
    for (const views::SplitBar& bar : bars) {
        check(within(bar.good, 0, 1) && within(bar.poor, 0, 1));
        check(bar.good + bar.poor <= 1);
        check((bar.roundedTop == views::BarSegment::None) == (bar.good == 0 && bar.poor == 0));
    }
    for (const ChartBucket& b : s.buckets) {
        check(within(b.goodSec, 0, std::numeric_limits<double>::max()) &&
              within(b.poorSec, 0, std::numeric_limits<double>::max()));
    }

    check(f.issues.items.size() <= kIssueCount);
    check(f.issues.items.empty() == !f.issues.caption.has_value());
    for (std::size_t i = 0; i < f.issues.items.size(); ++i) {
        check(f.issues.items[i].seconds > 0 && std::isfinite(f.issues.items[i].seconds));
        if (i > 0) check(f.issues.items[i - 1].seconds >= f.issues.items[i].seconds);
    }

    check(isScore(f.trend.average));
    check(f.trend.average.has_value() != f.trend.message.has_value());
    for (const TrendPoint& p : f.trend.points) {
        check(isScore(p.score) && within(p.x, 0, 1));
        check(p.y.has_value() == p.score.has_value() && (!p.y || within(*p.y, 0, 1)));
    }
    return 0;
}
