#include "shell/restart.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace trellan::shell {

QStringList argumentsOf(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

bool startRelaunch(const Relaunch& relaunch, QString* error) {
    const QFileInfo file(relaunch.program);
    if (!file.isFile() || !file.isExecutable()) {
        if (error) *error = QStringLiteral("%1 is not an executable file").arg(relaunch.program);
        return false;
    }
    QProcess process;
    process.setProgram(relaunch.program);
    process.setArguments(relaunch.arguments);
    // The new program must not inherit the old one's sockets and pipes beyond the standard ones.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        if (error) *error = process.errorString();
        return false;
    }
    return true;
}

void RestartRequest::restartApp() {
    m_requested = true;
    // Queued: the caller (a QML handler) returns before the loop ends.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

}  // namespace trellan::shell
