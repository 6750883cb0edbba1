/*
 * Checks the live preview's geometry and motion. coverFit scales a camera picture so that it
 * covers a window, and mapMirrored places normalised landmarks on that fit, mirrored left to
 * right. isDrawn and kSkeletonConnections decide what is drawn. stepPreview advances a
 * PreviewState once per frame, easing each rendered point towards a target that may lead along a
 * blended velocity. resetPreview drops that history, and isGliding says whether another step would
 * still move anything.
 */
#include "views/rules/live_preview.h"

#include <cmath>

#include <gtest/gtest.h>

namespace trellan::views {
namespace {

constexpr double kTol = 1e-9;

// A frame of count identical landmarks at (x, y), each fully visible.
PoseFrame frameAt(double x, double y, std::size_t count = 3) {
    return PoseFrame(count, Landmark{x, y, 0, 1.0});
}

TEST(CoverFit, AFourByThreePictureFillsAWideWindowCroppedTopAndBottom) {
    // The cover scale is the larger of 900/640 and 640/480, which is 1.40625, giving 900 x 675.
    // The 35 px overhang is split between top and bottom, so offsetY is -17.5.
    const CoverFit fit = coverFit(900, 640, 640, 480);
    EXPECT_NEAR(fit.width, 900, kTol);
    EXPECT_NEAR(fit.height, 675, kTol);
    EXPECT_NEAR(fit.offsetX, 0, kTol);
    EXPECT_NEAR(fit.offsetY, -17.5, kTol);
    // Mirrored: the picture's left edge lands on the window's right edge.
    EXPECT_EQ(mapMirrored({0, 0}, fit, 900), (Point{900, -17.5}));
    EXPECT_EQ(mapMirrored({1, 1}, fit, 900), (Point{0, 657.5}));
    // The centre lands at 450 across and at -17.5 + 337.5 = 320 down.
    const Point centre = mapMirrored({0.5, 0.5}, fit, 900);
    EXPECT_NEAR(centre.x, 450, kTol);
    EXPECT_NEAR(centre.y, 320, kTol);
}

TEST(CoverFit, ATallWindowCropsTheSidesAndNoPictureGivesNothing) {
    // Here 400/480 beats 248/640, so the height fills the window and the width of about 533
    // overhangs both sides. A picture of zero width gives a fit of zero width.
    const CoverFit fit = coverFit(248, 400, 640, 480);
    EXPECT_NEAR(fit.height, 400, kTol);
    EXPECT_NEAR(fit.width, 400 * 640.0 / 480, kTol);
    EXPECT_LT(fit.offsetX, 0);
    const CoverFit none = coverFit(248, 186, 0, 480);
    EXPECT_EQ(none.width, 0);
}

TEST(SkeletonVisibility, BelowHalfIsHiddenAndNoValueIsShown) {
    // The 0.5 threshold counts as drawn, and a landmark with no visibility value is drawn too.
    EXPECT_FALSE(isDrawn(Landmark{0, 0, 0, 0.49}));
    EXPECT_TRUE(isDrawn(Landmark{0, 0, 0, 0.5}));
    EXPECT_TRUE(isDrawn(Landmark{0, 0, 0, std::nullopt}));
    EXPECT_EQ(kSkeletonConnections.size(), 14u);
    EXPECT_EQ(kSkeletonConnections.front(),
              std::make_pair(PoseIndex::LeftShoulder, PoseIndex::RightShoulder));
}

TEST(PreviewMotion, TheFirstFrameJumpsToPlace) {
    PreviewState state;
    const PoseFrame frame = frameAt(0.3, 0.4);
    stepPreview(state, frame, &frame, 1000);
    ASSERT_EQ(state.rendered.size(), 3u);
    EXPECT_EQ(state.rendered[0], (Point{0.3, 0.4}));
    EXPECT_TRUE(state.drewLast);
}

TEST(PreviewMotion, SmallMovesGlideSlowlyAndLargeOnesSnap) {
    struct Case {
        const char* name;
        double move;
        double tauMs;
    };
    // The time constant is 55 + (7 - 55) * g, where g is the gap over 0.008, capped at 1. A gap of
    // 0.002 gives g 0.25 and 43 ms; a gap of 0.05 gives g 1 and 7 ms.
    const Case cases[] = {
        {"a jitter of 0.002 follows with 55 + (7 - 55) * 0.25 ms", 0.002, 55 - 48 * 0.25},
        {"a move of 0.05 follows at full speed", 0.05, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewState state;
        const PoseFrame before = frameAt(0.5, 0.5);
        stepPreview(state, before, &before, 1000);
        // The same reading a frame later: nothing moves yet, the clock runs.
        stepPreview(state, before, &before, 1016);
        // A new reading, far enough in time that it is not extrapolated (no velocity yet).
        const PoseFrame after = frameAt(0.5 + c.move, 0.5);
        stepPreview(state, after, &after, 1032);
        // One 16 ms step closes the fraction 1 - exp(-16 / tau) of the gap.
        const double expected = 0.5 + c.move * (1 - std::exp(-16 / c.tauMs));
        EXPECT_NEAR(state.rendered[0].x, expected, 1e-12);
        EXPECT_NEAR(state.rendered[0].y, 0.5, 1e-12);
    }
}

TEST(PreviewMotion, AFreshReadingLeadsAlongItsVelocityNoMoreThanTheLimit) {
    PreviewState state;
    const PoseFrame a = frameAt(0.5, 0.5);
    stepPreview(state, a, &a, 1000);
    // A second reading 150 ms later, moved by 0.015: velocity 0.0001 per ms, blended by half.
    const PoseFrame b = frameAt(0.515, 0.5);
    stepPreview(state, b, &b, 1150);
    ASSERT_EQ(state.velocities.size(), 3u);
    // 0.015 over 150 ms is 0.0001 per ms. Blended half and half with no earlier velocity, it
    // becomes 0.00005.
    EXPECT_NEAR(state.velocities[0].x, 0.00005, 1e-15);
    // 100 ms later the target leads by 0.8 * 100 ms of that velocity.
    const Point before = state.rendered[0];
    stepPreview(state, b, &b, 1250);
    // The lead is 0.8 of the 100 ms since the reading, so 80 ms at 0.00005 per ms puts the target
    // 0.004 ahead of 0.515.
    const double target = 0.515 + 0.00005 * 80;
    const double gap = target - before.x;
    const double g = std::min(std::abs(gap) / 0.008, 1.0);
    const double tau = 55 + (7 - 55) * g;
    EXPECT_NEAR(state.rendered[0].x, before.x + gap * (1 - std::exp(-100 / tau)), 1e-12);

    // A fast reading: the lead is cut to 0.08.
    PreviewState fast;
    const PoseFrame c = frameAt(0.1, 0.5);
    stepPreview(fast, c, &c, 1000);
    const PoseFrame d = frameAt(0.9, 0.5);
    stepPreview(fast, d, &d, 1010);
    // A move of 0.8 in 10 ms gives a lead after 100 ms that is far beyond 0.08, so the target is
    // capped at the reading plus 0.08. With the point already placed there, the gap is zero and
    // the point stays.
    fast.rendered[0] = {0.9 + 0.08, 0.5};  // already at the limited target
    stepPreview(fast, d, &d, 1110);
    EXPECT_NEAR(fast.rendered[0].x, 0.98, 1e-12) << "the target is the reading plus 0.08";
}

TEST(PreviewMotion, AStaleReadingIsNotExtrapolatedAndLongGapsAreCut) {
    PreviewState state;
    const PoseFrame a = frameAt(0.5, 0.5);
    stepPreview(state, a, &a, 1000);
    const PoseFrame b = frameAt(0.515, 0.5);
    stepPreview(state, b, &b, 1150);
    state.rendered[0] = {0.515, 0.5};
    // 400 ms after the reading it is older than 350 ms: the target is the reading itself.
    stepPreview(state, b, &b, 1550);
    EXPECT_NEAR(state.rendered[0].x, 0.515, 1e-12);

    // A frame gap longer than 250 ms counts as 250 ms.
    PreviewState gap;
    stepPreview(gap, a, &a, 1000);
    const PoseFrame far = frameAt(0.6, 0.5);
    // The 1000 ms gap counts as 250 ms. The reading taken at this step has no age to lead by, and
    // its 0.1 gap gives g 1 and a 7 ms constant.
    stepPreview(gap, far, &far, 2000);
    EXPECT_NEAR(gap.rendered[0].x, 0.5 + 0.1 * (1 - std::exp(-250.0 / 7)), 1e-12);
}

TEST(PreviewMotion, AResetDrawsTheNextSkeletonWhereItIs) {
    PreviewState state;
    const PoseFrame a = frameAt(0.2, 0.2);
    stepPreview(state, a, &a, 1000);
    // After the reset the next frame jumps to place, as a first frame does, and no velocity is
    // kept.
    resetPreview(state);
    const PoseFrame b = frameAt(0.7, 0.7);
    stepPreview(state, b, &b, 1016);
    EXPECT_EQ(state.rendered[0], (Point{0.7, 0.7}));
    EXPECT_TRUE(state.velocities.empty());
}

TEST(PreviewMotion, GlidingEndsWhenTheSkeletonHasArrived) {
    PreviewState state;
    const PoseFrame a = frameAt(0.5, 0.5);
    stepPreview(state, a, &a, 1000);
    EXPECT_FALSE(isGliding(state, a)) << "a still scene needs no redraw";
    const PoseFrame b = frameAt(0.6, 0.5);
    stepPreview(state, b, &b, 1016);
    EXPECT_TRUE(isGliding(state, b));
    double now = 1016;
    // The loop runs at most 100 steps of 16 ms each and ends as soon as gliding stops.
    for (int i = 0; i < 100 && isGliding(state, b); ++i) stepPreview(state, b, &b, now += 16);
    EXPECT_FALSE(isGliding(state, b));
}

}  // namespace
}  // namespace trellan::views
