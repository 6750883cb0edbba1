#pragma once
// The posture split chart's bars as the page draws them: each segment's height as a fraction
// of the plot, from the store's buckets and whole-hour scale. The plot's height in pixels is
// set here once; the page multiplies the fractions by it.

#include <string>
#include <string_view>
#include <vector>

#include "store/dashboard.h"

namespace trellan::views {

// The plot height both charts are drawn at.
inline constexpr double kChartPlotHeightPx = 200;

enum class BarSegment { None, Good, Poor };

// One bar, the poor segment drawn on top of the good one. A segment that would be 0.5 px high
// or less on a plot `plotHeightPx` high is not drawn (its fraction is 0 here).
struct SplitBar {
    double good = 0;                           // fraction of the plot's height, 0..1
    double poor = 0;                           // good + poor <= 1
    BarSegment roundedTop = BarSegment::None;  // the upper drawn segment
    bool operator==(const SplitBar&) const = default;
};
SplitBar splitBar(const ChartBucket& bucket, int scaleTopMinutes,
                  double plotHeightPx = kChartPlotHeightPx);
// One bar per bucket of the chart.
std::vector<SplitBar> splitBars(const SplitChart& chart, double plotHeightPx = kChartPlotHeightPx);

// An issue's label as the page wraps it: the spaces inside a parenthesised aside become
// no-break spaces, so "(tech neck)" never splits over two lines.
std::string keepAsidesWhole(std::string_view label);

}  // namespace trellan::views
