#pragma once
// A soft shadow under a rounded box, drawn in software once each time it comes into sight.
// The item covers the box and the blur's reach around it (`reach` on every side).

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>

#include "views/items/image_item.h"

namespace trellan::views {

class SoftShadow : public trellan::views::ImageItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY shapeChanged)
    Q_PROPERTY(qreal boxRadius READ boxRadius WRITE setBoxRadius NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(int reach READ reach NOTIFY shapeChanged)

public:
    explicit SoftShadow(QQuickItem* parent = nullptr);

    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);
    qreal boxRadius() const { return m_radius; }
    void setBoxRadius(qreal radius);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    int reach() const;

signals:
    void shapeChanged();

protected:
    QImage draw(QSize pixels, qreal devicePixelRatio) override;

private:
    void changed();

    qreal m_blur = 0;
    qreal m_radius = 0;
    QColor m_color = Qt::transparent;
};

}  // namespace trellan::views
