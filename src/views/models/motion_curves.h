#pragma once
// The easing curves of views/rules/easing.h for QML's Easing.Bezier, so that the screens and
// the C++ motions share one definition of each curve.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>

#include "views/rules/easing.h"

namespace trellan::views {

class MotionCurves : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QList<qreal> ease READ ease CONSTANT)
    Q_PROPERTY(QList<qreal> pop READ pop CONSTANT)
    Q_PROPERTY(QList<qreal> onboardingEase READ onboardingEase CONSTANT)
    Q_PROPERTY(QList<qreal> slideIn READ slideIn CONSTANT)

public:
    using QObject::QObject;

    // The curve as Easing.bezierCurve takes it: both control points, then the end point.
    static QList<qreal> bezierCurve(const CubicBezier& curve);

    QList<qreal> ease() const { return bezierCurve(kEase); }
    QList<qreal> pop() const { return bezierCurve(kPop); }
    QList<qreal> onboardingEase() const { return bezierCurve(kOnboardingEase); }
    QList<qreal> slideIn() const { return bezierCurve(kSlideIn); }
};

}  // namespace trellan::views
