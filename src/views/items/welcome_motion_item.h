/*
 * Declares the QML object that exposes each value of the current WelcomeFrame as a property, all
 * announced together by frameChanged. QML calls start, resized and stop, and the timer calls
 * advance, which refreshes m_frame from m_clock and the elapsed time.
 */
#pragma once
// The welcome step's timeline (views/rules/welcome_motion.h) run on a frame timer for QML.

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "views/rules/welcome_motion.h"

namespace trellan::views {

// The welcome step's animated values, from the moment `start` is called.
class WelcomeMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool reduced READ reduced WRITE setReduced NOTIFY reducedChanged)
    Q_PROPERTY(double logoOffsetFraction READ logoOffsetFraction NOTIFY frameChanged)
    Q_PROPERTY(double logoScale READ logoScale NOTIFY frameChanged)
    Q_PROPERTY(double glyphScale READ glyphScale NOTIFY frameChanged)
    Q_PROPERTY(double glowOpacity READ glowOpacity NOTIFY frameChanged)
    Q_PROPERTY(double curveOpacity READ curveOpacity NOTIFY frameChanged)
    Q_PROPERTY(double barOpacity READ barOpacity NOTIFY frameChanged)
    Q_PROPERTY(double barOffsetX READ barOffsetX NOTIFY frameChanged)
    Q_PROPERTY(QString title READ title NOTIFY frameChanged)
    Q_PROPERTY(bool caretVisible READ caretVisible NOTIFY frameChanged)
    Q_PROPERTY(double lineOpacity READ lineOpacity NOTIFY frameChanged)
    Q_PROPERTY(double lineOffsetY READ lineOffsetY NOTIFY frameChanged)
    Q_PROPERTY(double buttonsOpacity READ buttonsOpacity NOTIFY frameChanged)
    Q_PROPERTY(double buttonsOffsetY READ buttonsOffsetY NOTIFY frameChanged)

public:
    // Starts with the reduced frame at time zero, so the properties hold values before start.
    explicit WelcomeMotion(QObject* parent = nullptr);

    bool reduced() const { return m_reduced; }
    // Only takes effect at the next start: a running timer keeps going, though resized is ignored
    // at once.
    void setReduced(bool reduced);
    double logoOffsetFraction() const { return m_frame.logoOffsetFraction; }
    double logoScale() const { return m_frame.logoScale; }
    double glyphScale() const { return m_frame.glyphScale; }
    double glowOpacity() const { return m_frame.glowOpacity; }
    double curveOpacity() const { return m_frame.curveOpacity; }
    double barOpacity() const { return m_frame.barOpacity; }
    double barOffsetX() const { return m_frame.barOffsetXPx; }
    // The first typedChars characters of the welcome title.
    QString title() const;
    bool caretVisible() const { return m_frame.caretVisible; }
    double lineOpacity() const { return m_frame.line.opacity; }
    double lineOffsetY() const { return m_frame.line.offsetYPx; }
    double buttonsOpacity() const { return m_frame.buttons.opacity; }
    double buttonsOffsetY() const { return m_frame.buttons.offsetYPx; }

    // The step was shown / the window was resized / the step went away.
    Q_INVOKABLE void start();
    // Ignored before the first start and in reduced mode; emits restarted when the clock starts
    // over.
    Q_INVOKABLE void resized();
    // Stops the timer only; the clock and the last frame stay as they are.
    Q_INVOKABLE void stop();

signals:
    void reducedChanged();
    void frameChanged();
    // The animation started over: the logo's offset to the window centre is measured again.
    void restarted();

private:
    // Stops the timer once both the timeline and the resize window have passed.
    void advance();

    bool m_reduced = false;
    WelcomeClock m_clock;
    WelcomeFrame m_frame;
    // Started by start; its milliseconds feed the clock.
    QElapsedTimer m_elapsed;
    QTimer m_timer;
};

}  // namespace trellan::views
