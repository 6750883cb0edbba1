#pragma once
// Watches logind on the system bus: the machine waking from sleep (PrepareForSleep(false))
// and this session being locked or unlocked (the session's Lock / Unlock signals and its
// LockedHint, read once at start too), and the desktop's screensaver on the session bus.
// Without a system bus it simply reports nothing.

#include <QObject>
#include <QString>

class QDBusConnection;

namespace trellan::shell {

class SessionWatch : public QObject {
    Q_OBJECT
public:
    explicit SessionWatch(QObject* parent = nullptr);

    bool systemBusConnected() const { return m_systemBus; }

signals:
    void woke();
    void locked();
    void unlocked();

private slots:
    void onPrepareForSleep(bool start);
    void onLock();
    void onUnlock();
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated);
    void onScreenSaverActive(bool active);

private:
    void readLockedHint(QDBusConnection& bus, const QString& session);
    void setLocked(bool locked);

    bool m_systemBus = false;
    bool m_locked = false;
};

}  // namespace trellan::shell
