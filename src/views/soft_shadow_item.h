#pragma once
// A soft shadow under a rounded box, drawn once in software and kept as an image. The item
// covers the box and the blur's reach around it (`reach` on every side).

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QPainter>
#include <QQuickPaintedItem>

namespace trellan::views {

class SoftShadow : public QQuickPaintedItem {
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

    void paint(QPainter* painter) override;

signals:
    void shapeChanged();

private:
    void changed();

    qreal m_blur = 0;
    qreal m_radius = 0;
    QColor m_color = Qt::transparent;
    QImage m_image;
    QSize m_imageFor;
};

}  // namespace trellan::views
