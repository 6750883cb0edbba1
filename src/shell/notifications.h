#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session bus, titled
// "Trellan". Permission is granted when the service answers; without a service (or a
// session bus) nothing is sent and nothing fails.

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

namespace trellan::shell {

class Notifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks the service for its capabilities; `answer` gets whether it replied. GUI thread.
    void requestPermission(std::function<void(bool granted)> answer);
    // Sends one notification; a failure is ignored. GUI thread. It names our icon
    // ("app.trellan.Trellan") and desktop entry, and carries the icon's pixels too: the
    // image set here, else the application's window icon when one is set.
    void notify(const QString& title, const QString& body);
    // The icon's picture sent along with every notification.
    void setImage(const QImage& image);

private:
    QImage m_image;
};

}  // namespace trellan::shell
