#pragma once
// Opens addresses (mail, web, telephone) with the desktop's handler and tells whether one took
// them. QDesktopServices::openUrl only says whether xdg-open started, which it does on a
// desktop without any mail program too; xdg-open's own exit status says more.

#include <QObject>
#include <QString>
#include <functional>

namespace trellan::shell {

class LinkOpener : public QObject {
    Q_OBJECT
public:
    // `launcher`: the program given the address as its one argument. `settleMs`: how long a
    // launcher that has not ended yet is waited for; some wait for the handler they started.
    explicit LinkOpener(QString launcher = QStringLiteral("xdg-open"), int settleMs = 3000,
                        QObject* parent = nullptr);

    // Calls `done` once, on this thread: false when the launcher cannot start or ends with a
    // failure (no handler, the handler failed); true when it ends well or is still running
    // after `settleMs`.
    void open(const QString& url, std::function<void(bool opened)> done);

private:
    QString m_launcher;
    int m_settleMs;
};

}  // namespace trellan::shell
