#pragma once
// Restarting the program (after an update): the normal exit runs first, then the same
// executable starts again with the same arguments and the old process ends.

#include <QObject>
#include <QString>
#include <QStringList>

namespace trellan::shell {

// What to start again. The path is the one the program started from: an update replaces the
// file there, so the new version starts even though this process still runs the old one.
struct Relaunch {
    QString program;
    QStringList arguments;
};

// The arguments after the program's name, from `argv` as main() received it (before Qt takes
// its own options out of it).
QStringList argumentsOf(int argc, const char* const* argv);

// Starts the program on its own (it outlives this process). On failure, `error` says why.
bool startRelaunch(const Relaunch& relaunch, QString* error);

// The restart command: asks the event loop to end and remembers that a restart was asked.
class RestartRequest : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void restartApp();
    bool requested() const { return m_requested; }

private:
    bool m_requested = false;
};

}  // namespace trellan::shell
