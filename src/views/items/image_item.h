#pragma once
// A Quick item that shows one image drawn in software, handed to the scene graph as a texture
// of its own. Unlike a painted item, which keeps two full-size pixmaps from the moment it is
// in a scene (hidden or not), it holds one picture, and only while it can be seen: hiding it
// gives the picture back, showing it draws it again. Subclasses name it in full
// (trellan::views::ImageItem): the QML tools find a base type only by its full name.

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QSize>

namespace trellan::views {

class ImageItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit ImageItem(QQuickItem* parent = nullptr);

protected:
    // The picture for the item's current size, `pixels` in device pixels (the item's size
    // times `devicePixelRatio`). A null image shows nothing. By default a transparent canvas
    // that `paint` draws on in the item's own coordinates.
    virtual QImage draw(QSize pixels, qreal devicePixelRatio);
    virtual void paint(QPainter* painter);
    // The picture no longer matches: it is drawn again before the next frame.
    void redraw();
    // A canvas to draw a picture that changes often in: two are taken in turn, so the one
    // drawn in is never the one the screen still shows, and neither is allocated again while
    // the size stays. Its pixels are left as they were. Drawn in through this reference (a
    // copy would share the pixels, and drawing would copy them first).
    QImage& canvas(QSize pixels, qreal devicePixelRatio, QImage::Format format);
    // Clips `painter` to the item's rectangle with corners of `radius`; 0 clips nothing.
    void clipToCorners(QPainter* painter, qreal radius) const;

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;
    void releaseResources() override;

private:
    bool m_stale = true;
    QImage m_canvases[2];
    int m_nextCanvas = 0;
};

}  // namespace trellan::views
