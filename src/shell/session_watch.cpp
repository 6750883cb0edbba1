#include "shell/session_watch.h"

#include <unistd.h>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace trellan::shell {

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");

// This process's session: the one XDG_SESSION_ID names, else the one holding this process.
QString sessionPath(QDBusConnection& bus) {
    QDBusInterface manager(kLogin, kManagerPath, kManager, bus);
    const QByteArray id = qgetenv("XDG_SESSION_ID");
    if (!id.isEmpty()) {
        QDBusReply<QDBusObjectPath> reply = manager.call("GetSession", QString::fromUtf8(id));
        if (reply.isValid()) return reply.value().path();
    }
    QDBusReply<QDBusObjectPath> reply =
        manager.call("GetSessionByPID", static_cast<quint32>(::getpid()));
    return reply.isValid() ? reply.value().path() : QString();
}

}  // namespace

SessionWatch::SessionWatch(QObject* parent) : QObject(parent) {
    QDBusConnection system = QDBusConnection::systemBus();
    m_systemBus = system.isConnected();
    if (m_systemBus) {
        system.connect(kLogin, kManagerPath, kManager, "PrepareForSleep", this,
                       SLOT(onPrepareForSleep(bool)));
        const QString session = sessionPath(system);
        if (!session.isEmpty()) {
            system.connect(kLogin, session, kSession, "Lock", this, SLOT(onLock()));
            system.connect(kLogin, session, kSession, "Unlock", this, SLOT(onUnlock()));
            system.connect(kLogin, session, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                           this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
            readLockedHint(system, session);
        }
    }
    QDBusConnection sessionBus = QDBusConnection::sessionBus();
    if (sessionBus.isConnected()) {
        sessionBus.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                           QStringLiteral("org.freedesktop.ScreenSaver"), "ActiveChanged", this,
                           SLOT(onScreenSaverActive(bool)));
    }
}

void SessionWatch::readLockedHint(QDBusConnection& bus, const QString& session) {
    // A program started at a locked screen (a restart after an update, a login that locks at
    // once) has missed the Lock. The answer comes through the event loop, so whoever connects
    // to locked() after construction hears it. Only a locked answer counts: an unlocked one
    // may be older than a screensaver's lock on the other bus.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kLogin, session, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kSession << QStringLiteral("LockedHint");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isValid() && reply.value().variant().toBool()) setLocked(true);
        w->deleteLater();
    });
}

void SessionWatch::onPrepareForSleep(bool start) {
    if (!start) emit woke();
}

void SessionWatch::onLock() {
    setLocked(true);
}

void SessionWatch::onUnlock() {
    setLocked(false);
}

void SessionWatch::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                       const QStringList&) {
    if (interface != kSession) return;
    const auto hint = changed.find(QStringLiteral("LockedHint"));
    if (hint != changed.end()) setLocked(hint->toBool());
}

void SessionWatch::onScreenSaverActive(bool active) {
    setLocked(active);
}

void SessionWatch::setLocked(bool locked) {
    // Lock, LockedHint and the screensaver often all tell the same change.
    if (locked == m_locked) return;
    m_locked = locked;
    if (locked) {
        emit this->locked();
    } else {
        emit unlocked();
    }
}

}  // namespace trellan::shell
