#include "views/items/soft_shadow_item.h"

#include <QtMath>

#include "views/items/soft_shadow.h"

namespace trellan::views {

SoftShadow::SoftShadow(QQuickItem* parent) : ImageItem(parent) {}

void SoftShadow::setBlur(qreal blur) {
    if (blur == m_blur) return;
    m_blur = blur;
    changed();
}

void SoftShadow::setBoxRadius(qreal radius) {
    if (radius == m_radius) return;
    m_radius = radius;
    changed();
}

void SoftShadow::setColor(const QColor& color) {
    if (color == m_color) return;
    m_color = color;
    changed();
}

int SoftShadow::reach() const {
    return blurReach(m_blur);
}

void SoftShadow::changed() {
    emit shapeChanged();
    redraw();
}

QImage SoftShadow::draw(QSize, qreal) {
    // Drawn at the item's size (or less) and stretched to the screen's pixels: a blur has no
    // detail that more pixels would show.
    const QSize size(qCeil(width()), qCeil(height()));
    const qreal r = reach();
    return boxShadowImage(size, QRectF(r, r, width() - 2 * r, height() - 2 * r), m_radius, m_blur,
                          m_color);
}

}  // namespace trellan::views
