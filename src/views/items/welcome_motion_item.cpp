/*
 * Drives the welcome timeline. start resets the clock and either shows the reduced still frame or
 * runs a precise frame timer, whose advance asks WelcomeClock for the time and recomputes the
 * values with welcomeFrame. resized may start the clock over, which is reported through restarted.
 */
#include "views/items/welcome_motion_item.h"

#include "views/rules/easing.h"

namespace trellan::views {

WelcomeMotion::WelcomeMotion(QObject* parent) : QObject(parent) {
    m_timer.setInterval(kMotionFrameMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WelcomeMotion::advance);
    // Until start runs, the properties read the reduced frame at time zero.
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
    return full.left(m_frame.typedChars);
}

void WelcomeMotion::start() {
    m_elapsed.start();
    m_clock.shown(0);
    // Reduced motion stops any timer and shows one still frame, with no restarted signal.
    if (m_reduced) {
        m_timer.stop();
        m_frame = welcomeFrame(0, Motion::Reduced);
        emit frameChanged();
        return;
    }
    emit restarted();
    m_timer.start();
    // Run once now, so the first frame appears without waiting an interval.
    advance();
}

void WelcomeMotion::resized() {
    if (!m_elapsed.isValid() || m_reduced) return;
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

}  // namespace trellan::views
