/*
 * Turns a cubic Bézier into the six numbers QML's Easing.bezierCurve takes.
 */
#include "views/models/motion_curves.h"

namespace trellan::views {

QVariantList MotionCurves::bezierCurve(const CubicBezier& curve) {
    return {curve.x1, curve.y1, curve.x2, curve.y2, 1.0, 1.0};
}

}  // namespace trellan::views
