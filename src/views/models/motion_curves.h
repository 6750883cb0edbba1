#pragma once
// The easing curves of views/rules/easing.h for QML's Easing.Bezier, so that the screens and
// the C++ motions share one definition of each curve.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

#include "views/rules/easing.h"

namespace trellan::views {

class MotionCurves : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList ease READ ease CONSTANT)
    Q_PROPERTY(QVariantList pop READ pop CONSTANT)
    Q_PROPERTY(QVariantList onboardingEase READ onboardingEase CONSTANT)
    Q_PROPERTY(QVariantList slideIn READ slideIn CONSTANT)

public:
    using QObject::QObject;

    // The curve as Easing.bezierCurve takes it: both control points, then the end point.
    static QVariantList bezierCurve(const CubicBezier& curve);

    QVariantList ease() const { return bezierCurve(kEase); }
    QVariantList pop() const { return bezierCurve(kPop); }
    QVariantList onboardingEase() const { return bezierCurve(kOnboardingEase); }
    QVariantList slideIn() const { return bezierCurve(kSlideIn); }
};

}  // namespace trellan::views
