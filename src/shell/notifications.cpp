#include "shell/notifications.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QIcon>
#include <QVariantMap>

#include "shell/platform/autostart_entry.h"

namespace trellan::shell {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// Large enough for any daemon's notification icon, small enough to send with every one.
constexpr int kImageSide = 64;

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

QString appId() {
    return QString::fromUtf8(kAppId.data(), static_cast<qsizetype>(kAppId.size()));
}

// The "image-data" hint, (iiibiiay): the icon's pixels for daemons that cannot find our icon
// by name, as happens whenever the program runs from an unpacked release or the build tree.
QVariant imageData(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    argument << rgba.width() << rgba.height() << static_cast<int>(rgba.bytesPerLine()) << true << 8
             << 4
             << QByteArray(reinterpret_cast<const char*>(rgba.constBits()),
                           static_cast<qsizetype>(rgba.sizeInBytes()));
    argument.endStructure();
    return QVariant::fromValue(argument);
}

}  // namespace

void Notifications::setImage(const QImage& image) {
    m_image = image;
}

void Notifications::requestPermission(std::function<void(bool)> answer) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        answer(false);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call("GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answer = std::move(answer)](QDBusPendingCallWatcher* w) {
                answer(!w->isError());
                w->deleteLater();
            });
}

void Notifications::notify(const QString& title, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QVariantMap hints;
    // The daemon files the notification under our desktop entry (its name, icon, settings).
    hints.insert(QStringLiteral("desktop-entry"), appId());
    QImage image = m_image;
    if (image.isNull() && !QGuiApplication::windowIcon().isNull()) {
        image = QGuiApplication::windowIcon().pixmap(kImageSide).toImage();
    }
    if (!image.isNull()) {
        hints.insert(QStringLiteral("image-data"),
                     imageData(image.scaled(kImageSide, kImageSide, Qt::KeepAspectRatio,
                                            Qt::SmoothTransformation)));
    }
    QDBusMessage message = call("Notify");
    message << QStringLiteral("Trellan") << 0u << appId() << title << body << QStringList() << hints
            << -1;
    bus.asyncCall(message);
}

}  // namespace trellan::shell
