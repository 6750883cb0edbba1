#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session bus, titled
// "Trellan". Permission is granted when the service answers; without a service (or a
// session bus) nothing is sent and nothing fails.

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
    // Sends one notification; a failure is ignored. GUI thread.
    void notify(const QString& title, const QString& body);
};

}  // namespace trellan::shell
