// Regions from detections and landmarks: the rotations, sizes and quirks of MediaPipe's
// rectangle calculators, checked against values worked out by hand.

#include <cfloat>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "vision/norm_rect.h"
#include "vision/region_of_interest.h"

namespace trellan::vision {
namespace {

// A tolerance this tight fits because the hand-worked values differ from the computed ones only by
// double rounding.
constexpr double kEps = 1e-12;
constexpr double kPi = std::numbers::pi;
// On a 640 x 480 frame, normalised x and y scale differently, so a square in pixels has a
// different normalised width and height.
constexpr ImageSize kVga{640, 480};

// Angles wrap into [-pi, pi): pi itself maps to -pi, and 7 becomes 7 - 2 pi, about 0.717.
TEST(NormRect, NormalizeRadiansWrapsIntoHalfOpenRange) {
    struct Case {
        const char* name;
        double in, out;
    };
    const Case cases[] = {
        {"zero", 0, 0},
        {"pi wraps to minus pi", kPi, -kPi},
        {"minus pi stays", -kPi, -kPi},
        {"three halves pi", 1.5 * kPi, -0.5 * kPi},
        {"minus three halves pi", -1.5 * kPi, 0.5 * kPi},
        {"seven", 7, 7 - 2 * kPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(normalizeRadians(c.in), c.out, kEps);
    }
}

// The expected rotation is the target minus the pixel-space angle from start to end with y
// pointing up: for the tilted eyes, dx = 128 px and dy = -24 px, atan2(-24, 128) = -0.18535, so 0
// - (-0.18535) = 0.18535.
TEST(NormRect, RotationTurnsTheKeypointDirectionIntoTheTarget) {
    struct Case {
        const char* name;
        Point2 start, end;
        double target, rotation;
    };
    const Case cases[] = {
        // Body centre below the size point: an upright person needs no rotation.
        {"upright body", {0.5, 0.5}, {0.5, 0.25}, kPi / 2, 0},
        {"body lying right", {0.5, 0.5}, {0.75, 0.5}, kPi / 2, kPi / 2},
        // Eyes at (256, 240) and (384, 264) px: the right one lower, a clockwise tilt.
        {"tilted eyes", {0.4, 0.5}, {0.6, 0.55}, 0, 0.18534794999569476},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(rotationFromPoints(c.start, c.end, c.target, kVga), c.rotation, kEps);
    }
}

TEST(NormRect, AlignmentRectIsASquareInPixelsOfTwiceTheDistance) {
    // 96 px apart on a 640 x 480 frame: a 192 px square.
    const NormRect r = alignmentPointsRect({0.5, 0.6}, {0.5, 0.4}, kPi / 2, kVga);
    EXPECT_NEAR(r.xCenter, 0.5, kEps);
    EXPECT_NEAR(r.yCenter, 0.6, kEps);
    EXPECT_NEAR(r.width, 0.3, kEps);
    EXPECT_NEAR(r.height, 0.4, kEps);
    EXPECT_NEAR(r.rotation, 0, kEps);
}

// With squaring, 0.375 x 1.5 = 0.5625 and 0.5 x 1.5 = 0.75, and the rotation is kept; without it
// each side is scaled on its own, 0.3 x 2 and 0.5 x 1.
TEST(NormRect, ScaleRectSquaresOnTheLongerPixelSideFirst) {
    // 192 x 240 px -> 240 x 240 px -> x1.5.
    const NormRect r = scaleRect({0.5, 0.5, 0.3, 0.5, 0.2}, 1.5, 1.5, true, kVga);
    EXPECT_NEAR(r.width, 0.5625, kEps);
    EXPECT_NEAR(r.height, 0.75, kEps);
    EXPECT_NEAR(r.rotation, 0.2, kEps);
    const NormRect stretched = scaleRect({0.5, 0.5, 0.3, 0.5, 0}, 2, 1, false, kVga);
    EXPECT_NEAR(stretched.width, 0.6, kEps);
    EXPECT_NEAR(stretched.height, 0.5, kEps);
}

// The minima are the true minima, but the maxima begin at FLT_MIN, so points that are all negative
// leave xMax and yMax at FLT_MIN instead of -0.1; the keypoints are kept as given.
TEST(NormRect, PointsToDetectionMaximaStartAtTheSmallestPositiveFloat) {
    const Point2 points[] = {{-0.2, -0.1}, {-0.1, -0.3}};
    const Detection d = pointsToDetection(points);
    EXPECT_DOUBLE_EQ(d.xMin, -0.2);
    EXPECT_DOUBLE_EQ(d.yMin, -0.3);
    EXPECT_DOUBLE_EQ(d.xMax, FLT_MIN);
    EXPECT_DOUBLE_EQ(d.yMax, FLT_MIN);
    EXPECT_EQ(d.keypoints.size(), 2u);
}

// Overlapping corners share a 1 x 1 square out of 4 + 4 - 1 = 7, giving 1/7; touching edges
// overlap with zero area, and two zero-area boxes, whose union is 0, also give 0.
TEST(NormRect, IntersectionOverUnion) {
    auto box = [](double x0, double y0, double x1, double y1) {
        Detection d;
        d.xMin = x0, d.yMin = y0, d.xMax = x1, d.yMax = y1;
        return d;
    };
    struct Case {
        const char* name;
        Detection a, b;
        double iou;
    };
    const Case cases[] = {
        {"overlapping corners", box(0, 0, 2, 2), box(1, 1, 3, 3), 1.0 / 7},
        {"identical", box(0, 0, 1, 1), box(0, 0, 1, 1), 1},
        {"disjoint", box(0, 0, 1, 1), box(2, 2, 3, 3), 0},
        {"touching edges", box(0, 0, 1, 1), box(1, 0, 2, 1), 0},
        {"no area", box(0, 0, 0, 1), box(0, 0, 0, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(intersectionOverUnion(c.a, c.b), c.iou, kEps);
    }
}

// Only the keypoints are set; the box fields keep Detection's defaults.
Detection withKeypoints(std::vector<Point2> keypoints) {
    Detection d;
    d.keypoints = std::move(keypoints);
    return d;
}

// Each stage's region from its input: the pose from the detector's hip and size keypoints,
// the face from the detector's box, the face from the mesh's eye corners.
TEST(RegionOfInterest, EachStageFramesItsSubject) {
    Detection faceBox = withKeypoints({{0.45, 0.4}, {0.55, 0.4}});
    faceBox.xMin = 0.4, faceBox.yMin = 0.3, faceBox.xMax = 0.6, faceBox.yMax = 0.6;
    // All 468 points sit at the centre except 0 and 1, which alone set the box 0.4 to 0.6 by 0.3
    // to 0.6, and so the centre (0.5, 0.45).
    std::vector<Point2> mesh(468, Point2{0.5, 0.5});
    mesh[0] = {0.4, 0.3};
    mesh[1] = {0.6, 0.6};
    mesh[33] = {0.4, 0.5};    // subject's right eye corner, image left
    mesh[263] = {0.6, 0.55};  // left eye corner, lower: clockwise tilt
    struct Case {
        const char* name;
        RegionOfInterest::Options options;
        Detection input;
        NormRect expected;
        bool checksSize;  // the mesh case is about the centre and the tilt
    };
    // The pose region is centred on the first keypoint, 300 / 640 = 0.46875 wide and 300 / 480 =
    // 0.625 high; the face box's 216 px square gives 216 / 640 = 0.3375 by 216 / 480 = 0.45, and
    // its level keypoints give rotation 0.
    const Case cases[] = {
        // Hips 120 px below the size point: 240 px, x1.25 = 300 px.
        {"pose from detector keypoints",
         RegionOfInterest::poseFromDetection(),
         withKeypoints({{0.5, 0.75}, {0.5, 0.5}, {0.5, 0.3}, {0.5, 0.2}}),
         {0.5, 0.75, 0.46875, 0.625, 0},
         true},
        // 128 x 144 px box -> 144 px square -> x1.5.
        {"face from detector box",
         RegionOfInterest::faceFromDetection(),
         faceBox,
         {0.5, 0.45, 0.3375, 0.45, 0},
         true},
        {"face from the mesh's eye corners",
         RegionOfInterest::faceFromLandmarks(),
         pointsToDetection(mesh),
         {0.5, 0.45, 0, 0, 0.18534794999569476},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stage = RegionOfInterest::create(c.options);
        ASSERT_TRUE(stage);
        auto r = stage->run({c.input, kVga});
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_NEAR(r->region.xCenter, c.expected.xCenter, kEps);
        EXPECT_NEAR(r->region.yCenter, c.expected.yCenter, kEps);
        if (c.checksSize) {
            EXPECT_NEAR(r->region.width, c.expected.width, kEps);
            EXPECT_NEAR(r->region.height, c.expected.height, kEps);
        }
        EXPECT_NEAR(r->region.rotation, c.expected.rotation, kEps);
    }
}

// Each unusable input must fail with code 'region' and a message naming the cause: fewer than two
// keypoints, two coinciding keypoints with no area between them, a 0 x 0 frame, or a NaN
// coordinate.
TEST(RegionOfInterest, UnusableInputsAreErrors) {
    auto stage = RegionOfInterest::create(RegionOfInterest::poseFromDetection());
    ASSERT_TRUE(stage);
    struct Case {
        const char* name;
        Detection detection;
        ImageSize image;
        const char* message;
    };
    const Case cases[] = {
        {"one keypoint", withKeypoints({{0.5, 0.5}}), kVga, "keypoints"},
        {"coinciding keypoints", withKeypoints({{0.5, 0.5}, {0.5, 0.5}}), kVga, "no area"},
        {"no frame size", withKeypoints({{0.5, 0.5}, {0.5, 0.4}}), {0, 0}, "frame"},
        {"not finite", withKeypoints({{NAN, 0.5}, {0.5, 0.4}}), kVga, "finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = stage->run({c.detection, c.image});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, "region");
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
    }
}

// A zero scale is caught when the stage is created, with code 'options', before any input is run.
TEST(RegionOfInterest, CreateRejectsBadScales) {
    RegionOfInterest::Options o = RegionOfInterest::poseFromDetection();
    o.scaleX = 0;
    auto r = RegionOfInterest::create(o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "options");
}

}  // namespace
}  // namespace trellan::vision
