/*
 * Draws the live preview's skeleton: fits the video to the canvas as a cover, mirrors landmark
 * positions, and smooths the skeleton between pose readings. stepPreview runs once per drawn frame
 * with the latest reading; when the reading's identity changes it updates a blended per-landmark
 * velocity, and every frame it moves the rendered points toward the reading, led ahead by that
 * velocity, faster the further off they are. resetPreview clears the shared PreviewState so the
 * next frame snaps to the reading, and isGliding says whether more frames are still needed.
 */
#include "views/rules/live_preview.h"

#include <algorithm>
#include <cmath>

namespace trellan::views {

using P = PoseIndex;

const std::array<std::pair<PoseIndex, PoseIndex>, 14> kSkeletonConnections = {{
    {P::LeftShoulder, P::RightShoulder},
    {P::LeftShoulder, P::LeftHip},
    {P::RightShoulder, P::RightHip},
    {P::LeftHip, P::RightHip},
    {P::LeftShoulder, P::LeftElbow},
    {P::LeftElbow, P::LeftWrist},
    {P::RightShoulder, P::RightElbow},
    {P::RightElbow, P::RightWrist},
    {P::LeftHip, P::LeftKnee},
    {P::LeftKnee, P::LeftAnkle},
    {P::RightHip, P::RightKnee},
    {P::RightKnee, P::RightAnkle},
    {P::Nose, P::LeftShoulder},
    {P::Nose, P::RightShoulder},
}};

CoverFit coverFit(double width, double height, double videoWidth, double videoHeight) {
    // A zero, negative or NaN video size gives a default CoverFit.
    if (!(videoWidth > 0) || !(videoHeight > 0)) return {};
    // The larger scale covers the whole canvas and crops one side; e.g. a 400 x 400 canvas and a
    // 640 x 480 video give k 0.833, a 533 x 400 picture and offsetX about -33.
    const double k = std::max(width / videoWidth, height / videoHeight);
    CoverFit fit;
    fit.width = videoWidth * k;
    fit.height = videoHeight * k;
    fit.offsetX = (width - fit.width) / 2;
    fit.offsetY = (height - fit.height) / 2;
    return fit;
}

Point mapMirrored(Point normalized, const CoverFit& fit, double canvasWidth) {
    // x is flipped across the canvas width, so the preview reads as a mirror.
    return {canvasWidth - (normalized.x * fit.width + fit.offsetX),
            normalized.y * fit.height + fit.offsetY};
}

bool isDrawn(const Landmark& landmark) {
    // A landmark without a visibility counts as fully visible.
    return landmark.visibility.value_or(1.0) >= kSkeletonMinVisibility;
}

void resetPreview(PreviewState& state) {
    state.rendered.clear();
    state.drewLast = false;
    state.lastReading = nullptr;
    state.readingMs = 0;
    state.previousReading.clear();
    state.velocities.clear();
}

namespace {

std::vector<Point> pointsOf(const PoseFrame& landmarks) {
    std::vector<Point> points;
    points.reserve(landmarks.size());
    for (const Landmark& l : landmarks) points.push_back({l.x, l.y});
    return points;
}

// The extrapolation offset of one landmark, no longer than maxLeadOffset.
Point leadOffset(Point velocity, double leadMs) {
    // Velocity is a change of normalized position per ms, so times the lead in ms it is an offset
    // in the same units.
    Point offset{velocity.x * leadMs, velocity.y * leadMs};
    const double length = std::hypot(offset.x, offset.y);
    // A longer offset is scaled down along its own direction.
    if (length > PreviewTiming::maxLeadOffset) {
        const double shorten = PreviewTiming::maxLeadOffset / length;
        offset.x *= shorten;
        offset.y *= shorten;
    }
    return offset;
}

}  // namespace

void stepPreview(PreviewState& state, const PoseFrame& landmarks, const void* readingId,
                 double nowMs) {
    const std::size_t n = landmarks.size();
    // dt is 0 on the first frame after a reset, which snaps the points to the reading; a long gap
    // counts as at most maxFrameGapMs.
    const double dt = state.drewLast && state.lastFrameMs != 0
                          ? std::min(nowMs - state.lastFrameMs, PreviewTiming::maxFrameGapMs)
                          : 0;
    state.lastFrameMs = nowMs;

    // Readings are told apart by the identity pointer, not their content; the same pointer means
    // no new reading.
    if (readingId != state.lastReading) {
        // A velocity needs a previous reading with the same landmark count and a known time; more
        // than 1 ms between readings avoids dividing by a tiny interval.
        if (state.previousReading.size() == n && state.readingMs != 0) {
            const double elapsed = nowMs - state.readingMs;
            if (elapsed > 1) {
                if (state.velocities.size() != n) state.velocities.assign(n, Point{});
                for (std::size_t i = 0; i < n; ++i) {
                    Point& v = state.velocities[i];
                    const double vx = (landmarks[i].x - state.previousReading[i].x) / elapsed;
                    const double vy = (landmarks[i].y - state.previousReading[i].y) / elapsed;
                    // Each measure moves the stored velocity a velocityBlend share of the way
                    // toward it, smoothing out jitter between readings.
                    v.x += (vx - v.x) * PreviewTiming::velocityBlend;
                    v.y += (vy - v.y) * PreviewTiming::velocityBlend;
                }
            }
        }
        state.previousReading = pointsOf(landmarks);
        state.readingMs = nowMs;
        state.lastReading = readingId;
    }

    const double age = state.readingMs != 0 ? nowMs - state.readingMs : 0;
    // The lead grows with the reading's age up to maxLeadMs, scaled by leadFactor, and falls to 0
    // once the reading is older than maxReadingAgeMs.
    const double lead = age <= PreviewTiming::maxReadingAgeMs
                            ? std::min(age, PreviewTiming::maxLeadMs) * PreviewTiming::leadFactor
                            : 0;
    const bool extrapolate = !state.velocities.empty() && lead > 0 && state.velocities.size() == n;

    // A changed landmark count or a dt of 0 snaps every point to the reading.
    if (state.rendered.empty() || state.rendered.size() != n || dt == 0) {
        state.rendered = pointsOf(landmarks);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            Point target{landmarks[i].x, landmarks[i].y};
            if (extrapolate) {
                const Point offset = leadOffset(state.velocities[i], lead);
                target.x += offset.x;
                target.y += offset.y;
            }
            Point& r = state.rendered[i];
            const double dx = target.x - r.x;
            const double dy = target.y - r.y;
            const double gap = std::hypot(dx, dy);
            // g runs from 0 at no gap to 1 at fullSpeedDistance or more, moving tau from slowTauMs
            // toward fastTauMs.
            const double g =
                gap < PreviewTiming::fullSpeedDistance ? gap / PreviewTiming::fullSpeedDistance : 1;
            const double tau = PreviewTiming::slowTauMs +
                               (PreviewTiming::fastTauMs - PreviewTiming::slowTauMs) * g;
            // The share closed depends on elapsed time, not frame count: a dt equal to tau closes
            // about 63% of the gap.
            const double follow = 1 - std::exp(-dt / tau);
            r.x += dx * follow;
            r.y += dy * follow;
        }
    }
    state.drewLast = true;
}

bool isGliding(const PreviewState& state, const PoseFrame& landmarks, double epsilon) {
    if (state.rendered.size() != landmarks.size()) return false;
    // While the reading is young enough to be extrapolated, the target itself still moves.
    if (!state.velocities.empty() && state.readingMs != 0 &&
        state.lastFrameMs - state.readingMs <= PreviewTiming::maxReadingAgeMs) {
        // Any non-zero velocity counts as gliding while the reading is young enough to be
        // extrapolated.
        for (const Point& v : state.velocities) {
            if (v.x != 0 || v.y != 0) return true;
        }
    }
    for (std::size_t i = 0; i < landmarks.size(); ++i) {
        // Otherwise it glides until every coordinate is within epsilon of the reading.
        if (std::abs(state.rendered[i].x - landmarks[i].x) > epsilon ||
            std::abs(state.rendered[i].y - landmarks[i].y) > epsilon) {
            return true;
        }
    }
    return false;
}

}  // namespace trellan::views
