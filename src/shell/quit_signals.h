#pragma once
// SIGINT and SIGTERM end the program through its event loop, so the day's totals are written
// as on Quit. The handler only writes a byte to a socket pair; the loop reads it and quits.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace trellan::shell {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object per program.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested();

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace trellan::shell
