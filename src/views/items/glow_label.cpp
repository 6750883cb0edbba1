/*
 * Draws text with an optional glow and halo shadow into an image. Each setter goes through assign,
 * which ignores an unchanged value and otherwise calls relayout to recompute the wrap measure and
 * m_textSize, emit layoutChanged and redraw. draw paints the text once at a margin wide enough for
 * both shadows, then places the blurred copies beneath it. relayout and drawText both call layOut
 * with m_measure, so the measured lines and the drawn lines are the same.
 */
#include "views/items/glow_label.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "views/items/soft_shadow.h"
#include "views/items/theme_fonts.h"

namespace trellan::views {

namespace {

struct Line {
    QString text;
    qreal width = 0;
};

// The lines of `text` in `font`, wrapped at `maximumWidth` (0: no wrapping).
std::vector<Line> layOut(const QString& text, const QFont& font, qreal maximumWidth) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(maximumWidth > 0 ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<Line> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Without wrapping, the line is given a very large width so it holds the whole text.
        line.setLineWidth(maximumWidth > 0 ? maximumWidth : 1e6);
        lines.push_back(
            {text.mid(line.textStart(), line.textLength()).trimmed(), line.naturalTextWidth()});
    }
    layout.endLayout();
    return lines;
}

}  // namespace

GlowLabel::GlowLabel(QQuickItem* parent) : ImageItem(parent) {
    relayout();
}

// Every setter uses this, so writing an equal value causes no relayout, signal or redraw.
template <typename T>
void GlowLabel::assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    relayout();
}

void GlowLabel::setText(const QString& v) {
    assign(m_text, v);
}
void GlowLabel::setFontFamily(const QString& v) {
    assign(m_family, v);
}
void GlowLabel::setPixelSize(int v) {
    // Sizes below 1 are stored as 1, so a zero or negative size cannot make an empty font.
    assign(m_pixelSize, std::max(1, v));
}
void GlowLabel::setFontWeight(int v) {
    assign(m_weight, v);
}
void GlowLabel::setLetterSpacing(qreal v) {
    assign(m_letterSpacing, v);
}
void GlowLabel::setLineHeight(qreal v) {
    assign(m_lineHeight, v);
}
void GlowLabel::setMaximumWidth(qreal v) {
    assign(m_maximumWidth, v);
}
void GlowLabel::setColor(const QColor& v) {
    assign(m_color, v);
}
void GlowLabel::setHaloColor(const QColor& v) {
    assign(m_haloColor, v);
}
void GlowLabel::setHaloBlur(qreal v) {
    assign(m_haloBlur, v);
}
void GlowLabel::setHaloOffsetY(qreal v) {
    assign(m_haloOffsetY, v);
}
void GlowLabel::setGlowColor(const QColor& v) {
    assign(m_glowColor, v);
}
void GlowLabel::setGlowBlur(qreal v) {
    assign(m_glowBlur, v);
}
void GlowLabel::setGlowOffsetY(qreal v) {
    assign(m_glowOffsetY, v);
}

int GlowLabel::margin() const {
    // The margin is the larger reach of the two shadows, each being blur reach plus offset rounded
    // up: a reach of 6 with offset -2.5 needs 6 + 3 = 9 pixels.
    return std::max(blurReach(m_haloBlur) + static_cast<int>(std::ceil(std::abs(m_haloOffsetY))),
                    blurReach(m_glowBlur) + static_cast<int>(std::ceil(std::abs(m_glowOffsetY))));
}

QFont GlowLabel::font() const {
    QFont font(m_family);
    font.setPixelSize(m_pixelSize);
    // The weight is clamped to the 1 to 1000 range QFont accepts.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(m_weight, 1, 1000)));
    font.setLetterSpacing(QFont::AbsoluteSpacing, m_letterSpacing);
    return font;
}

void GlowLabel::relayout() {
    const QFontMetricsF metrics(font());
    // No lone word on the last line where a narrower measure avoids it.
    m_measure = m_maximumWidth > 0 ? balancedWidth(m_text, font(), m_maximumWidth) : 0;
    qreal widest = 0;
    const auto lines = layOut(m_text, font(), m_measure);
    for (const Line& line : lines) widest = std::max(widest, line.width);
    // The reported width never exceeds the measure, even when a line measures wider.
    if (m_measure > 0) widest = std::min(widest, m_measure);
    const qreal lineStep = this->lineStep(metrics);
    // Height is line step times line count, rounded up: 3 lines at 19.2 give 58.
    m_textSize = QSizeF(std::ceil(widest), std::ceil(lineStep * static_cast<qreal>(lines.size())));
    emit layoutChanged();
    redraw();
}

qreal GlowLabel::lineStep(const QFontMetricsF& metrics) const {
    // m_lineHeight is a multiple of the pixel size (1.5 at 16 px gives 24); zero or less uses the
    // font's own height.
    return m_lineHeight > 0 ? m_pixelSize * m_lineHeight : metrics.height();
}

void GlowLabel::drawText(QPainter* painter, QPointF origin) const {
    const QFont f = font();
    const QFontMetricsF metrics(f);
    const qreal lineStep = this->lineStep(metrics);
    // Extra line height goes half above and half below, as in a stylesheet.
    qreal y = origin.y() + (lineStep - metrics.height()) / 2 + metrics.ascent();
    painter->setFont(f);
    painter->setPen(m_color);
    for (const Line& line : layOut(m_text, f, m_measure)) {
        // Each line is centred within the widest line's box.
        const qreal x = origin.x() + (m_textSize.width() - line.width) / 2;
        painter->drawText(QPointF(x, y), line.text);
        y += lineStep;
    }
}

QImage GlowLabel::draw(QSize pixels, qreal devicePixelRatio) {
    const auto canvas = [&] {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatio);
        image.fill(Qt::transparent);
        return image;
    };
    QImage text = canvas();
    {
        QPainter p(&text);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // Offsetting by the margin keeps the shadows' spread and offset inside the image.
        drawText(&p, QPointF(margin(), margin()));
    }
    // With both shadows fully transparent, the text image is returned as it is, with no second
    // canvas.
    if (m_glowColor.alpha() == 0 && m_haloColor.alpha() == 0) return text;
    QImage picture = canvas();
    QPainter p(&picture);
    // The later shadow lies under the earlier one, and the text over both.
    if (m_glowColor.alpha() > 0) {
        // The blur is scaled to device pixels because the image is in device pixels; the offset
        // stays logical, because the painter works in logical units on an image with a device
        // pixel ratio.
        p.drawImage(QPointF(0, m_glowOffsetY),
                    blurredShadow(text, m_glowBlur * devicePixelRatio, m_glowColor));
    }
    if (m_haloColor.alpha() > 0) {
        p.drawImage(QPointF(0, m_haloOffsetY),
                    haloShadow(text, m_haloBlur * devicePixelRatio, m_haloColor));
    }
    // The text goes last, over both shadows.
    p.drawImage(0, 0, text);
    p.end();
    return picture;
}

}  // namespace trellan::views
