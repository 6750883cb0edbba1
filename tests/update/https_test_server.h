#pragma once
// A small HTTPS server on 127.0.0.1 for tests, in the test's own event loop: a certificate it
// makes with openssl, fixed answers per path, and a record of the requests it received.

#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

namespace trellan::update::testing {

struct Answer {
    int status = 200;
    QByteArray body;
    bool contentLength = true;  // false: the body ends when the connection closes
    // Sends the head and this many bytes of the body, then nothing more while the connection
    // stays open; -1: the whole answer. With 0 and `silent`, not even the head.
    qsizetype stallAfter = -1;
    bool silent = false;
};

struct ReceivedRequest {
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
};

class HttpsTestServer : public QTcpServer {
public:
    // Makes a self-signed certificate for 127.0.0.1 in a temporary folder and listens on a
    // free port. `ok()` says whether both worked.
    HttpsTestServer() {
        const QString cert = m_dir.filePath("cert.pem");
        const QString key = m_dir.filePath("key.pem");
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        const bool made = openssl.waitForFinished(-1) &&
                          openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
        const auto certs = QSslCertificate::fromPath(cert, QSsl::Pem);
        QFile keyFile(key);
        if (!made || certs.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) return;
        m_certificate = certs.front();
        m_key = QSslKey(&keyFile, QSsl::Ec);
        m_ok = !m_key.isNull() && listen(QHostAddress::LocalHost);
    }

    bool ok() const { return m_ok; }
    QString certificateFile() const { return m_dir.filePath("cert.pem"); }
    QSslCertificate certificate() const { return m_certificate; }
    QString url(const QString& path) const {
        return QString("https://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
    void answer(const QByteArray& path, Answer a) { m_answers[path] = std::move(a); }
    const QList<ReceivedRequest>& requests() const { return m_requests; }

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const auto end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            respond(socket, buffer->left(end));
            buffer->clear();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // A client that refuses the certificate just goes away.
        connect(socket, &QSslSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
        socket->startServerEncryption();
    }

private:
    void respond(QSslSocket* socket, const QByteArray& head) {
        const auto lines = head.split('\n');
        ReceivedRequest request;
        const auto first = lines.front().trimmed().split(' ');
        request.path = first.size() > 1 ? first[1] : QByteArray();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const auto colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] =
                    lines[i].mid(colon + 1).trimmed();
        }
        m_requests.append(request);
        const Answer a = m_answers.value(request.path, Answer{404, "not here"});
        if (a.silent) return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " Test\r\n";
        if (a.contentLength && a.status != 204)
            out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        socket->write(out);
        // Written in pieces, so a large body reaches the client in several chunks.
        constexpr qsizetype kPiece = 64 * 1024;
        const qsizetype end = a.stallAfter < 0 ? a.body.size() : a.stallAfter;
        for (qsizetype at = 0; at < end; at += kPiece)
            socket->write(a.body.mid(at, std::min(kPiece, end - at)));
        if (a.stallAfter < 0) socket->disconnectFromHost();
    }

    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_ok = false;
    QMap<QByteArray, Answer> m_answers;
    QList<ReceivedRequest> m_requests;
};

}  // namespace trellan::update::testing
