#pragma once
// Shadows and glows drawn in software, the way a stylesheet draws them: a Gaussian blur
// whose deviation is half the blur length. The screens draw them once and keep the image,
// so a soft edge costs nothing per frame and needs no shader.

#include <QColor>
#include <QImage>
#include <QRectF>

namespace trellan::views {

// How far a blur of `cssBlur` reaches beyond its shape, in pixels (three deviations).
int blurReach(qreal cssBlur);

// The shadow of `mask`'s alpha blurred by `cssBlur` and filled with `colour`, premultiplied.
// `mask` must leave room for the blur's reach on every side; the result has its size.
QImage blurredShadow(const QImage& mask, qreal cssBlur, const QColor& colour);

// A dark halo that keeps light text readable on any picture: `mask`'s alpha at the colour's
// full strength right beside the shape, fading out over `reach` pixels. A stylesheet blur of
// that length on thin letters would leave a fifth of the strength next to them.
QImage haloShadow(const QImage& mask, qreal reach, const QColor& colour);

// The shadow of a rounded box of `box` (in an image of `size`), blurred and coloured. Large
// blurs are worked out at a lower resolution: the result is smooth either way, and scaled up
// when drawn.
QImage boxShadowImage(QSize size, const QRectF& box, qreal radius, qreal cssBlur,
                      const QColor& colour);

}  // namespace trellan::views
