/*
 * Three drivers for onboarding screens, each run by its own precise timer of 16 ms. WelcomeMotion
 * turns a WelcomeClock's elapsed time into welcome frames and a typed-out title. LetterScroller
 * feeds LetterAutoScroll and reports its position. ConfettiView steps a set of confetti pieces
 * each tick and draws them as an ImageItem picture.
 */
#include "views/items/onboarding_motion_items.h"

#include <QColor>
#include <QPainter>
#include <QRandomGenerator>

namespace trellan::views {

namespace {

// 16 ms is about 60 frames a second.
constexpr int kFrameMs = 16;

}  // namespace

// ---- WelcomeMotion ----

WelcomeMotion::WelcomeMotion(QObject* parent) : QObject(parent) {
    m_timer.setInterval(kFrameMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WelcomeMotion::advance);
    // The reduced frame at 0 gives title and frame a value before start is called.
    m_frame = welcomeFrame(0, Motion::Reduced);
}

void WelcomeMotion::setReduced(bool reduced) {
    if (reduced == m_reduced) return;
    m_reduced = reduced;
    emit reducedChanged();
}

QString WelcomeMotion::title() const {
    const QString full =
        QString::fromUtf8(kWelcomeTitle.data(), static_cast<qsizetype>(kWelcomeTitle.size()));
    // QString::left returns the whole title when typedChars is at or beyond its length.
    return full.left(m_frame.typedChars);
}

void WelcomeMotion::start() {
    m_elapsed.start();
    m_clock.shown(0);
    // Reduced motion shows the one still frame, runs no timer and emits no restarted.
    if (m_reduced) {
        m_timer.stop();
        m_frame = welcomeFrame(0, Motion::Reduced);
        emit frameChanged();
        return;
    }
    emit restarted();
    m_timer.start();
    // The first frame is made at once instead of 16 ms later.
    advance();
}

void WelcomeMotion::resized() {
    if (!m_elapsed.isValid() || m_reduced) return;
    // Ignored before start and under reduced motion; otherwise the clock decides whether the
    // resize restarts the animation.
    if (m_clock.resized(static_cast<double>(m_elapsed.elapsed()))) emit restarted();
}

void WelcomeMotion::stop() {
    m_timer.stop();
}

void WelcomeMotion::advance() {
    const WelcomeClock::Tick t = m_clock.tick(static_cast<double>(m_elapsed.elapsed()));
    if (t.restarted) emit restarted();
    m_frame = welcomeFrame(t.elapsedMs, Motion::Full);
    emit frameChanged();
    // At rest for good once past the last value and the restart window.
    if (t.elapsedMs >= WelcomeTiming::totalMs &&
        m_elapsed.elapsed() > WelcomeRestartRule::resizeWindowMs)
        m_timer.stop();
}

// ---- LetterScroller ----

LetterScroller::LetterScroller(QObject* parent) : QObject(parent) {
    m_timer.setInterval(kFrameMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LetterScroller::advance);
}

void LetterScroller::shown() {
    m_elapsed.start();
    m_scroll = LetterAutoScroll{};
    m_scroll.shown(0);
    m_timer.start();
}

void LetterScroller::hidden() {
    m_timer.stop();
}

void LetterScroller::userInput() {
    if (m_elapsed.isValid()) m_scroll.userInput(static_cast<double>(m_elapsed.elapsed()));
    emit positionChanged();
}

void LetterScroller::userScrolledTo(double position) {
    m_scroll.userScrolledTo(position);
}

void LetterScroller::advance() {
    const double before = m_scroll.position();
    const bool wasScrolling = scrolling();
    m_scroll.tick(static_cast<double>(m_elapsed.elapsed()), m_contentHeight, m_viewHeight);
    if (m_scroll.position() != before || scrolling() != wasScrolling) emit positionChanged();
}

// ---- ConfettiView ----

ConfettiView::ConfettiView(QQuickItem* parent) : ImageItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    m_timer.setInterval(kFrameMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ConfettiView::advance);
}

void ConfettiView::burst() {
    const ConfettiBox box = confettiBox(width(), height());
    m_pieces = spawnConfetti(box.widthPx, box.heightPx, QRandomGenerator::global()->generate());
    m_elapsed.start();
    // Reset with the clock, so the first step measures its time from the burst.
    m_lastS = 0;
    const bool was = m_timer.isActive();
    m_timer.start();
    // A burst while running restarts the pieces without a second runningChanged.
    if (!was) emit runningChanged();
    redraw();
}

void ConfettiView::advance() {
    const double t = static_cast<double>(m_elapsed.elapsed()) / 1000.0;
    // Step length in seconds: ticks at 0.016 s and 0.033 s give a step of 0.017 s.
    const ConfettiProgress progress = stepConfetti(m_pieces, t - m_lastS, t);
    m_lastS = t;
    redraw();
    // The redraw above is asked for before the timer stops, so the final positions stay on screen.
    if (progress == ConfettiProgress::Over) {
        // The last picture stays.
        m_timer.stop();
        emit runningChanged();
    }
}

void ConfettiView::paint(QPainter* painter) {
    painter->setPen(Qt::NoPen);
    for (const ConfettiPiece& p : m_pieces) {
        // Pieces not yet started are left out.
        if (!p.started) continue;
        painter->save();
        painter->translate(p.x, p.y);
        // Radians to degrees: π/2 becomes 90.
        painter->rotate(p.angleRad * 180.0 / 3.14159265358979323846);
        painter->setBrush(
            QColor(QString::fromUtf8(p.color.data(), static_cast<qsizetype>(p.color.size()))));
        // Centred on the piece's point, so the rotation turns it about its middle.
        const QRectF r(-p.sizePx / 2, -p.heightPx / 2, p.sizePx, p.heightPx);
        if (p.shape == ConfettiShape::Circle)
            painter->drawEllipse(r);
        else
            painter->drawRect(r);
        painter->restore();
    }
}

}  // namespace trellan::views
