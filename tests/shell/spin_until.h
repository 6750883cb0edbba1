#pragma once
// For the shell's tests that wait on Qt's event loop.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace trellan::shell {

// Runs the event loop until `done` holds; a guard against hanging, not a timing claim.
inline bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 30000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace trellan::shell
