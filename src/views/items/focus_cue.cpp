/*
 * Tracks across the whole application whether the user is on the keyboard. An event filter on the
 * application sees every event: Tab, Backtab and arrow presses set keyboard, while a mouse press
 * or touch begin clears it. keyboardChanged fires only when the value actually changes.
 */
#include "views/items/focus_cue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace trellan::views {

FocusCue::FocusCue(QObject* parent) : QObject(parent) {
    // Without an application instance no filter is installed, and keyboard stays false.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool FocusCue::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            switch (static_cast<QKeyEvent*>(event)->key()) {
                case Qt::Key_Tab:
                case Qt::Key_Backtab:
                case Qt::Key_Up:
                case Qt::Key_Down:
                case Qt::Key_Left:
                case Qt::Key_Right:
                    setKeyboard(true);
                    break;
                default:
                    break;
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            setKeyboard(false);
            break;
        default:
            break;
    }
    // The event is always passed on and never consumed, so watching it changes nothing for the
    // receiver.
    return QObject::eventFilter(watched, event);
}

void FocusCue::setKeyboard(bool on) {
    if (on == m_keyboard) return;
    m_keyboard = on;
    emit keyboardChanged();
}

}  // namespace trellan::views
