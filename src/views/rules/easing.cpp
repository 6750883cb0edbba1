#include "views/rules/easing.h"

#include <algorithm>
#include <cmath>

namespace trellan::views {

namespace {

// One coordinate of the curve at parameter s, with end points 0 and 1.
double bezierAt(double p1, double p2, double s) {
    const double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

double bezierSlope(double p1, double p2, double s) {
    const double r = 1 - s;
    return 3 * r * r * p1 + 6 * r * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

}  // namespace

double easeAt(const CubicBezier& curve, double progressShare) {
    const double x = clamp01(progressShare);
    if (x == 0 || x == 1) return x;
    constexpr double kTolerance = 1e-9;
    // Newton converges in a few steps on these gentle curves; where the slope flattens it may
    // not, and bisection, which always converges because x(s) rises monotonically, takes over.
    double s = x;
    for (int i = 0; i < 8; ++i) {
        const double error = bezierAt(curve.x1, curve.x2, s) - x;
        if (std::abs(error) < kTolerance) return bezierAt(curve.y1, curve.y2, s);
        const double slope = bezierSlope(curve.x1, curve.x2, s);
        if (std::abs(slope) < 1e-6) break;
        s -= error / slope;
        if (s < 0 || s > 1) break;
    }
    double lo = 0;
    double hi = 1;
    s = x;
    for (int i = 0; i < 60; ++i) {
        const double value = bezierAt(curve.x1, curve.x2, s);
        if (std::abs(value - x) < kTolerance) break;
        (value < x ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bezierAt(curve.y1, curve.y2, s);
}

}  // namespace trellan::views
