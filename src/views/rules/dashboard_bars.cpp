/*
 * Turns the store's bucket counters into the posture split chart's segment fractions and keeps
 * parenthesised asides of issue labels together. splitBar scales both counters against the chart's
 * top in seconds, hides slivers and caps the stack at the plot; splitBars applies it to every
 * bucket with the chart's one scale.
 */
#include "views/rules/dashboard_bars.h"

#include <algorithm>
#include <cmath>

namespace trellan::views {

namespace {

constexpr double kHiddenSegmentPx = 0.5;

}  // namespace

SplitBar splitBar(const ChartBucket& bucket, int scaleTopMinutes, double plotHeightPx) {
    SplitBar bar;
    if (!(plotHeightPx > 0) || !std::isfinite(plotHeightPx) || scaleTopMinutes <= 0) return bar;
    const double scaleSeconds = scaleTopMinutes * 60.0;
    double good = storedCounter(bucket.goodSec) / scaleSeconds;
    double poor = storedCounter(bucket.poorSec) / scaleSeconds;
    // On a 200 px plot this is 0.0025 of the height, about 9 s at a 60-minute scale top.
    const double hidden = kHiddenSegmentPx / plotHeightPx;
    if (good <= hidden) good = 0;
    if (poor <= hidden) poor = 0;
    // Only damaged counters reach past the scale's top; the bar stops at the plot's edge.
    bar.good = std::min(good, 1.0);
    // Poor gets only the room left above good, so the stack never passes 1.
    bar.poor = std::min(poor, 1.0 - bar.good);
    if (bar.poor > 0) {
        bar.roundedTop = BarSegment::Poor;
    } else if (bar.good > 0) {
        bar.roundedTop = BarSegment::Good;
    }
    return bar;
}

std::vector<SplitBar> splitBars(const SplitChart& chart, double plotHeightPx) {
    std::vector<SplitBar> bars;
    bars.reserve(chart.buckets.size());
    for (const ChartBucket& b : chart.buckets)
        bars.push_back(splitBar(b, chart.scaleTopMinutes, plotHeightPx));
    return bars;
}

std::string keepAsidesWhole(std::string_view label) {
    std::string out;
    int depth = 0;
    for (const char c : label) {
        if (c == '(') ++depth;
        // Depth counts nesting, and a ')' with no open '(' is ignored rather than going negative.
        if (c == ')' && depth > 0) --depth;
        if (c == ' ' && depth > 0) {
            out += "\u00A0";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace trellan::views
