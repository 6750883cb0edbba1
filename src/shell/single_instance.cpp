#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QLocalSocket>

namespace trellan::shell {

namespace {

constexpr int kWaitMs = 2000;
const QByteArray kShowRequest = "show_main_window\n";
const QByteArray kStatusRequest = "status\n";
// "camera SPEC\n": SPEC percent-encoded, so that no byte of a path can end the line.
const QByteArray kCameraRequest = "camera ";
// A status answer is one line of a few hundred bytes; a peer sending more is not ours.
constexpr qint64 kMaxStatusBytes = 64 * 1024;

}  // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent),
      m_name(QStringLiteral("trellan-") +
             QString::fromLatin1(
                 QCryptographicHash::hash(dataFolder.toUtf8(), QCryptographicHash::Sha256)
                     .toHex()
                     .left(16))) {
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Beyond one request's worth Qt stops reading from the peer, so its buffer never
            // grows; a peer that fills it without ending a line is dropped below.
            socket->setReadBufferSize(kMaxRequestBytes);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    const QByteArray request = socket->readLine(kMaxRequestBytes + 1);
                    if (request == kShowRequest) {
                        emit showRequested();
                    } else if (request.startsWith(kCameraRequest) && request.endsWith('\n')) {
                        const QByteArray spec = request.mid(
                            kCameraRequest.size(), request.size() - kCameraRequest.size() - 1);
                        const QString camera =
                            QString::fromUtf8(QByteArray::fromPercentEncoding(spec));
                        if (!camera.isEmpty()) emit cameraRequested(camera);
                        emit showRequested();
                    } else if (request == kStatusRequest) {
                        socket->write((m_status ? m_status() : QByteArray("{}")) + '\n');
                        socket->disconnectFromServer();
                        return;
                    }
                }
                if (socket->bytesAvailable() >= kMaxRequestBytes) socket->abort();
            });
        }
    });
}

bool SingleInstance::askRunningToShow() {
    return ask(kShowRequest);
}

bool SingleInstance::askRunningToUseCamera(const QString& camera) {
    return ask(kCameraRequest + camera.toUtf8().toPercentEncoding() + '\n');
}

bool SingleInstance::ask(const QByteArray& request) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kWaitMs)) return false;
    socket.write(request);
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    return true;
}

std::optional<QByteArray> SingleInstance::askRunningForStatus() {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kWaitMs)) return std::nullopt;
    socket.write(kStatusRequest);
    socket.waitForBytesWritten(kWaitMs);
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() < kMaxStatusBytes) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kWaitMs)) break;
        answer += socket.read(kMaxStatusBytes - answer.size());
    }
    return answer.trimmed();
}

bool SingleInstance::listen() {
    // Only the user may ask; a socket left by a program that died is taken over.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(m_name)) return true;
    QLocalServer::removeServer(m_name);
    return m_server.listen(m_name);
}

void SingleInstance::close() {
    m_server.close();
}

}  // namespace trellan::shell
