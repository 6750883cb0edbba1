#pragma once
// Easing curves shared by every motion of the screens, and the motion preference. The QML
// theme reads its curves from here (see views/models/motion_curves.h).

#include <algorithm>

namespace trellan::views {

// A CSS-style cubic Bézier timing curve from (0, 0) to (1, 1) through the control points
// (x1, y1) and (x2, y2). x1 and x2 must lie in [0, 1] so that time maps to one value.
struct CubicBezier {
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;
};

inline constexpr CubicBezier kEase{0.25, 0.1, 0.25, 1.0};            // CSS "ease"
inline constexpr CubicBezier kOnboardingEase{0.22, 1.0, 0.36, 1.0};  // fast start, long settle
inline constexpr CubicBezier kPop{0.34, 1.56, 0.64, 1.0};            // overshoots a little
inline constexpr CubicBezier kSlideIn{0.16, 1.0, 0.3, 1.0};          // the nudge sliding in

// The eased progress at `progress` (clamped to [0, 1]; NaN counts as 0), exact to about 1e-7.
double easeAt(const CubicBezier& curve, double progress);

enum class Motion { Full, Reduced };

// The motions driven from C++ step at display rate.
inline constexpr int kMotionFrameMs = 16;

// `value` limited to [0, 1]; NaN counts as 0.
inline double clamp01(double value) {
    if (!(value > 0)) return 0;  // also NaN
    return std::min(value, 1.0);
}

// Share of an animation of `durationMs` starting at `startMs` that has run at `nowMs`, in
// [0, 1].
inline double animationShare(double nowMs, double startMs, double durationMs) {
    return clamp01((nowMs - startMs) / durationMs);
}

inline double lerp(double from, double to, double share) {
    return from + (to - from) * share;
}

}  // namespace trellan::views
