#pragma once
// The letter's auto-scroll (views/rules/letter_scroll.h) run on a frame timer for QML.

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "views/rules/letter_scroll.h"

namespace trellan::views {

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

}  // namespace trellan::views
