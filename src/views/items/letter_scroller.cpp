/*
 * Drives LetterAutoScroll from a precise frame timer. shown resets the scroll and its clock and
 * starts the timer, and hidden stops it. Each tick passes the elapsed milliseconds and the two
 * heights QML last set, and emits positionChanged only when the position or the scrolling state
 * moves.
 */
#include "views/items/letter_scroller.h"

#include "views/rules/easing.h"

namespace trellan::views {

LetterScroller::LetterScroller(QObject* parent) : QObject(parent) {
    m_timer.setInterval(kMotionFrameMs);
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
    // Before the first shown the clock is invalid, so the input is not timed, but the signal still
    // goes out.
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

}  // namespace trellan::views
