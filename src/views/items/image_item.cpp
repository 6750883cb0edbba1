#include "views/items/image_item.h"

#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <cmath>

namespace trellan::views {

ImageItem::ImageItem(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

QImage& ImageItem::canvas(QSize pixels, qreal devicePixelRatio, QImage::Format format) {
    QImage& next = m_canvases[m_nextCanvas];
    m_nextCanvas = 1 - m_nextCanvas;
    if (next.size() != pixels || next.format() != format) next = QImage(pixels, format);
    next.setDevicePixelRatio(devicePixelRatio);
    return next;
}

void ImageItem::clipToCorners(QPainter* painter, qreal radius) const {
    if (radius <= 0) return;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, width(), height()), radius, radius);
    painter->setClipPath(outline);
}

QImage ImageItem::draw(QSize pixels, qreal devicePixelRatio) {
    QImage& picture = canvas(pixels, devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    paint(&painter);
    painter.end();
    return picture;
}

void ImageItem::paint(QPainter*) {}

void ImageItem::redraw() {
    m_stale = true;
    update();
}

QSGNode* ImageItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                       static_cast<int>(std::ceil(height() * ratio)));
    if (!isVisible() || pixels.isEmpty() || !window()) {
        // Out of sight: the texture and the canvases go, and are made again when the item
        // comes back.
        delete node;
        m_canvases[0] = m_canvases[1] = QImage();
        m_stale = true;
        return nullptr;
    }
    if (node && !m_stale) {
        node->setRect(boundingRect());
        return node;
    }
    QImage picture = draw(pixels, ratio);
    m_stale = false;
    if (picture.isNull()) {
        delete node;
        return nullptr;
    }
    picture.setDevicePixelRatio(ratio);
    // The texture shares the picture's pixels; once this function ends it holds the only copy.
    QSGTexture* texture = window()->createTextureFromImage(
        picture, picture.hasAlphaChannel() ? QQuickWindow::TextureHasAlphaChannel
                                           : QQuickWindow::CreateTextureOptions());
    if (!node) node = window()->createImageNode();
    // The old texture is let go here, whatever the node would do with it.
    QSGTexture* previous = node->texture();
    node->setOwnsTexture(false);
    node->setTexture(texture);
    delete previous;
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    node->setRect(boundingRect());
    node->setSourceRect(QRectF(QPointF(0, 0), texture->textureSize()));
    return node;
}

void ImageItem::itemChange(ItemChange change, const ItemChangeData& value) {
    // Hidden, the next sync drops the picture; shown, it draws it.
    if (change == ItemVisibleHasChanged || change == ItemDevicePixelRatioHasChanged) redraw();
    QQuickItem::itemChange(change, value);
}

void ImageItem::geometryChange(const QRectF& now, const QRectF& before) {
    if (now.size() != before.size()) redraw();
    QQuickItem::geometryChange(now, before);
}

void ImageItem::releaseResources() {
    // The scene graph is going away; its nodes and textures go with it.
    m_stale = true;
}

}  // namespace trellan::views
