/*
 * Checks the pure rules that turn a chart bucket's good and poor seconds into stacked bar
 * fractions, and the label rule that keeps bracketed asides on one line. splitBar takes a bucket,
 * a scale in minutes and a plot height, and hides any segment of half a pixel or less. splitChart
 * picks the scale from a range, and splitBars sends each of its buckets through the same rule.
 */
#include "views/rules/dashboard_bars.h"

#include <gtest/gtest.h>

#include <limits>

namespace trellan::views {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTolerance = 1e-12;

// Builds a bucket from only its good and poor seconds; every other field keeps its default.
ChartBucket bucket(double good, double poor) {
    ChartBucket b;
    b.goodSec = good;
    b.poorSec = poor;
    return b;
}

TEST(DashboardBars, FractionsOfThePlotWithoutSegmentsOfHalfAPixelOrLess) {
    // On a 60 minute scale and a 200 px plot, 18 seconds make one pixel.
    struct Case {
        const char* name;
        ChartBucket bucket;
        int top;
        double plotPx;
        double good;  // fractions of the plot
        double poor;
        BarSegment roundedTop;
    };
    // Half a pixel is 9 s on the 200 px plot but 4.5 s on a 400 px one, so 5 s poor is hidden on
    // the short plot and drawn on the tall one. 7200 good seconds on a 60 minute scale stop at 1,
    // which leaves the poor hour at 0. No plot, a NaN height or a zero scale each give an empty
    // bar.
    const Case cases[] = {
        {"20 s poor is drawn", bucket(0, 20), 60, 200, 0, 20.0 / 3600, BarSegment::Poor},
        {"5 s poor is not", bucket(0, 5), 60, 200, 0, 0, BarSegment::None},
        {"9 s is exactly half a pixel", bucket(9, 9), 60, 200, 0, 0, BarSegment::None},
        {"10 s is more", bucket(10, 0), 60, 200, 10.0 / 3600, 0, BarSegment::Good},
        {"poor on top of good", bucket(1800, 900), 60, 200, 0.5, 0.25, BarSegment::Poor},
        {"a hidden poor leaves the top to good", bucket(1800, 5), 60, 200, 0.5, 0,
         BarSegment::Good},
        {"120 minute scale", bucket(3600, 1800), 120, 200, 0.5, 0.25, BarSegment::Poor},
        {"a taller plot draws what a shorter one hides", bucket(0, 5), 60, 400, 0, 5.0 / 3600,
         BarSegment::Poor},
        {"damaged counters", bucket(kNaN, -30), 60, 200, 0, 0, BarSegment::None},
        {"past the scale stops at the plot's top", bucket(7200, 3600), 60, 200, 1, 0,
         BarSegment::Good},
        {"no plot", bucket(3600, 0), 60, 0, 0, 0, BarSegment::None},
        {"plot height not a number", bucket(3600, 0), 60, kNaN, 0, 0, BarSegment::None},
        {"no scale", bucket(3600, 0), 0, 200, 0, 0, BarSegment::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SplitBar bar = splitBar(c.bucket, c.top, c.plotPx);
        EXPECT_NEAR(bar.good, c.good, kTolerance);
        EXPECT_NEAR(bar.poor, c.poor, kTolerance);
        EXPECT_EQ(bar.roundedTop, c.roundedTop);
    }
}

TEST(DashboardBars, OneBarPerBucketOnTheChartsScale) {
    // The Day range puts these buckets on a 7200 s (120 minute) scale, so 4000 s is 4000 / 7200 of
    // the plot; the empty first bucket equals a default SplitBar.
    const SplitChart chart = splitChart({bucket(0, 0), bucket(4000, 1400)}, DashboardRange::Day);
    const std::vector<SplitBar> bars = splitBars(chart);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0], SplitBar{});
    EXPECT_NEAR(bars[1].good, 4000.0 / 7200, kTolerance);
    EXPECT_NEAR(bars[1].poor, 1400.0 / 7200, kTolerance);
}

TEST(KeepAsidesWhole, OnlyTheSpacesInsideParenthesesStopBreaking) {
    struct Case {
        const char* label;
        const char* shown;
    };
    // Only spaces after an opening bracket become no-break spaces (U+00A0). An unclosed bracket
    // carries this on to the end of the label, and a closing bracket with no opening one changes
    // nothing.
    const Case cases[] = {
        {"Head forward (tech neck)", "Head forward (tech\u00A0neck)"},
        {"Slouch", "Slouch"},
        {"A (b c) d (e f g)", "A (b\u00A0c) d (e\u00A0f\u00A0g)"},
        {"Unclosed (a b", "Unclosed (a\u00A0b"},
        {"Stray) a b", "Stray) a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(keepAsidesWhole(c.label), c.shown);
    }
}

}  // namespace
}  // namespace trellan::views
