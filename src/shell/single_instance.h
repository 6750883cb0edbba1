#pragma once
// One running program per data folder. The first launch listens on a local socket named
// after the folder; a later launch asks it to show its main window and ends. `trellan --status`
// asks it for its state instead (a line of JSON), for support and the tests.

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace trellan::shell {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The longest request a later launch sends (a camera's path of PATH_MAX bytes, percent-
    // encoded), with room to spare; a peer that sends more without ending a line is not a
    // launch of ours and is dropped.
    static constexpr qint64 kMaxRequestBytes = 3 * 4096 + 64;

    // `dataFolder` tells programs apart: one per folder.
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);

    // True when another program already runs for the folder; it has then been asked to show
    // its main window.
    bool askRunningToShow();
    // True when another program runs for the folder; it has then been asked to use `camera`
    // (a --camera SPEC) for the rest of its run and to show its main window.
    bool askRunningToUseCamera(const QString& camera);
    // The running program's state, or none when no program runs for the folder.
    std::optional<QByteArray> askRunningForStatus();
    // What a status request is answered with: one line of JSON, without its end of line.
    void setStatus(std::function<QByteArray()> status) { m_status = std::move(status); }
    // Starts answering later launches. False when the socket cannot be made.
    bool listen();
    // Stops answering, so that a program started now takes over.
    void close();
    const QString& name() const { return m_name; }

signals:
    void showRequested();
    // A later launch's --camera.
    void cameraRequested(const QString& camera);

private:
    bool ask(const QByteArray& request);

    QString m_name;
    QLocalServer m_server;
    std::function<QByteArray()> m_status;
};

}  // namespace trellan::shell
