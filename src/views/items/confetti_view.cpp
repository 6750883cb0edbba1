/*
 * Plays a confetti burst over the item. burst spawns pieces for the item's box from a random seed,
 * restarts the elapsed clock and starts a timer every kMotionFrameMs. Each advance steps the
 * pieces by the time since the previous step until stepConfetti reports Over. paint draws each
 * started piece as a rotated circle or rectangle. running mirrors the timer.
 */
#include "views/items/confetti_view.h"

#include <QColor>
#include <QPainter>
#include <QRandomGenerator>

#include "views/rules/easing.h"

namespace trellan::views {

ConfettiView::ConfettiView(QQuickItem* parent) : ImageItem(parent) {
    // No mouse buttons are accepted, so clicks reach the items beneath.
    setAcceptedMouseButtons(Qt::NoButton);
    m_timer.setInterval(kMotionFrameMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ConfettiView::advance);
}

void ConfettiView::burst() {
    const ConfettiBox box = confettiBox(width(), height());
    m_pieces = spawnConfetti(box.widthPx, box.heightPx, QRandomGenerator::global()->generate());
    m_elapsed.start();
    m_lastS = 0;
    // A burst while one is running replaces the pieces and the clock, but runningChanged fires
    // only when the timer goes from stopped to running.
    const bool was = m_timer.isActive();
    m_timer.start();
    if (!was) emit runningChanged();
    redraw();
}

void ConfettiView::advance() {
    const double t = static_cast<double>(m_elapsed.elapsed()) / 1000.0;
    // m_lastS is reset to 0 by burst, so the first step measures from the burst; each step passes
    // delta and total seconds.
    const ConfettiProgress progress = stepConfetti(m_pieces, t - m_lastS, t);
    m_lastS = t;
    redraw();
    if (progress == ConfettiProgress::Over) {
        // The last picture stays.
        m_timer.stop();
        emit runningChanged();
    }
}

void ConfettiView::paint(QPainter* painter) {
    painter->setPen(Qt::NoPen);
    for (const ConfettiPiece& p : m_pieces) {
        // Pieces whose start has not come yet are not drawn.
        if (!p.started) continue;
        painter->save();
        painter->translate(p.x, p.y);
        // The angle is in radians, but QPainter rotates in degrees.
        painter->rotate(p.angleRad * 180.0 / 3.14159265358979323846);
        painter->setBrush(
            QColor(QString::fromUtf8(p.color.data(), static_cast<qsizetype>(p.color.size()))));
        const QRectF r(-p.sizePx / 2, -p.heightPx / 2, p.sizePx, p.heightPx);
        if (p.shape == ConfettiShape::Circle)
            painter->drawEllipse(r);
        else
            painter->drawRect(r);
        painter->restore();
    }
}

}  // namespace trellan::views
