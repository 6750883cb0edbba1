#include "shell/link_opener.h"

#include <QProcess>
#include <QTimer>
#include <memory>
#include <utility>

namespace trellan::shell {

LinkOpener::LinkOpener(QString launcher, int settleMs, QObject* parent)
    : QObject(parent), m_launcher(std::move(launcher)), m_settleMs(settleMs) {}

void LinkOpener::open(const QString& url, std::function<void(bool)> done) {
    auto* process = new QProcess(this);
    auto* settle = new QTimer(process);
    settle->setSingleShot(true);
    // Whichever comes first answers; the process lives on until it ends.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    const auto tell = [answer](bool opened) {
        if (!*answer) return;
        auto once = std::move(*answer);
        *answer = nullptr;
        once(opened);
    };
    connect(process, &QProcess::errorOccurred, this, [process, tell](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        tell(false);
        process->deleteLater();
    });
    connect(process, &QProcess::finished, this,
            [process, tell](int code, QProcess::ExitStatus status) {
                tell(status == QProcess::NormalExit && code == 0);
                process->deleteLater();
            });
    connect(settle, &QTimer::timeout, this, [tell] { tell(true); });
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(m_launcher, {url});
    settle->start(m_settleMs);
}

}  // namespace trellan::shell
