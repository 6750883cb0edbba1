#pragma once
// Display text with a dark halo and a coloured glow under it, after a stylesheet's text
// shadows: the glow blurred as a stylesheet blurs it, the halo at its full strength beside
// the letters (see haloShadow). Laid out and drawn in software once per text while it can be
// seen, so a glowing line over a moving picture costs nothing per frame and needs no shader. The
// item covers the text and `margin` around it for the blur.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QString>

#include "views/items/image_item.h"

namespace trellan::views {

class GlowLabel : public trellan::views::ImageItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text MEMBER m_text WRITE setText NOTIFY layoutChanged)
    Q_PROPERTY(QString fontFamily MEMBER m_family WRITE setFontFamily NOTIFY layoutChanged)
    Q_PROPERTY(int pixelSize MEMBER m_pixelSize WRITE setPixelSize NOTIFY layoutChanged)
    Q_PROPERTY(int fontWeight MEMBER m_weight WRITE setFontWeight NOTIFY layoutChanged)
    // Extra space between letters, pixels.
    Q_PROPERTY(
        qreal letterSpacing MEMBER m_letterSpacing WRITE setLetterSpacing NOTIFY layoutChanged)
    // Line height as a stylesheet gives it, a multiple of the pixel size; 0 is the font's own.
    Q_PROPERTY(qreal lineHeight MEMBER m_lineHeight WRITE setLineHeight NOTIFY layoutChanged)
    // Lines wrap at this width; 0 keeps one line.
    Q_PROPERTY(qreal maximumWidth MEMBER m_maximumWidth WRITE setMaximumWidth NOTIFY layoutChanged)
    Q_PROPERTY(QColor color MEMBER m_color WRITE setColor NOTIFY layoutChanged)
    Q_PROPERTY(QColor haloColor MEMBER m_haloColor WRITE setHaloColor NOTIFY layoutChanged)
    Q_PROPERTY(qreal haloBlur MEMBER m_haloBlur WRITE setHaloBlur NOTIFY layoutChanged)
    Q_PROPERTY(qreal haloOffsetY MEMBER m_haloOffsetY WRITE setHaloOffsetY NOTIFY layoutChanged)
    Q_PROPERTY(QColor glowColor MEMBER m_glowColor WRITE setGlowColor NOTIFY layoutChanged)
    Q_PROPERTY(qreal glowBlur MEMBER m_glowBlur WRITE setGlowBlur NOTIFY layoutChanged)
    Q_PROPERTY(qreal glowOffsetY MEMBER m_glowOffsetY WRITE setGlowOffsetY NOTIFY layoutChanged)
    Q_PROPERTY(qreal textWidth READ textWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal textHeight READ textHeight NOTIFY layoutChanged)
    Q_PROPERTY(int margin READ margin NOTIFY layoutChanged)

public:
    explicit GlowLabel(QQuickItem* parent = nullptr);

    void setText(const QString& v);
    void setFontFamily(const QString& v);
    void setPixelSize(int v);
    void setFontWeight(int v);
    void setLetterSpacing(qreal v);
    void setLineHeight(qreal v);
    void setMaximumWidth(qreal v);
    void setColor(const QColor& v);
    void setHaloColor(const QColor& v);
    void setHaloBlur(qreal v);
    void setHaloOffsetY(qreal v);
    void setGlowColor(const QColor& v);
    void setGlowBlur(qreal v);
    void setGlowOffsetY(qreal v);

    qreal textWidth() const { return m_textSize.width(); }
    qreal textHeight() const { return m_textSize.height(); }
    int margin() const;

signals:
    void layoutChanged();

protected:
    QImage draw(QSize pixels, qreal devicePixelRatio) override;

private:
    template <typename T>
    void assign(T& field, const T& value);
    void relayout();
    QFont font() const;
    qreal lineStep(const QFontMetricsF& metrics) const;
    // Draws the text's lines with their top left at `origin`.
    void drawText(QPainter* painter, QPointF origin) const;

    QString m_text;
    QString m_family;
    int m_pixelSize = 16;
    int m_weight = QFont::Normal;
    qreal m_letterSpacing = 0;
    qreal m_lineHeight = 0;
    qreal m_maximumWidth = 0;
    QColor m_color = Qt::white;
    QColor m_haloColor = Qt::transparent;
    qreal m_haloBlur = 0;
    qreal m_haloOffsetY = 0;
    QColor m_glowColor = Qt::transparent;
    qreal m_glowBlur = 0;
    qreal m_glowOffsetY = 0;

    qreal m_measure = 0;  // the width lines wrap at; 0: one line
    QSizeF m_textSize;
};

}  // namespace trellan::views
