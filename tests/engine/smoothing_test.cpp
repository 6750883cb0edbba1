#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/smoothing.h"
#include "test_frames.h"

namespace trellan {
namespace {

// The engine's own filter, with the tuning table's constants as the bank holds them.
OneEuroFilter engineFilter() {
    return FilterBank().pitch();
}

constexpr double kTickMs = 150;  // the detection interval

// The filter's output for a step from 0 to 1 at t = 0, sampled every tick.
std::vector<double> stepResponse(OneEuroFilter f, int ticks) {
    f.filter(0, -kTickMs);
    std::vector<double> out;
    for (int i = 0; i < ticks; ++i) out.push_back(f.filter(1, i * kTickMs));
    return out;
}

TEST(OneEuroFilter, FirstSampleAfterResetIsReturnedExactly) {
    OneEuroFilter f = engineFilter();
    EXPECT_EQ(f.filter(0.123456789, 1000), 0.123456789);
    f.filter(0.9, 1150);
    f.reset();
    EXPECT_TRUE(f.isFresh());
    EXPECT_EQ(f.filter(-4.5, 1300), -4.5);
}

TEST(OneEuroFilter, ConstantInputStaysConstant) {
    OneEuroFilter f = engineFilter();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(f.filter(0.42, i * kTickMs), 0.42);
}

// A step is followed smoothly: part of the way at once, then closer every tick, never past
// the new value, and nearly there within a couple of seconds.
TEST(OneEuroFilter, StepIsFollowedWithoutOvershoot) {
    const std::vector<double> out = stepResponse(engineFilter(), 20);
    EXPECT_GT(out.front(), 0.1);
    EXPECT_LT(out.front(), 0.9);
    for (std::size_t i = 1; i < out.size(); ++i) {
        SCOPED_TRACE("tick " + std::to_string(i));
        EXPECT_GT(out[i], out[i - 1]);
        EXPECT_LE(out[i], 1.0);
    }
    EXPECT_GT(out[13], 0.99);  // two seconds
}

// Detection noise around a still position is damped: the output moves much less than the
// input does.
TEST(OneEuroFilter, JitterIsReduced) {
    OneEuroFilter f = engineFilter();
    double inputSpread = 0, outputSpread = 0;
    f.filter(0.5, 0);
    for (int i = 1; i < 200; ++i) {
        const double jitter = (i % 2 ? 0.01 : -0.01) * (1 + (i % 3) * 0.5);
        const double out = f.filter(0.5 + jitter, i * kTickMs);
        if (i > 20) {
            inputSpread = std::max(inputSpread, std::abs(jitter));
            outputSpread = std::max(outputSpread, std::abs(out - 0.5));
        }
    }
    EXPECT_LT(outputSpread, inputSpread / 2);
}

// The minimum cutoff sets how quickly a slow change is followed; beta lets a fast change raise
// the cutoff, so a large jump is followed further than a small one in proportion.
TEST(OneEuroFilter, CutoffAndSpeedSetHowFastItFollows) {
    struct Case {
        const char* name;
        OneEuroFilter slower;
        OneEuroFilter faster;
    };
    const Case cases[] = {
        {"higher minimum cutoff", OneEuroFilter(0.5, 0, 1), OneEuroFilter(2, 0, 1)},
        {"speed raises the cutoff", OneEuroFilter(1, 0, 1), OneEuroFilter(1, 0.5, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(stepResponse(c.slower, 1)[0], stepResponse(c.faster, 1)[0]);
    }
    // Without beta the response is linear in the step's size; with it a larger step is
    // followed further, in proportion.
    auto firstFraction = [](OneEuroFilter f, double step) {
        f.filter(0, 0);
        return f.filter(step, kTickMs) / step;
    };
    EXPECT_NEAR(firstFraction(OneEuroFilter(1, 0, 1), 0.1),
                firstFraction(OneEuroFilter(1, 0, 1), 1), 1e-12);
    EXPECT_LT(firstFraction(OneEuroFilter(1, 0.5, 1), 0.1),
              firstFraction(OneEuroFilter(1, 0.5, 1), 1));
    // After a long gap the filter follows nearly at once.
    OneEuroFilter f = engineFilter();
    f.filter(0, 0);
    EXPECT_GT(f.filter(1, 10'000), 0.95);
}

TEST(OneEuroFilter, RepeatedOrEarlierTimestampCountsAsOneMillisecond) {
    OneEuroFilter reference = engineFilter();
    reference.filter(0, 500);
    const double oneMs = reference.filter(1, 501);
    for (double t : {500.0, 400.0}) {
        SCOPED_TRACE(t);
        OneEuroFilter f = engineFilter();
        f.filter(0, 500);
        const double out = f.filter(1, t);
        EXPECT_TRUE(std::isfinite(out));
        EXPECT_EQ(out, oneMs);
    }
    EXPECT_LT(oneMs, 0.05);  // a jump within one millisecond is mostly held back
}

TEST(FilterBank, SmoothsOnlyTrackedLandmarksAndKeepsZAndVisibility) {
    FilterBank bank;
    PoseFrame first = testing::makeFrame();
    smoothPoseFrame(bank, first, 0);
    PoseFrame second = testing::makeFrame(testing::leaningSpec());
    second[20].x = 0.9;
    second[0].visibility = 0.7;
    const PoseFrame out = smoothPoseFrame(bank, second, 150);
    EXPECT_EQ(out[20].x, 0.9);  // untracked: as detected
    EXPECT_EQ(out[0].visibility, 0.7);
    EXPECT_EQ(out[0].z, second[0].z);
    // Nose y stepped 0.4 -> 0.45: the filter lands between.
    EXPECT_GT(out[0].y, 0.4);
    EXPECT_LT(out[0].y, 0.45);
    EXPECT_EQ(out[0].x, 0.5);
    EXPECT_TRUE(bank.hasLandmarkFilters(12));
    EXPECT_FALSE(bank.hasLandmarkFilters(20));
}

TEST(FilterBank, ResetWithoutLandmarkPairsResetsHeadFilters) {
    FilterBank bank;
    smoothHeadPose(bank, HeadPose{0.1, 0.2, 0.3}, 0);
    bank.resetFilters();
    EXPECT_FALSE(bank.hasLandmarkFilters(0));
    const HeadPose after = smoothHeadPose(bank, HeadPose{0.5, -0.5, 1.0}, 150);
    EXPECT_EQ(after, (HeadPose{0.5, -0.5, 1.0}));
}

TEST(FilterBank, ResetKeepsPairsButMakesThemFresh) {
    FilterBank bank;
    smoothPoseFrame(bank, testing::makeFrame(), 0);
    bank.resetFilters();
    EXPECT_TRUE(bank.hasLandmarkFilters(0));
    const PoseFrame moved = testing::makeFrame(testing::leaningSpec());
    EXPECT_EQ(smoothPoseFrame(bank, moved, 150), moved);
}

}  // namespace
}  // namespace trellan
