#pragma once
// The live view's drawing rules, free of any toolkit: how the camera picture covers the
// window (mirrored), where a landmark lands on it, which landmarks and bones are drawn, and
// the skeleton's motion between readings: it glides over sub-threshold jitter, snaps after
// real movement and leans up to 128 ms ahead along each landmark's recent velocity while a
// reading is fresh. The live view item and the nudge snapshot draw with these.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/landmarks.h"
#include "engine/scoring.h"

namespace trellan::views {

struct PreviewTiming {
    static constexpr double slowTauMs = 55;  // follow time constant for tiny moves
    static constexpr double fastTauMs = 7;   // ... for moves of fullSpeedDistance or more
    static constexpr double fullSpeedDistance = 0.008;  // gap from which it follows at full speed
    static constexpr double leadFactor = 0.8;           // share of the reading's age extrapolated
    static constexpr double maxLeadMs = 160;            // at most 128 ms ahead
    static constexpr double maxReadingAgeMs = 350;      // an older reading is not extrapolated
    static constexpr double maxLeadOffset = 0.08;       // largest extrapolation of one landmark
    static constexpr double velocityBlend = 0.5;        // weight of a new velocity measurement
    static constexpr double maxFrameGapMs = 250;        // largest step between drawn frames
};

// Least visibility of a landmark that is drawn.
inline constexpr double kSkeletonMinVisibility = 0.5;

// The 14 bones of the skeleton, as pairs of pose landmark indices.
extern const std::array<std::pair<PoseIndex, PoseIndex>, 14> kSkeletonConnections;

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// A picture of `videoWidth` x `videoHeight` scaled to cover `width` x `height` and centred:
// the scaled size and its offset (negative on the side that is cropped).
struct CoverFit {
    double width = 0;
    double height = 0;
    double offsetX = 0;
    double offsetY = 0;
};
CoverFit coverFit(double width, double height, double videoWidth, double videoHeight);

// Where a point in normalized image units lands on the mirrored picture of `canvasWidth`.
Point mapMirrored(Point normalized, const CoverFit& fit, double canvasWidth);

// Whether a landmark is drawn: its visibility, 1 when it has none, is at least 0.5.
bool isDrawn(const Landmark& landmark);

// The motion state of one canvas. The reading is told apart by identity: a new reading is a
// new pointer.
struct PreviewState {
    std::vector<Point> rendered;
    double lastFrameMs = 0;
    bool drewLast = false;
    const void* lastReading = nullptr;
    double readingMs = 0;
    std::vector<Point> previousReading;
    std::vector<Point> velocities;  // normalized units per ms
};

// Forgets the motion: the next skeleton is drawn where its landmarks are.
void resetPreview(PreviewState& state);

// One display frame at `nowMs` (monotonic) with `landmarks` of the reading `readingId`:
// moves the rendered points. Call it only when there are landmarks to draw.
void stepPreview(PreviewState& state, const PoseFrame& landmarks, const void* readingId,
                 double nowMs);

// True while the rendered skeleton is still gliding towards its target, so the view must
// draw again even without a new frame or reading.
bool isGliding(const PreviewState& state, const PoseFrame& landmarks, double epsilon = 1e-4);

}  // namespace trellan::views
