#pragma once
// The Qt side of the first-run flow's motion: each class runs one of the rules of
// onboarding_motion on a frame timer and hands the values to QML.

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <vector>

#include "views/items/image_item.h"
#include "views/rules/onboarding_motion.h"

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
    explicit WelcomeMotion(QObject* parent = nullptr);

    bool reduced() const { return m_reduced; }
    void setReduced(bool reduced);
    double logoOffsetFraction() const { return m_frame.logoOffsetFraction; }
    double logoScale() const { return m_frame.logoScale; }
    double glyphScale() const { return m_frame.glyphScale; }
    double glowOpacity() const { return m_frame.glowOpacity; }
    double curveOpacity() const { return m_frame.curveOpacity; }
    double barOpacity() const { return m_frame.barOpacity; }
    double barOffsetX() const { return m_frame.barOffsetXPx; }
    QString title() const;
    bool caretVisible() const { return m_frame.caretVisible; }
    double lineOpacity() const { return m_frame.line.opacity; }
    double lineOffsetY() const { return m_frame.line.offsetYPx; }
    double buttonsOpacity() const { return m_frame.buttons.opacity; }
    double buttonsOffsetY() const { return m_frame.buttons.offsetYPx; }

    // The step was shown / the window was resized / the step went away.
    Q_INVOKABLE void start();
    Q_INVOKABLE void resized();
    Q_INVOKABLE void stop();

signals:
    void reducedChanged();
    void frameChanged();
    // The animation started over: the logo's offset to the window centre is measured again.
    void restarted();

private:
    void advance();

    bool m_reduced = false;
    WelcomeClock m_clock;
    WelcomeFrame m_frame;
    QElapsedTimer m_elapsed;
    QTimer m_timer;
};

// The letter's auto-scroll: QML reports the user's input and scrolling, and follows
// `position` while the letter scrolls itself.
class LetterScroller : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(bool scrolling READ scrolling NOTIFY positionChanged)
    Q_PROPERTY(double contentHeight MEMBER m_contentHeight)
    Q_PROPERTY(double viewHeight MEMBER m_viewHeight)

public:
    explicit LetterScroller(QObject* parent = nullptr);
    double position() const { return m_scroll.position(); }
    bool scrolling() const { return m_scroll.phase() == LetterAutoScroll::Phase::Scrolling; }

    Q_INVOKABLE void shown();
    Q_INVOKABLE void hidden();
    Q_INVOKABLE void userInput();
    Q_INVOKABLE void userScrolledTo(double position);

signals:
    void positionChanged();

private:
    void advance();

    LetterAutoScroll m_scroll;
    double m_contentHeight = 0;
    double m_viewHeight = 0;
    QElapsedTimer m_elapsed;
    QTimer m_timer;
};

// The done step's confetti burst, drawn under the content; it takes no clicks.
class ConfettiView : public trellan::views::ImageItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit ConfettiView(QQuickItem* parent = nullptr);
    bool running() const { return m_timer.isActive(); }

    // A new burst across the item's box.
    Q_INVOKABLE void burst();
    void paint(QPainter* painter) override;

signals:
    void runningChanged();

private:
    void advance();

    std::vector<ConfettiPiece> m_pieces;
    QElapsedTimer m_elapsed;
    double m_lastS = 0;
    QTimer m_timer;
};

}  // namespace trellan::views
