#include "views/soft_shadow_item.h"

#include <QPainter>

#include "views/soft_shadow.h"

namespace trellan::views {

SoftShadow::SoftShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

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
    m_imageFor = QSize();
    emit shapeChanged();
    update();
}

void SoftShadow::paint(QPainter* painter) {
    const QSize size(qCeil(width()), qCeil(height()));
    if (size != m_imageFor) {
        const qreal r = reach();
        m_image = boxShadowImage(size, QRectF(r, r, width() - 2 * r, height() - 2 * r), m_radius,
                                 m_blur, m_color);
        m_imageFor = size;
    }
    if (m_image.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, size.width(), size.height()), m_image);
}

}  // namespace trellan::views
